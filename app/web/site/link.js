// The view in the page's address and in links: eye, center, fov, focus, aperture,
// filter, zoom, refine, plane, depth, depthmap and the field (lif), each written only
// when it differs from a fresh page's, numbers in their shortest form that reads back as
// the same double (so a link opened in a fresh page of the same size draws the same frame,
// byte for byte). The address follows the view as the user moves, replaced (never
// pushed) at most every URL_INTERVAL_MS; "Copiar ligação" copies it. With ?embed=1 the
// page answers the embedding page's messages (window.postMessage):
//   {lumarel: 'get-view', id}               -> {lumarel: 'view', id, view}
//   {lumarel: 'set-view', id, view}         -> {lumarel: 'view', id, view, refused: [names]}
//   {lumarel: 'open', id, url}              -> {lumarel: 'opened', id, ok, view}
// and tells it {lumarel: 'ready', view} once the first field is open, and
// {lumarel: 'view-changed', view} as the view changes (as often as the address would).
import { note, say } from './texts.js';
import { SAMPLES, enqueue, openAddress, sampleAddress, source } from './open.js';
import { VIEW_SETTINGS, app, changes, ids, setView } from './viewer.js';

const URL_INTERVAL_MS = 300;
const FILTERS = ids.FILTERS;                                 // by lerp mode
const REFINE_NAMES = [[1, 'uvst'], [2, 'zoom'], [4, 'uv']]; // refine_mode bits
const START = { eye: [0, 0, 2.1], center: [0, 0, 0], fov: 30, focus: 0, aperture: 0, filter: 1, zoom: 2,
  refine: 1, plane: 0, depth: 0, depthmap: 0 };
// The parameters this file writes; the others of the address (size, threads, embed) stay.
const VIEW_PARAMS = ['lif', ...VIEW_SETTINGS.map(([name]) => name)];
const DRAGON = sampleAddress(SAMPLES.get(ids.CMD_OPEN_DRAGON));

// The viewer's view as numbers and names.
export function currentView() {
  const s = app.viewer.state();
  return {
    eye: s.observer, center: s.center, fov: s.field_of_view[0], focus: s.focus_distance[0],
    aperture: s.aperture[0], filter: s.lerp_mode, zoom: s.pixel_zoom, refine: s.refine_mode,
    plane: s.plane_view, depth: s.depth_correct, depthmap: s.depth_view,
  };
}

function refineName(bits) {
  return bits === 0 ? 'off' : REFINE_NAMES.filter(([bit]) => bits & bit).map(([, name]) => name).join(',');
}

// The view as the parameters of an address: strings, defaults left out.
function viewParams(view) {
  const out = {};
  const same = (a, b) => (Array.isArray(a) ? a.every((v, i) => v === b[i]) : a === b);
  for (const name of Object.keys(START)) {
    if (same(view[name], START[name]))
      continue;
    const value = view[name];
    if (name === 'filter')
      out.filter = FILTERS[value];
    else if (name === 'refine')
      out.refine = refineName(value);
    else
      out[name] = Array.isArray(value) ? value.map(String).join(',') : String(value);
  }
  return out;
}

// The address of the view: this page with the view's parameters and the others kept.
export function linkOf(view, lif) {
  const url = new URL(location.href);
  for (const name of VIEW_PARAMS)
    url.searchParams.delete(name);
  if (lif && lif !== DRAGON)
    url.searchParams.set('lif', lif);
  for (const [name, value] of Object.entries(viewParams(view)))
    url.searchParams.set(name, value);
  // Commas, slashes and colons are read back as they are in a query: left unescaped, for
  // a readable address.
  return url.href.replace(/%2C/g, ',').replace(/%2F/g, '/').replace(/%3A/g, ':');
}

// ---- Reading a view from parameters.

function number(text) {
  const v = text.trim() === '' ? NaN : Number(text);
  return Number.isFinite(v) ? v : undefined;
}

function vector(text) {
  const parts = text.split(',');
  const values = parts.map(number);
  return parts.length === 3 && values.every((v) => v !== undefined) ? values : undefined;
}

function flag(text) {
  return text === '1' || text === 'true' ? 1 : text === '0' || text === 'false' ? 0 : undefined;
}

function refineBits(text) {
  if (text === 'off')
    return 0;
  let bits = 0;
  for (const word of text.split(',')) {
    const entry = REFINE_NAMES.find(([, name]) => name === word);
    if (!entry)
      return undefined;
    bits |= entry[0];
  }
  return bits;
}

