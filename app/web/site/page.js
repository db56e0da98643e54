// The web viewer's page. It loads the viewer compiled to WebAssembly, builds the menu bar
// from the viewer's own menu, turns pointer, wheel, key and resize events into the
// viewer's messages, shows its frames in the canvas, and opens light fields from the
// file picker, drops, addresses and the samples. Query parameters:
//   lif=URL          a light field to open instead of the dragon sample (http or https;
//                    another site's when it allows it)
//   the view         eye, center, fov, focus, aperture, filter, zoom, refine, plane, depth,
//                    depthmap (link.js), set once the field is open
//   size=WxH         a fixed rendering area, in the viewer's (device) pixels, 1 to 1024 a
//                    side, instead of the largest square that fits
//   threads=N        drawing threads of the threaded build (default: the cores, at most 8)
//   embed=1          the view alone, for another page's <iframe> (link.js has its messages)
import { focusMenu, buildMenu, closeMenus, leaveMenu, menuKey, menuOpen } from './menu.js';
import { helpShown, hideHelp, showHelp, wireHelp } from './help.js';
import { forgetShift, wireKeys } from './keys.js';
import { addressParams, applyParams, copyLink, linksReady, wireLinks } from './link.js';
import {
  SAMPLES, choose, enqueue, fieldClosed, hideError, openAddress, openSample, wireOpening,
} from './open.js';
import { wireOrientation } from './orientation.js';
import { pointerBusy, releaseAll, wirePointer } from './pointer.js';
import { focusSliders } from './sliders.js';
import { note, oneLine, say } from './texts.js';
import {
  app, ids, layout, loadViewer, resized, schedulePaint, send, updateStatus, whenClosed,
} from './viewer.js';

const { WM_SIZE, WM_COMMAND, CMD_OPEN_DRAGON, CMD_OPEN_FILE, CMD_SAVE_VIEW, MAX_AREA } = ids;
const $ = (id) => document.getElementById(id);

// Keys that run a command (the menu's shortcuts): with Ctrl whether or not the menu is
// open, a plain letter while the viewer has the keys.
const shortcuts = new Map(ids.SHORTCUTS);

function command(id) {
  if (SAMPLES.has(id)) {
    enqueue(() => openSample(id));
    return;
  }
  if (id === CMD_OPEN_FILE) {
    choose();
    return;
  }
  send(WM_COMMAND, id);
}

// ---- Full screen.

function fullscreen() {
  if (document.fullscreenElement)
    document.exitFullscreen?.().catch(() => {});
  else
    document.documentElement.requestFullscreen?.().catch(() => {
      note(say('O navegador não deixa esta página ocupar o ecrã inteiro', 'The browser does not let this page fill the screen'));
    });
}

// ---- The box on screen, which owns Escape and Enter.

function topBox() {
  if (helpShown())
    return { close: hideHelp };
  if (!$('error').hidden)
    return { close: () => { hideError(); $('view').focus({ preventScroll: true }); } };
  return null;
}

// ---- ?size=WxH: 1 to 1024 a side; larger sides are taken as 1024, anything else is
// refused; either way a note says so.

function readSize() {
  const text = app.params.get('size');
  if (text === null)
    return;
  const m = /^(\d{1,9})x(\d{1,9})$/.exec(text);
  const [w, h] = m ? [Number(m[1]), Number(m[2])] : [0, 0];
  if (!m || w < 1 || h < 1) {
    note(say(`size=${text} recusado: a área de desenho tem de 1 a ${MAX_AREA} pixels de cada lado (LxA); fica a que cabe na janela`,
      `size=${text} refused: the rendering area takes 1 to ${MAX_AREA} pixels a side (WxH); the one that fits the window is used`));
    return;
  }
  if (w > MAX_AREA || h > MAX_AREA) {
    note(say(`size=${text} reduzido a ${Math.min(w, MAX_AREA)}x${Math.min(h, MAX_AREA)}: no máximo ${MAX_AREA} pixels de cada lado`,
      `size=${text} reduced to ${Math.min(w, MAX_AREA)}x${Math.min(h, MAX_AREA)}: at most ${MAX_AREA} pixels a side`));
  }
  app.fixedArea = { width: Math.min(w, MAX_AREA), height: Math.min(h, MAX_AREA) };
}

