// The viewer compiled to WebAssembly, as the page talks to it: loading the module (the
// threaded build when the page is cross-origin isolated, else the single-threaded one),
// the `page` object its platform layer calls (app/web/web_platform.cpp), messages and
// the paint that follows them, the rendering area in device pixels, and the status line.
import { oneLine, say } from './texts.js';

export const ids = self.lumarelIds;
const { WM_PAINT, MAX_AREA } = ids;

// Files whose names carry their content's hash (make web writes the table into
// index.html): the name the page asks for, under the name the site holds it.
const FILES = self.lumarelFiles ?? {};
export function siteFile(name) {
  return FILES[name] ?? name;
}

const $ = (id) => document.getElementById(id);
export const canvas = $('view');
const context = canvas.getContext('2d', { alpha: false });
const area = $('area');

// The page's shared state: what the other parts of the page read and change.
export const app = {
  viewer: null,         // the module's entry points, once loaded
  module: null,
  threaded: false,
  threads: 1,
  params: new URLSearchParams(location.search),
  embed: false,         // ?embed=1: the view alone
  area: { width: 1, height: 1, cssWidth: 1, cssHeight: 1 }, // the rendering area
  fixedArea: null,      // from ?size=WxH
  position: { x: 0, y: 0 }, // of the next message, in the area's pixels from its top left
  stderr: [],           // the module's standard error, line by line
  pendingError: null,   // the viewer's last message box, until the page shows it
  viewerStatus: '',     // the viewer's status line
  moves: 0,             // mouse-move messages sent (the tests count draws against them)
  presented: 0,         // frames put into the canvas
  busy: () => false,    // whether a button or a finger is down on the view (pointer.js)
};

// Everything that may have changed the view: link.js keeps the address up to date and
// tells an embedding page, orientation.js takes the camera as its new base. `detail`
// is the message sent, or null for a view set by the page itself.
export const changes = new EventTarget();
function changed(message) {
  changes.dispatchEvent(new CustomEvent('change', { detail: message }));
}

// Called by the platform layer.
const page = {
  present(bytes, width, height) {
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
      image = null;
    }
    if (!image)
      image = context.createImageData(width, height);
    image.data.set(bytes);
    context.putImageData(image, 0, 0);
    app.presented++;
  },
  check(id, on) {
    for (const item of document.querySelectorAll(`[data-command="${id}"]`))
      item.setAttribute('aria-checked', on ? 'true' : 'false');
  },
  capture(on) {
    if (captureId === null)
      return;
    try {
      if (on)
        canvas.setPointerCapture(captureId);
      else if (canvas.hasPointerCapture(captureId))
        canvas.releasePointerCapture(captureId);
    } catch {
      // The pointer is gone already (or was made up by a test): nothing to capture.
    }
  },
  showError(text) {
    app.pendingError = text;
  },
  status(text) {
    app.viewerStatus = text;
    updateStatus();
  },
  // "Guardar Vista…": the RGB rows as a PNG download named `name`.
  downloadImage(name, rgb, width, height) {
    const scratch = document.createElement('canvas');
    scratch.width = width;
    scratch.height = height;
    const context2d = scratch.getContext('2d');
    const pixels = context2d.createImageData(width, height);
    for (let i = 0, j = 0; i < rgb.length; i += 3, j += 4) {
      pixels.data[j] = rgb[i];
      pixels.data[j + 1] = rgb[i + 1];
      pixels.data[j + 2] = rgb[i + 2];
      pixels.data[j + 3] = 255;
    }
    context2d.putImageData(pixels, 0, 0);
    scratch.toBlob((blob) => {
      const link = document.createElement('a');
      link.href = URL.createObjectURL(blob);
      link.download = name;
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    }, 'image/png');
    return true;
  },
};
let image = null;      // ImageData of the canvas's size
let captureId = null;  // the pointer a capture would hold

export function setCapturePointer(id) {
  captureId = id;
}

// ---- Loading.

