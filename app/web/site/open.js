// Opening light fields: the file picker ("Abrir…"), drops, addresses (?lif=, the
// embedding page's "open") and the samples; gzip decompressed by the browser and
// Zstandard by fzstd, into the module's memory, where the viewer reads the file
// (lfLoadMemory); progress while bytes arrive; the viewer's refusals, and the page's own,
// in the message box.
import { megabytes, note, say, spans, twoLines } from './texts.js';
import { app, ids, send, siteFile, updateStatus } from './viewer.js';

const { WM_COMMAND, WM_DROPFILES, CMD_OPEN_FILE } = ids;
const $ = (id) => document.getElementById(id);

// The data-set commands of "Ficheiro" and the samples they open, and where the site
// holds each sample (as a .lif.zst file).
export const SAMPLES = new Map(ids.DATA_SETS);
export const sampleAddress = (name) => `samples/${name}.zst`;
// Decompressed bytes a gzip or Zstandard file may give: more than the module's memory
// could load.
const MAX_GUNZIP_BYTES = 1 << 30;
const PROGRESS_DELAY_MS = 150; // quick loads show no progress bar
// The light fields a drop opens, as the viewer's drop does (viewerDroppable).
const DROPPABLE = /\.lif(\.gz|\.zst)?$/i;

// Where the field on screen came from: an address that opens it again (a sample's or
// ?lif='s, relative to the page when it is this site's), or null for a file of this
// computer (picked or dropped) and for no field.
export const source = { url: null };

let queue = Promise.resolve();
// Runs opens one after another.
export function enqueue(task) {
  queue = queue.then(task).catch((e) =>
    showError(twoLines(say('Não foi possível abrir o campo de luz.', 'Cannot open the light field.')),
      String(e?.message ?? e)));
  return queue;
}

// ---- The message box.

function showError(headline, details) {
  $('error-headline').textContent = headline;
  $('error-details').textContent = details;
  $('error').hidden = false;
}

export function hideError() {
  $('error').hidden = true;
}

const fieldOpen = () => app.viewer.state().light_field !== '';

// The viewer's refusal as this page has it: the in-memory folder it names means nothing
// here, so the file's address (or "this computer") takes its place; and over an empty
// page it says that no field is open rather than that the one on screen stays.
function pageWords(text, where) {
  const place = where.url ? `Endereço: ${where.url}` : 'Origem: um ficheiro deste computador';
  let out = text.replace(/^Pasta: \/[^\n]*$/m, place);
  if (!fieldOpen())
    out = out.replace('O campo de luz no ecrã mantém-se.', 'Não há nenhum campo de luz aberto.');
  return out;
}

function pageDetails(lines, where) {
  const from = where.url ? ` (${where.url})` : '';
  return lines.map((line) => line.replace(/^(Error: Cannot read .*?) in \/: /, `$1${from}: `)).join('\n');
}

// ---- Progress.

let progressTimer = null;
function progress(text, fraction) {
  $('progress-label').replaceChildren(...spans(text));
  const bar = $('progress-bar');
  if (fraction === null)
    bar.removeAttribute('value');
  else
    bar.value = Math.max(0, Math.min(1, fraction));
  if ($('progress').hidden && progressTimer === null)
    progressTimer = setTimeout(() => ($('progress').hidden = false), PROGRESS_DELAY_MS);
}

function progressDone() {
  clearTimeout(progressTimer);
  progressTimer = null;
  $('progress').hidden = true;
}

// All the bytes of a stream, reporting progress (`label(size, total)`, a text) against
// `total` (0 when unknown).
async function readAll(stream, total, label, limit = Infinity, tooLarge = null) {
  const reader = stream.getReader();
  const chunks = [];
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done)
      break;
    size += value.length;
    if (size > limit) {
      await reader.cancel();
      throw new Error(tooLarge);
    }
    chunks.push(value);
    progress(label(size, total), total ? size / total : null);
  }
  const bytes = new Uint8Array(size);
  let at = 0;
  for (const chunk of chunks) {
    bytes.set(chunk, at);
    at += chunk.length;
  }
  return bytes;
}