const READERS = {
  eye: vector, center: vector, fov: number, focus: number, aperture: number,
  filter: (text) => (FILTERS.includes(text) ? FILTERS.indexOf(text) : undefined),
  zoom: (text) => (/^\d+$/.test(text) ? Number(text) : undefined),
  refine: refineBits, plane: flag, depth: flag, depthmap: flag,
};

// A view from parameters (an address's, or an embedding page's object of strings and
// numbers): the settings read, and the names of those that could not be.
export function readView(params) {
  const view = {}, unreadable = [];
  for (const [name, read] of Object.entries(READERS)) {
    let value = params[name];
    if (value === undefined || value === null)
      continue;
    if (Array.isArray(value))
      value = value.join(',');
    else if (name === 'filter' && typeof value === 'number')
      value = FILTERS[value] ?? '';
    else if (typeof value === 'boolean')
      value = value ? '1' : '0';
    const got = read(String(value));
    if (got === undefined)
      unreadable.push(name);
    else
      view[name] = got;
  }
  return { view, unreadable };
}

// Sets a view read from parameters and says in a note which settings were refused.
export function applyParams(params) {
  const { view, unreadable } = readView(params);
  const names = new Set([...unreadable, ...setView(view)]);
  const refused = VIEW_SETTINGS.map(([name]) => name).filter((name) => names.has(name));
  if (refused.length) {
    const list = refused.join(', ');
    note(say(`Parâmetros da ligação recusados (mantêm-se como estavam): ${list}`,
      `Link parameters refused (left as they were): ${list}`));
  }
  return refused;
}

// ---- Keeping the address up to date.

let lastReplace = -Infinity;
let urlTimer = null;

function updateAddress() {
  urlTimer = null;
  lastReplace = performance.now();
  const view = currentView();
  if (app.embed) {
    tellHost({ lumarel: 'view-changed', view: described(view) });
    return;
  }
  const href = linkOf(view, source.url);
  if (href !== location.href)
    history.replaceState(history.state, '', href);
}

function scheduleAddress() {
  if (urlTimer !== null || !app.viewer)
    return;
  const wait = Math.max(0, lastReplace + URL_INTERVAL_MS - performance.now());
  urlTimer = setTimeout(updateAddress, wait);
}

// ---- "Copiar ligação".

export async function copyLink() {
  const href = linkOf(currentView(), source.url);
  const field = document.createElement('input');
  field.type = 'text';
  field.readOnly = true;
  field.className = 'link';
  field.value = href;
  let copied = false;
  try {
    await navigator.clipboard.writeText(href);
    copied = true;
  } catch {
    // No clipboard for this page: the link is shown to be copied by hand.
  }
  const words = copied ? say('Ligação copiada:', 'Link copied:') : say('A ligação:', 'The link:');
  note(words, field);
  if (!copied)
    field.select();
  if (app.viewer.state().light_field && source.url === null) {
    note(say('A ligação não leva o ficheiro aberto deste computador: quem a abrir vê a vista no dragão',
      'The link does not carry the file opened from this computer: whoever opens it sees the view on the dragon'));
  }
  return href;
}

// ---- Embedding.

function described(view) {
  return { ...view, filter: FILTERS[view.filter], refine: refineName(view.refine), lif: source.url };
}

function tellHost(message, target = window.parent, origin = '*') {
  if (window.parent !== window)
    target.postMessage(message, origin);
}

async function hostMessage(event) {
  if (event.source !== window.parent || window.parent === window)
    return;
  const data = event.data;
  if (!data || typeof data !== 'object' || typeof data.lumarel !== 'string')
    return;
  const reply = (message) => tellHost({ ...message, id: data.id }, event.source,
    event.origin === 'null' ? '*' : event.origin);
  switch (data.lumarel) {
  case 'get-view':
    reply({ lumarel: 'view', view: described(currentView()) });
    break;
  case 'set-view': {
    const refused = applyParams(data.view ?? {});
    reply({ lumarel: 'view', view: described(currentView()), refused });
    break;
  }
  case 'open': {
    const ok = await enqueue(() => openAddress(String(data.url ?? '')));
    reply({ lumarel: 'opened', ok: ok === true, view: described(currentView()) });
    break;
  }
  }
}

export function wireLinks() {
  changes.addEventListener('change', scheduleAddress);
  if (app.embed)
    window.addEventListener('message', hostMessage);
}

// Once the first field is open: the embedding page hears that the viewer is ready.
export function linksReady() {
  if (app.embed)
    tellHost({ lumarel: 'ready', view: described(currentView()) });
}

// The parameters of the page's own address, as readView takes them.
export function addressParams() {
  const out = {};
  for (const name of Object.keys(READERS))
    if (app.params.has(name))
      out[name] = app.params.get(name);
  return out;
}