// ---- Start.

function fail(text) {
  $('error-headline').textContent = text.pt;
  $('error-details').textContent = text.en;
  $('error').hidden = false;
  $('status').textContent = oneLine(text);
}

function wireEvents() {
  wirePointer(() => {
    if (menuOpen())
      leaveMenu();
  });
  wireKeys({
    shortcuts, command, closeMenus, menuOpen, menuKey, focusMenu, topBox, help: showHelp, fullscreen,
  });
  wireOpening();
  wireLinks();
  wireOrientation();
  wireHelp();
  window.addEventListener('blur', () => releaseAll(forgetShift()));
  window.addEventListener('resize', resized);
  new ResizeObserver(resized).observe($('area'));
  document.addEventListener('visibilitychange', () => {
    if (!document.hidden)
      send(WM_SIZE); // as a restored window: the current view again
  });
  $('fullscreen').addEventListener('click', fullscreen);
  // The corner's buttons leave the keys with the view.
  for (const button of document.querySelectorAll('.view-button'))
    button.addEventListener('click', () => $('view').focus({ preventScroll: true }));
  whenClosed(() => {
    releaseAll(false);
    hideError();
    fieldClosed();
    $('empty').hidden = false;
    updateStatus();
  });
}

async function start() {
  app.embed = app.params.get('embed') === '1';
  document.body.classList.toggle('embed', app.embed);
  readSize();
  try {
    await loadViewer(fail);
  } catch (e) {
    fail(say(`Não foi possível carregar o visualizador: ${e?.message ?? e}`, `The viewer could not be loaded: ${e?.message ?? e}`));
    throw e;
  }
  const sliders = focusSliders();
  buildMenu(app.viewer.menu(), {
    command,
    extras: [
      { popup: 'Ficheiro', after: CMD_SAVE_VIEW, label: 'Copiar ligação', run: copyLink },
      // The viewer's "Controlos" and "Ecrã inteiro" run the page's help and full screen
      // (the browser's own): the items keep the viewer's place and shortcut.
      { popup: 'Ajuda', label: 'Controlos', shortcut: '?', run: showHelp },
      { popup: 'Vista', label: 'Ecrã inteiro', shortcut: 'F', run: fullscreen },
    ],
    blocks: [{ popup: 'Foco', element: sliders.element }],
    opening: [{
      popup: 'Foco',
      // The "Foco" items' marks follow the viewer's state, and the depth items are
      // greyed on a field without depth: read as the menu opens, with the sliders.
      read: (popup) => {
        for (const item of popup.querySelectorAll('[data-command]')) {
          const on = app.viewer.menuChecked(Number(item.dataset.command));
          if (on >= 0)
            item.setAttribute('aria-checked', on ? 'true' : 'false');
          const enabled = app.viewer.menuEnabled(Number(item.dataset.command));
          if (enabled >= 0)
            item.disabled = !enabled;
        }
        sliders.refresh();
      },
    }],
  });
  app.busy = pointerBusy;
  wireEvents();
  app.area = layout();
  app.viewer.start(app.area.width, app.area.height, app.threads);
  schedulePaint();
  updateStatus();
  const lif = app.params.get('lif');
  await enqueue(async () => {
    const opened = lif !== null ? await openAddress(lif) : await openSample(CMD_OPEN_DRAGON);
    if (opened)
      applyParams(addressParams());
  });
  if (!app.viewer.state().light_field)
    $('empty').hidden = false;
  linksReady();
}

// For the browser tests and the benchmark: the viewer's state and entry points.
let started = false;
const ready = start().then(() => {
  started = true;
});
window.lumarel = {
  ready,
  get started() { return started; },
  idle: () => enqueue(() => new Promise((resolve) => setTimeout(resolve, 0))),
  state: () => app.viewer.state(),
  send,
  // A message at (x, y) from the drawing area's top left, as an event there would send it.
  sendAt: (message, wparam, x, y) => {
    app.position = { x, y };
    send(message, wparam);
  },
  command,
  // Mouse-move messages sent and frames shown so far.
  counts: () => ({ moves: app.moves, presented: app.presented }),
  bench: (frames, width, height, present) => app.viewer.bench(frames, width, height, present ? 1 : 0),
  get threaded() { return app.threaded; },
  get threads() { return app.threads; },
};