const sizeWords = (size, total) => ({
  pt: `${megabytes(size)}${total ? ' de ' + megabytes(total) : ''}`,
  en: `${megabytes(size)}${total ? ' of ' + megabytes(total) : ''}`,
});

// ---- Refusals before the viewer sees the file.

// A problem in the two words of the viewer's reports: Portuguese for the message box,
// English for standard error.
export class Problem extends Error {
  constructor(pt, en) {
    super(en);
    this.pt = pt;
    this.en = en;
  }
}

// Worded as the viewer words its own refusals.
function refuse(name, problem, where) {
  progressDone();
  const stays = fieldOpen() ? 'O campo de luz no ecrã mantém-se.' : 'Não há nenhum campo de luz aberto.';
  const place = where.url ? `\nEndereço: ${where.url}` : '';
  const from = where.url ? ` (${where.url})` : '';
  showError(`Não foi possível abrir "${name}".${place}\nMotivo: ${problem.pt}.\n${stays}`,
    `Cannot read ${name}${from}: ${problem.en}`);
  console.warn(`Error: Cannot read ${name}${from}: ${problem.en}`);
}

// ---- Preparing the bytes.

function isGzip(bytes) {
  return bytes.length >= 2 && bytes[0] === 0x1f && bytes[1] === 0x8b;
}

// A Zstandard frame (28 b5 2f fd) or a skippable one (5X 2a 4d 18) first.
function isZstd(bytes) {
  return bytes.length >= 4 && ((bytes[0] === 0x28 && bytes[1] === 0xb5 && bytes[2] === 0x2f &&
    bytes[3] === 0xfd) || ((bytes[0] & 0xf0) === 0x50 && bytes[1] === 0x2a && bytes[2] === 0x4d &&
    bytes[3] === 0x18));
}

// The decompressed size the first Zstandard frame declares, -1 when it declares none
// (or the stream opens with a skippable frame), -2 for a frame descriptor with its
// reserved bit set (damage).
function zstdContentSize(bytes) {
  if (bytes.length < 6 || bytes[0] !== 0x28)
    return -1;
  const flags = bytes[4];
  if (flags & 0x08)
    return -2;
  const single = (flags >> 5) & 1, dict = [0, 1, 2, 4][flags & 3], fcs = flags >> 6;
  const at = 5 + (single ? 0 : 1) + dict;
  const width = fcs ? 1 << fcs : single;
  if (width === 0 || bytes.length < at + width)
    return -1;
  let size = 0;
  for (let k = width - 1; k >= 0; k--)
    size = size * 256 + bytes[at + k];
  return width === 2 ? size + 256 : size;
}

// The browser's own gzip decoder; the library then reads the plain file. Throws a
// Problem when the data cannot be decompressed.
async function gunzip(bytes, name) {
  const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
  const tooLarge = `it decompresses to more than ${MAX_GUNZIP_BYTES} bytes, more than this page can load`;
  const label = (size) => ({ pt: `A descomprimir ${name}: ${megabytes(size)}`, en: `Decompressing ${name}: ${megabytes(size)}` });
  try {
    return await readAll(stream, 0, label, MAX_GUNZIP_BYTES, tooLarge);
  } catch (e) {
    if (e.message === tooLarge) {
      throw new Problem(`descomprime-se em mais de ${MAX_GUNZIP_BYTES} bytes, mais do que esta página carrega`,
        tooLarge);
    }
    throw new Problem(`os dados comprimidos estão danificados (${e.message})`,
      `the compressed data is damaged (${e.message})`);
  }
}

// The module's memory as bytes (the threaded build's grows under the page's feet, so
// its view is made afresh).
function heap() {
  const module = app.module;
  return module.wasmMemory ? new Uint8Array(module.wasmMemory.buffer) : module.HEAPU8;
}