async function fetchBlob(name) {
  const response = await fetch(siteFile(name));
  if (!response.ok)
    throw new Error(`${name}: ${response.status} ${response.statusText}`.trim());
  return new Blob([await response.arrayBuffer()], { type: 'text/javascript' });
}

function runScript(url) {
  return new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = url;
    script.onload = resolve;
    script.onerror = () => reject(new Error(`cannot run ${url}`));
    document.head.append(script);
  });
}

function wholeNumber(text, low, high, fallback) {
  const n = Number.parseInt(text ?? '', 10);
  return Number.isFinite(n) && n >= low && n <= high ? n : fallback;
}

// The module's script is fetched once and run from memory; in the threaded build every
// drawing thread's worker starts from one copy of the worker script and imports the
// module's script from the same memory (Emscripten's mainScriptUrlOrBlob), so neither
// is fetched again per worker.
export async function loadViewer(fail) {
  const threaded = self.crossOriginIsolated === true && typeof SharedArrayBuffer === 'function';
  const cores = navigator.hardwareConcurrency || 1;
  const threads = threaded ? wholeNumber(app.params.get('threads'), 1, 16, Math.min(cores, 8)) : 1;
  const main = await fetchBlob(threaded ? 'lumarel-mt.js' : 'lumarel.js');
  const worker = threaded ? URL.createObjectURL(await fetchBlob('lumarel-mt.worker.js')) : null;
  const mainURL = URL.createObjectURL(main);
  await runScript(mainURL);
  URL.revokeObjectURL(mainURL);
  const factory = threaded ? self.createLumarelThreads : self.createLumarel;
  const module = await factory({
    page,
    // The drawing threads beyond the page's own. At least one: this Emscripten waits
    // for the pool's first worker before it finishes loading.
    lumarelWorkers: Math.max(1, threads - 1),
    mainScriptUrlOrBlob: main,
    locateFile: (path) => (path.endsWith('.worker.js') ? worker : new URL(siteFile(path), location.href).href),
    print: (line) => console.log(line),
    printErr: (line) => {
      app.stderr.push(line);
      console.warn(line);
    },
    onAbort: (what) => fail(say(`O visualizador parou: ${what}`, `The viewer stopped: ${what}`)),
  });
  app.module = module;
  app.threaded = threaded;
  app.threads = threads;
  app.viewer = {
    start: module.cwrap('webStart', null, ['number', 'number', 'number']),
    message: module.cwrap('webMessage', 'number', ['number', 'number', 'number', 'number']),
    resize: module.cwrap('webResize', null, ['number', 'number']),
    open: module.cwrap('webOpen', 'number', ['string']),
    setView: module.cwrap('webSetView', 'number', Array(15).fill('number')),
    menu: () => JSON.parse(module.ccall('webMenu', 'string', [], [])),
    menuChecked: module.cwrap('webMenuChecked', 'number', ['number']),
    menuEnabled: module.cwrap('webMenuEnabled', 'number', ['number']),
    state: () => JSON.parse(module.ccall('webState', 'string', [], [])),
    keyboardSpeed: module.cwrap('webKeyboardSpeed', 'number', []),
    bench: module.cwrap('webBench', 'number', ['number', 'number', 'number', 'number']),
    setChosenFile: module.cwrap('webSetChosenFile', null, ['string']),
    setDroppedFiles: module.cwrap('webSetDroppedFiles', null, ['string']),
    holdFile: module.cwrap('webHoldFile', null, ['string', 'number', 'number']),
    releaseFile: module.cwrap('webReleaseFile', null, ['string']),
  };
}

// ---- Messages.

let paintPending = false;
let onClosed = () => {};
export function whenClosed(callback) {
  onClosed = callback;
}

export function send(message, wparam = 0) {
  if (!app.viewer)
    return;
  if (message === ids.WM_MOUSEMOVE)
    app.moves++;
  const closed = app.viewer.message(message, wparam >>> 0, app.position.x, app.position.y);
  if (closed)
    onClosed();
  if (message !== WM_PAINT) {
    schedulePaint();
    changed(message);
  }
}

