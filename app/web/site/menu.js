// The menu bar, built from the viewer's own menu, with the page's items beside it. Where
// the bar does not fit (a phone), it folds into one menu button that opens the menus as
// one column; popups stay inside the viewport. Keys: F10 reaches the bar; Left and Right
// go along it, Down, Enter and Space open a menu, Up and Down go through its items,
// Enter and Space run one, Escape closes; the view has the keys again once a menu
// closes.
import { canvas } from './viewer.js';

const bar = document.getElementById('menubar');
const items = document.getElementById('menu-items');
const toggle = document.getElementById('menu-toggle');

let openMenu = null; // the .menu whose popup is shown
let onOpen = new Map(); // popup label -> what to read from the viewer as it opens

export const menuOpen = () => openMenu !== null || bar.classList.contains('unfolded');

const folded = () => bar.classList.contains('folded');
const title = (menu) => menu.firstElementChild;
const popupOf = (menu) => menu.querySelector('.popup');

// The top-level controls: the menus' titles and the bar's own commands.
function tops() {
  return [...items.children].map((e) => (e.classList.contains('menu') ? title(e) : e));
}

// A popup's controls that take the focus, in order.
function entries(menu) {
  return [...popupOf(menu).querySelectorAll('button:not(:disabled), input:not(:disabled)')];
}

export function closeMenus() {
  if (openMenu) {
    openMenu.classList.remove('open');
    popupOf(openMenu).hidden = true;
    title(openMenu).setAttribute('aria-expanded', 'false');
    openMenu = null;
  }
}

function fold() {
  closeMenus();
  bar.classList.remove('unfolded');
  toggle.setAttribute('aria-expanded', 'false');
}

// Closes everything and gives the view the keys.
export function leaveMenu() {
  fold();
  canvas.focus({ preventScroll: true });
}

function unfold() {
  bar.classList.add('unfolded');
  toggle.setAttribute('aria-expanded', 'true');
}

// Keeps a popup inside the viewport: moved left when it would pass the right edge, and
// scrolling when it is taller than the room below it.
function place(popup) {
  popup.style.left = '';
  popup.style.maxHeight = '';
  if (folded())
    return;
  const viewportWidth = document.documentElement.clientWidth;
  const box = popup.getBoundingClientRect();
  const over = box.right - (viewportWidth - 2);
  if (over > 0)
    popup.style.left = `${-Math.min(over, Math.max(0, box.left - 2))}px`;
  popup.style.maxHeight = `${Math.max(80, window.innerHeight - box.top - 4)}px`;
}

function showMenu(menu) {
  closeMenus();
  onOpen.get(title(menu).textContent)?.(popupOf(menu));
  openMenu = menu;
  menu.classList.add('open');
  popupOf(menu).hidden = false;
  title(menu).setAttribute('aria-expanded', 'true');
  place(popupOf(menu));
}

// Folds the bar when its items do not fit on one line.
export function refold() {
  const wasFolded = folded();
  bar.classList.remove('folded');
  const fits = items.scrollWidth <= items.clientWidth + 1;
  bar.classList.toggle('folded', !fits);
  if (wasFolded !== !fits)
    fold();
  else if (openMenu)
    place(popupOf(openMenu));
}

function commandButton(label, run, { id = 0, checkable = false, shortcut = null } = {}) {
  const button = document.createElement('button');
  button.type = 'button';
  button.textContent = label;
  if (shortcut) {
    const key = document.createElement('span');
    key.className = 'shortcut';
    key.textContent = shortcut;
    button.append(key);
  }
  button.setAttribute('role', checkable ? 'menuitemcheckbox' : 'menuitem');
  if (id) {
    button.dataset.command = String(id);
    if (checkable)
      button.setAttribute('aria-checked', 'false');
  }
  button.addEventListener('click', () => {
    leaveMenu();
    run();
  });
  return button;
}

function newMenu(label) {
  const menu = document.createElement('div');
  menu.className = 'menu';
  const head = document.createElement('button');
  head.type = 'button';
  head.textContent = label;
  head.setAttribute('role', 'menuitem');
  head.setAttribute('aria-haspopup', 'menu');
  head.setAttribute('aria-expanded', 'false');
  head.addEventListener('click', () => (openMenu === menu ? closeMenus() : showMenu(menu)));
  head.addEventListener('pointerenter', (event) => {
    if (event.pointerType === 'mouse' && openMenu && openMenu !== menu && !folded())
      showMenu(menu);
  });
  const popup = document.createElement('div');
  popup.className = 'popup';
  popup.setAttribute('role', 'menu');
  popup.setAttribute('aria-label', label);
  popup.hidden = true;
  menu.append(head, popup);
  return menu;
}