// `size` bytes of the module's memory, or a Problem when it has no room.
function allocate(size) {
  const at = app.module._malloc(Math.max(1, size));
  if (!at) {
    throw new Problem('não há memória para o carregar',
      `there is not enough memory to load it (${size} bytes)`);
  }
  return at;
}

function copyIn(bytes) {
  const at = allocate(bytes.length);
  heap().set(bytes, at);
  return { at, size: bytes.length };
}

// Zstandard input, decompressed with fzstd straight into the module's memory when its one
// frame says how large it is, else into the page's and then copied there. Returns
// {at, size}. Throws a Problem when the data is damaged or too large. (fzstd does not
// check the frames' checksums; the library's own reader, which the desktop uses, does.)
function unzstd(bytes) {
  const declared = zstdContentSize(bytes);
  const damaged = (e) => new Problem(`os dados comprimidos estão danificados (${e.message})`,
    `the compressed data is damaged (${e.message})`);
  if (declared === -2)
    throw damaged(new Error('invalid zstd data'));
  if (declared > MAX_GUNZIP_BYTES) {
    throw new Problem(`descomprime-se em mais de ${MAX_GUNZIP_BYTES} bytes, mais do que esta página carrega`,
      `it decompresses to more than ${MAX_GUNZIP_BYTES} bytes, more than this page can load`);
  }
  if (declared >= 0) {
    const at = allocate(declared);
    let made;
    try {
      made = self.fzstd.decompress(bytes, heap().subarray(at, at + declared));
    } catch (e) {
      app.module._free(at);
      throw damaged(e);
    }
    if (made.length === declared)
      return { at, size: declared };
    app.module._free(at); // more frames than the first: decompressed again below, whole
  }
  let plain;
  try {
    plain = self.fzstd.decompress(bytes);
  } catch (e) {
    throw damaged(e);
  }
  return copyIn(plain);
}

// The file's name as the viewer holds it: its own, so that messages name it.
export function memoryName(name) {
  const base = name.replace(/[\\/]/g, '_').replace(/^\.+$/, '');
  return base || 'field.lif';
}

// Puts the bytes in the module's memory, decompressed when they are gzip or Zstandard,
// and has the viewer read them as the file `name` (so that messages name it): the
// library loads them with lfLoadMemory, nothing goes through the in-memory file system.
// Returns the name, or null after the refusal; forget() releases them.
const held = new Map(); // name -> address in the module's memory
async function prepare(name, bytes, where) {
  const path = memoryName(name);
  let place;
  try {
    if (isGzip(bytes))
      place = copyIn(await gunzip(bytes, path));
    else if (isZstd(bytes))
      place = unzstd(bytes);
    else
      place = copyIn(bytes);
  } catch (e) {
    refuse(path, e instanceof Problem ? e : new Problem(String(e.message), String(e.message)), where);
    return null;
  }
  forget(path);
  held.set(path, place.at);
  app.viewer.holdFile(path, place.at, place.size);
  return path;
}

function forget(path) {
  if (!held.has(path))
    return;
  app.viewer.releaseFile(path);
  app.module._free(held.get(path));
  held.delete(path);
}

function nextFrame() {
  return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
}

// Runs one load of the viewer: `open` hands the file to it; the library's messages and
// the viewer's refusal, if any, then show in the page. `where` is where the file came
// from (source's form).
async function load(name, where, open) {
  progress(say(`A abrir ${name}…`, `Opening ${name}…`), null);
  await nextFrame();
  const first = app.stderr.length;
  app.pendingError = null;
  open();
  progressDone();
  if (app.pendingError !== null) {
    showError(pageWords(app.pendingError, where), pageDetails(app.stderr.slice(first), where));
    app.pendingError = null;
    return false;
  }
  hideError();
  source.url = where.url;
  $('empty').hidden = true;
  updateStatus();
  return true;
}