// The paint message the desktop's queue delivers whenever it runs empty; the viewer
// leaves it out when the message before it drew already.
export function schedulePaint() {
  if (paintPending)
    return;
  paintPending = true;
  setTimeout(() => {
    paintPending = false;
    send(WM_PAINT);
  }, 0);
}

// The settings webSetView takes, in its order, and the bit of each in its answer
// (app/web/web_view.h); a setting left out is kept.
export const VIEW_SETTINGS = [
  ['eye', 1], ['center', 1], ['fov', 2], ['focus', 4], ['aperture', 8], ['filter', 16],
  ['zoom', 32], ['refine', 64], ['plane', 128], ['depth', 256], ['depthmap', 512],
];

// Sets the view ({eye: [x, y, z], center, fov, focus, aperture: numbers; filter (lerp
// mode), zoom, refine (bits), plane, depth, depthmap: whole numbers}) and redraws.
// Returns the names of the settings refused (which stay as they were).
export function setView(view) {
  const vector = (v) => (Array.isArray(v) && v.length === 3 ? v.map(Number) : [NaN, NaN, NaN]);
  const number = (v) => (v === undefined ? NaN : Number(v));
  const whole = (v) => (v === undefined ? -1 : Number.isInteger(v) ? v : -2);
  const refused = app.viewer.setView(...vector(view.eye), ...vector(view.center), number(view.fov),
    number(view.focus), number(view.aperture), whole(view.filter), whole(view.zoom), whole(view.refine),
    whole(view.plane), whole(view.depth), whole(view.depthmap));
  changed(null);
  return VIEW_SETTINGS.filter(([name, bit]) => view[name] !== undefined && (refused & bit)).map(([name]) => name);
}

// ---- The rendering area: device pixels, at most MAX_AREA a side, in a CSS box.

function areaSize() {
  const ratio = window.devicePixelRatio || 1;
  if (app.fixedArea) {
    const { width, height } = app.fixedArea;
    return { width, height, cssWidth: width / ratio, cssHeight: height / ratio };
  }
  // The largest square that fits: the camera's field of view is the same across and up.
  const side = Math.max(1, Math.min(area.clientWidth, area.clientHeight));
  const pixels = Math.max(1, Math.min(MAX_AREA, Math.round(side * ratio)));
  return { width: pixels, height: pixels, cssWidth: side, cssHeight: side };
}

export function layout() {
  const size = areaSize();
  canvas.style.width = size.cssWidth + 'px';
  canvas.style.height = size.cssHeight + 'px';
  return size;
}

export function resized() {
  const size = layout();
  const same = size.width === app.area.width && size.height === app.area.height;
  app.area = size;
  if (!app.viewer || same)
    return;
  app.viewer.resize(size.width, size.height);
  schedulePaint();
}

// A pointer's position in the rendering area's pixels from its top left, where the
// platform's window rectangle starts: drags use differences, Ctrl + click the point.
export function areaPosition(event) {
  const box = canvas.getBoundingClientRect();
  const sx = box.width > 0 ? app.area.width / box.width : 1;
  const sy = box.height > 0 ? app.area.height / box.height : 1;
  return { x: Math.floor((event.clientX - box.left) * sx), y: Math.floor((event.clientY - box.top) * sy) };
}

// ---- The status line: the viewer's (the field, focus, depth), then the drawing threads.

export function updateStatus() {
  if (!app.viewer)
    return;
  const field = app.viewerStatus || oneLine(say('Nenhum campo de luz aberto', 'No light field is open'));
  const threads = app.threaded
    ? `${app.threads} thread${app.threads === 1 ? '' : 's'}`
    : oneLine(say('1 thread (página sem isolamento de origem)', '1 thread (the page is not cross-origin isolated)'));
  $('status').textContent = `${field} · ${threads}`;
}
