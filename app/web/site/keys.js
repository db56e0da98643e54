// Keys as the viewer's key messages, while the view (not a control of the page) has
// them; the menu's shortcuts; and the page's own keys: F (full screen), ? and F1 (help),
// F10 (the menu). A box on screen (an error, the help) owns Escape and Enter: they
// dismiss it and do nothing else.
import { app, ids, send } from './viewer.js';

const {
  WM_KEYDOWN, WM_KEYUP,
  VK_BACK, VK_TAB, VK_RETURN, VK_SHIFT, VK_CONTROL, VK_MENU, VK_ESCAPE, VK_SPACE,
  VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN, VK_F1, VK_OEM_4, VK_OEM_6, VK_OTHER,
} = ids;

// While the viewer's keyboard repeat speed is 0, auto-repeated keys act at most this
// often: the slowest rate of a desktop's repeat setting, about 2.5 a second.
const SLOWEST_REPEAT_MS = 400;

const NAMED_KEYS = new Map([
  ['ShiftLeft', VK_SHIFT], ['ShiftRight', VK_SHIFT], ['ControlLeft', VK_CONTROL],
  ['ControlRight', VK_CONTROL], ['AltLeft', VK_MENU], ['AltRight', VK_MENU],
  ['Escape', VK_ESCAPE], ['Space', VK_SPACE], ['ArrowLeft', VK_LEFT], ['ArrowUp', VK_UP],
  ['ArrowRight', VK_RIGHT], ['ArrowDown', VK_DOWN], ['Backspace', VK_BACK], ['Tab', VK_TAB],
  ['Enter', VK_RETURN], ['NumpadEnter', VK_RETURN], ['BracketLeft', VK_OEM_4],
  ['BracketRight', VK_OEM_6],
]);
// Keys the browser would act on itself (scrolling) that belong to the viewer here.
const VIEWER_KEYS = new Set(['Space', 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Escape']);

// The desktop's virtual-key code of a key; VK_OTHER for a key the viewer treats like any
// other.
function virtualKey(event) {
  const code = event.code;
  if (NAMED_KEYS.has(code))
    return NAMED_KEYS.get(code);
  let m = /^Key([A-Z])$/.exec(code);
  if (m)
    return m[1].charCodeAt(0);
  m = /^Digit([0-9])$/.exec(code);
  if (m)
    return m[1].charCodeAt(0);
  m = /^F([0-9]+)$/.exec(code);
  if (m && Number(m[1]) >= 1 && Number(m[1]) <= 24)
    return VK_F1 - 1 + Number(m[1]);
  if (event.key === 'Shift')
    return VK_SHIFT;
  return VK_OTHER;
}

// Key events belong to the viewer unless a control of the page has the focus.
function forViewer(event) {
  if (!app.viewer)
    return false;
  const target = event.target;
  return !(target instanceof Element && target.closest('#menubar, #error, #help, #notes, #view-buttons, input'));
}

let lastRepeat = 0;
export let shiftHeld = false;

// `page` holds what the keys reach beyond the viewer: shortcuts (Map key -> command), and
// command(id), menuOpen(), menuKey(event), focusMenu(), topBox() (the box on screen, with
// close(), or null), help(), fullscreen().
export function wireKeys(page) {
  function shortcutOf(event) {
    if (event.altKey || !/^Key[A-Z]$/.test(event.code))
      return null;
    if (!(event.ctrlKey || event.metaKey)) {
      // A held letter toggles once.
      if (event.shiftKey || event.repeat || page.menuOpen() || !forViewer(event))
        return null;
      return page.shortcuts.get(event.code.slice(3)) ?? null;
    }
    return page.shortcuts.get('Ctrl+' + event.code.slice(3)) ?? null;
  }

  function pageKey(event) {
    const plain = !event.ctrlKey && !event.metaKey && !event.altKey;
    if (event.code === 'F10' && plain)
      return page.focusMenu;
    if (event.code === 'F1' && plain)
      return page.help;
    if (event.key === '?' && !event.ctrlKey && !event.metaKey && !event.altKey && forViewer(event))
      return page.help;
    if (event.code === 'KeyF' && plain && !event.shiftKey && !event.repeat && forViewer(event))
      return page.fullscreen;
    return null;
  }

  const taken = new Set(); // keys whose press a box took: their release is not sent either
  window.addEventListener('keydown', (event) => {
    const box = page.topBox();
    if (box && (event.key === 'Escape' || event.key === 'Enter')) {
      event.preventDefault();
      event.stopPropagation();
      taken.add(event.code);
      if (!event.repeat)
        box.close();
      return;
    }
    if (!app.viewer)
      return;
    const shortcut = shortcutOf(event);
    if (shortcut !== null) {
      event.preventDefault();
      page.closeMenus();
      page.command(shortcut);
      return;
    }
    const action = pageKey(event);
    if (action) {
      event.preventDefault();
      action();
      return;
    }
    if (page.menuOpen() || (event.target instanceof Element && event.target.closest('#menubar'))) {
      page.menuKey(event);
      return;
    }
    if (!forViewer(event) || event.ctrlKey || event.metaKey)
      return;
    if (VIEWER_KEYS.has(event.code))
      event.preventDefault();
    if (event.repeat && app.viewer.keyboardSpeed() === 0) {
      if (performance.now() - lastRepeat < SLOWEST_REPEAT_MS)
        return;
    }
    lastRepeat = performance.now();
    const vk = virtualKey(event);
    if (vk === VK_SHIFT)
      shiftHeld = true;
    send(WM_KEYDOWN, vk);
  });

  window.addEventListener('keyup', (event) => {
    if (taken.delete(event.code) || page.menuOpen() || !forViewer(event))
      return;
    // The release of a key a box or the page took is not the viewer's either.
    if (pageKey(event))
      return;
    const vk = virtualKey(event);
    if (vk === VK_SHIFT)
      shiftHeld = false;
    send(WM_KEYUP, vk);
  });
}

export function forgetShift() {
  const held = shiftHeld;
  shiftHeld = false;
  return held;
}