const LOCAL = { url: null };

async function readFile(file) {
  const label = (size, total) => {
    const amount = sizeWords(size, total);
    return { pt: `A ler ${file.name}: ${amount.pt}`, en: `Reading ${file.name}: ${amount.en}` };
  };
  try {
    return await readAll(file.stream(), file.size, label);
  } catch (e) {
    refuse(memoryName(file.name), new Problem(`não foi possível ler o ficheiro (${e.message})`,
      `cannot read the file (${e.message})`), LOCAL);
    return null;
  }
}

// ---- The ways in.

// "Abrir…" once the picker has a file: the command runs with that file as its choice.
export async function openChosen(file) {
  const bytes = await readFile(file);
  const path = bytes && await prepare(file.name, bytes, LOCAL);
  if (!path)
    return false;
  try {
    return await load(path, LOCAL, () => {
      app.viewer.setChosenFile(path);
      send(WM_COMMAND, CMD_OPEN_FILE);
    });
  } finally {
    forget(path);
  }
}

// A drop: the viewer opens the first file when it is a light field and names the others
// as ignored. A light field among other files comes first, and the page says which
// files it left.
export async function openDropped(fileList) {
  const files = [...fileList];
  const first = files.findIndex((file) => DROPPABLE.test(file.name));
  if (first > 0)
    files.unshift(...files.splice(first, 1));
  const names = files.map((file) => memoryName(file.name));
  if (first >= 0 && names.length > 1) {
    const others = names.slice(1).join(', ');
    note(say(`Abre-se ${names[0]}; ficam de fora: ${others} (só se abre um campo de luz de cada vez)`,
      `Opening ${names[0]}; left out: ${others} (one light field opens at a time)`));
  }
  let path = null;
  if (first >= 0) {
    const bytes = await readFile(files[0]);
    path = bytes && await prepare(files[0].name, bytes, LOCAL);
    if (!path)
      return false;
  }
  try {
    return await load(names[0], LOCAL, () => {
      app.viewer.setDroppedFiles(names.join('\n'));
      send(WM_DROPFILES);
    });
  } finally {
    if (path)
      forget(path);
  }
}

// The bytes at `url`; a Problem when they cannot be had (another site that does not
// allow this page to read them included).
async function fetchBytes(url, name) {
  const href = url.href;
  let response;
  try {
    response = await fetch(url, { mode: 'cors', credentials: 'omit' });
  } catch (e) {
    if (url.origin !== location.origin) {
      throw new Problem(`${url.origin} não deixa esta página lê-lo (o sítio não o permite por CORS), ou não responde`,
        `${url.origin} does not let this page read it (the site does not allow it through CORS), or does not answer`);
    }
    throw new Problem(`não foi possível obtê-lo: ${e.message}`, `cannot fetch it: ${e.message}`);
  }
  if (!response.ok) {
    const status = `${response.status} ${response.statusText}`.trim();
    throw new Problem(`não foi possível obtê-lo: ${href}: ${status}`, `cannot fetch it: ${href}: ${status}`);
  }
  const total = Number(response.headers.get('Content-Length')) || 0;
  const label = (size, all) => {
    const amount = sizeWords(size, all);
    return { pt: `A obter ${name}: ${amount.pt}`, en: `Fetching ${name}: ${amount.en}` };
  };
  try {
    return await readAll(response.body, total, label);
  } catch (e) {
    throw new Problem(`a transferência falhou: ${e.message}`, `the download failed: ${e.message}`);
  }
}

// An address of this site as the site holds it (samples carry their content's hash in
// their names).
function siteURL(url) {
  const base = new URL('.', location.href);
  if (url.origin !== location.origin || !url.pathname.startsWith(base.pathname))
    return url;
  const relative = url.pathname.slice(base.pathname.length);
  const held = siteFile(relative);
  return held === relative ? url : new URL(held, base);
}