// `viewerItems`: the viewer's menu (webMenu). `page`: command(id) runs a viewer command;
// extras: the page's items, {popup (null: the bar), after (an id, else at the end),
// label, run, shortcut}; an extra whose label the viewer's menu holds already is not
// added, and that item of the viewer's runs the extra's action (the page's help for the
// viewer's "Ajuda");
// blocks: {popup, element} appended to a popup; opening: {popup, read(popupElement)},
// what to read from the viewer as a popup opens.
export function buildMenu(viewerItems, page) {
  const menus = new Map();
  const labels = new Set(viewerItems.map((item) => item.label));
  const extras = page.extras.filter((extra) => !labels.has(extra.label));
  const replacing = new Map(page.extras.filter((extra) => labels.has(extra.label)).map((e) => [e.label, e.run]));
  const menuFor = (label) => {
    if (!menus.has(label)) {
      const menu = newMenu(label);
      items.append(menu);
      menus.set(label, menu);
    }
    return menus.get(label);
  };
  const addExtra = (extra) => {
    const button = commandButton(extra.label, extra.run, { shortcut: extra.shortcut });
    button.dataset.page = 'true';
    if (extra.popup === null)
      items.append(button);
    else
      popupOf(menuFor(extra.popup)).append(button);
  };
  for (const item of viewerItems) {
    const run = replacing.get(item.label) ?? (() => page.command(item.id));
    if (item.popup === null) {
      items.append(commandButton(item.label, run, { id: item.id }));
    } else {
      const popup = popupOf(menuFor(item.popup));
      if (item.label === null) {
        popup.append(document.createElement('hr'));
      } else if (item.submenu) {
        // "Recentes": a page keeps no files between visits, so the list stays empty.
        const entry = commandButton(item.label, () => {});
        entry.disabled = true;
        entry.classList.add('submenu');
        popup.append(entry);
      } else {
        popup.append(commandButton(item.label, run,
          { id: item.id, checkable: item.checkable, shortcut: item.shortcut }));
      }
    }
    for (const extra of extras.filter((e) => e.after === item.id))
      addExtra(extra);
  }
  for (const extra of extras.filter((e) => e.after === undefined))
    addExtra(extra);
  for (const block of page.blocks)
    popupOf(menuFor(block.popup)).append(block.element);
  onOpen = new Map(page.opening.map((o) => [o.popup, o.read]));

  toggle.addEventListener('click', () => {
    if (bar.classList.contains('unfolded')) {
      leaveMenu();
    } else {
      unfold();
      tops()[0]?.focus();
    }
  });
  document.addEventListener('pointerdown', (event) => {
    if (menuOpen() && !bar.contains(event.target))
      fold();
  });
  new ResizeObserver(refold).observe(bar);
  refold();
}

// Moves the focus `step` places along `list` from `from` (wrapping).
function move(list, from, step) {
  if (!list.length)
    return;
  const i = list.indexOf(from);
  const next = i < 0 ? (step > 0 ? 0 : list.length - 1) : (i + step + list.length) % list.length;
  list[next].focus();
}

function openAndEnter(menu, last = false) {
  showMenu(menu);
  const list = entries(menu);
  list[last ? list.length - 1 : 0]?.focus();
}

// F10: the first control of the bar (the menu button when it is folded).
export function focusMenu() {
  if (folded()) {
    unfold();
    tops()[0]?.focus();
  } else {
    tops()[0]?.focus();
  }
}

// A key while the menu is open or a control of the bar has the focus.
export function menuKey(event) {
  const target = document.activeElement;
  const key = event.key;
  if (key === 'Escape') {
    event.preventDefault();
    leaveMenu();
    return;
  }
  if (key === 'Tab') {
    fold();
    return;
  }
  const slider = target instanceof HTMLInputElement && target.type === 'range';
  if (folded()) {
    // One column: Up and Down through every control shown.
    const column = [...items.querySelectorAll('button:not(:disabled), input:not(:disabled)')]
      .filter((e) => e.offsetParent !== null);
    if (key === 'ArrowDown' || key === 'ArrowUp') {
      event.preventDefault();
      move(column, target, key === 'ArrowDown' ? 1 : -1);
    }
    return;
  }
  const top = tops();
  const at = top.indexOf(target);
  if (at >= 0) {
    const menu = target.parentElement.classList.contains('menu') ? target.parentElement : null;
    if (key === 'ArrowLeft' || key === 'ArrowRight') {
      event.preventDefault();
      const next = top[(at + (key === 'ArrowRight' ? 1 : -1) + top.length) % top.length];
      const wasOpen = openMenu !== null;
      closeMenus();
      next.focus();
      if (wasOpen && next.parentElement.classList.contains('menu'))
        showMenu(next.parentElement);
    } else if (menu && (key === 'ArrowDown' || key === 'Enter' || key === ' ' || key === 'ArrowUp')) {
      event.preventDefault();
      openAndEnter(menu, key === 'ArrowUp');
    }
    return;
  }
  if (!openMenu || !openMenu.contains(target))
    return;
  const list = entries(openMenu);
  if (key === 'ArrowDown' || key === 'ArrowUp') {
    event.preventDefault();
    move(list, target, key === 'ArrowDown' ? 1 : -1);
  } else if (key === 'Home' || key === 'End') {
    event.preventDefault();
    list[key === 'Home' ? 0 : list.length - 1]?.focus();
  } else if ((key === 'ArrowLeft' || key === 'ArrowRight') && !slider) {
    event.preventDefault();
    const i = top.indexOf(title(openMenu));
    const next = top[(i + (key === 'ArrowRight' ? 1 : -1) + top.length) % top.length];
    closeMenus();
    if (next.parentElement.classList.contains('menu'))
      openAndEnter(next.parentElement);
    else
      next.focus();
  }
}