function lastSegment(url) {
  const segment = url.pathname.split('/').pop() || 'field.lif';
  try {
    return decodeURIComponent(segment);
  } catch {
    return segment;
  }
}

// An address given to the page (?lif=, the embedding page's "open"): http or https,
// this site's or another's that allows it; opened as "Abrir…" opens a file.
export async function openURL(text) {
  let url;
  try {
    url = new URL(text, location.href);
  } catch {
    refuse(String(text), new Problem('não é um endereço', 'this is not an address'), LOCAL);
    return false;
  }
  const name = memoryName(lastSegment(url));
  const shown = url.origin === location.origin ? url.pathname.slice(new URL('.', location.href).pathname.length) + url.search : url.href;
  const where = { url: shown };
  if (url.protocol !== 'http:' && url.protocol !== 'https:') {
    refuse(name, new Problem(`só se abrem endereços http e https, não ${url.protocol}`,
      `only http and https addresses open, not ${url.protocol}`), where);
    return false;
  }
  let bytes;
  try {
    bytes = await fetchBytes(siteURL(url), name);
  } catch (e) {
    refuse(name, e instanceof Problem ? e : new Problem(String(e), String(e)), where);
    return false;
  }
  const path = await prepare(name, bytes, where);
  if (!path)
    return false;
  try {
    return await load(path, where, () => app.viewer.open(path));
  } finally {
    forget(path);
  }
}

// A data-set command: the sample (on the site as NAME.zst, a .lif.zst file) is fetched,
// decompressed into the module's memory and held under the name the command opens,
// then the command runs as on the desktop (a sample that could not be fetched is
// missing, and the viewer says so).
export async function openSample(id) {
  const name = SAMPLES.get(id);
  const where = { url: sampleAddress(name) };
  let fetchProblem = null;
  try {
    const bytes = await fetchBytes(siteURL(new URL(where.url, location.href)), name + '.zst');
    if (!(await prepare(name, bytes, where)))
      return false;
  } catch (e) {
    fetchProblem = `Error: ${name}: cannot fetch the sample: ${e.en ?? e.message}`;
  }
  try {
    const opened = await load(name, where, () => send(WM_COMMAND, id));
    if (!opened && fetchProblem)
      $('error-details').textContent = fetchProblem + '\n\n' + $('error-details').textContent;
    return opened;
  } finally {
    forget(name);
  }
}

// An address as a link gives it: a sample's opens as its data-set command opens it (under
// the sample's name, as the page it came from named it), any other as openURL opens it.
export function openAddress(text) {
  for (const [id, name] of SAMPLES)
    if (text === sampleAddress(name))
      return openSample(id);
  return openURL(text);
}

// The field was closed (Escape, "Sair").
export function fieldClosed() {
  source.url = null;
}

export function wireOpening() {
  $('picker').addEventListener('change', () => {
    const file = $('picker').files[0];
    $('picker').value = '';
    if (file)
      enqueue(() => openChosen(file));
  });
  $('error-close').addEventListener('click', hideError);

  let dragDepth = 0;
  const hasFiles = (event) => [...(event.dataTransfer?.types ?? [])].includes('Files');
  window.addEventListener('dragenter', (event) => {
    if (!hasFiles(event))
      return;
    event.preventDefault();
    dragDepth++;
    $('drop').hidden = false;
  });
  window.addEventListener('dragover', (event) => {
    if (hasFiles(event))
      event.preventDefault();
  });
  window.addEventListener('dragleave', () => {
    if (--dragDepth <= 0) {
      dragDepth = 0;
      $('drop').hidden = true;
    }
  });
  window.addEventListener('drop', (event) => {
    event.preventDefault();
    dragDepth = 0;
    $('drop').hidden = true;
    const files = event.dataTransfer?.files;
    if (files?.length)
      enqueue(() => openDropped(files));
  });
}

// The picker of "Abrir…" (the command itself runs once a file is chosen).
export function choose() {
  $('picker').click();
}
