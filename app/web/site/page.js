// The web viewer's page. It loads the viewer compiled to WebAssembly (the threaded build
// when the page is cross-origin isolated, else the single-threaded one), builds the
// menu bar from the viewer's own menu, turns pointer, wheel, key and resize events into
// the viewer's messages, shows its frames in the canvas, and opens light fields from the
// file picker, drops, ?lif=URL and the samples. Query parameters: lif=URL (a light
// field of this site to open instead of the dragon sample), size=WxH (a fixed rendering
// area instead of the largest square that fits), threads=N (drawing threads of the
// threaded build; default: the cores, at most 8).
'use strict';

(() => {
  // The viewer's message, key and command vocabulary, written from its C++ tables when the
  // site is built (viewer-ids.js, app/web/web_ids.cpp).
  const {
    WM_SIZE, WM_PAINT, WM_KEYDOWN, WM_KEYUP, WM_COMMAND, WM_MOUSEMOVE, WM_MOUSEWHEEL, WM_DROPFILES,
    WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_MBUTTONDOWN, WM_MBUTTONUP,
    VK_BACK, VK_TAB, VK_RETURN, VK_SHIFT, VK_CONTROL, VK_MENU, VK_ESCAPE, VK_SPACE,
    VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN, VK_F1, VK_OEM_4, VK_OEM_6, VK_OTHER,
    MK_LBUTTON, MK_RBUTTON, MK_SHIFT, MK_CONTROL, MK_MBUTTON,
    WHEEL_DELTA, // one notch of a wheel, as the desktop counts it
    CMD_OPEN_DRAGON, CMD_OPEN_FILE,
    MAX_AREA, // the viewer's largest rendering area, per dimension
  } = self.lumarelIds;

  // The data-set commands of "Ficheiro" and the samples they open.
  const SAMPLES = new Map(self.lumarelIds.DATA_SETS);
  // Keys that run a command (the menu's shortcuts): with Ctrl whether or not the menu is
  // open, a plain letter while the viewer has the keys.
  const SHORTCUTS = new Map(self.lumarelIds.SHORTCUTS);
  // Decompressed bytes a gzip or Zstandard file may give: more than the module's memory
  // could load.
  const MAX_GUNZIP_BYTES = 1 << 30;
  // While the viewer's keyboard repeat speed is 0, auto-repeated keys act at most this
  // often: the slowest rate of a desktop's repeat setting, about 2.5 a second.
  const SLOWEST_REPEAT_MS = 400;
  const PROGRESS_DELAY_MS = 150; // quick loads show no progress bar

  const $ = (id) => document.getElementById(id);
  const canvas = $('view');
  const context = canvas.getContext('2d', { alpha: false });
  const area = $('area');
  const params = new URLSearchParams(location.search);

  let viewer = null;   // the module's entry points, once loaded
  let module = null;
  let image = null;    // ImageData of the frame size
  let position = { x: 0, y: 0 }; // the last pointer event, from the drawing area's top left
  let pointerId = null;
  let buttons = 0;     // PointerEvent.buttons bits the viewer knows as held
  let paintPending = false;
  let lastRepeat = 0;
  let fixedArea = null;
  let openMenu = null;
  const stderrLines = [];
  let queue = Promise.resolve();

  // ---- The module and the page object its platform layer calls (app/web/web_platform.cpp).

  const page = {
    present(bytes, width, height, dstWidth, dstHeight) {
      if (canvas.width !== width || canvas.height !== height) {
        canvas.width = width;
        canvas.height = height;
        image = null;
      }
      if (!image)
        image = context.createImageData(width, height);
      image.data.set(bytes);
      context.putImageData(image, 0, 0);
      canvas.style.width = dstWidth + 'px';
      canvas.style.height = dstHeight + 'px';
    },
    check(id, on) {
      for (const item of document.querySelectorAll(`[data-command="${id}"]`))
        item.setAttribute('aria-checked', on ? 'true' : 'false');
    },
    capture(on) {
      if (pointerId === null)
        return;
      try {
        if (on)
          canvas.setPointerCapture(pointerId);
        else if (canvas.hasPointerCapture(pointerId))
          canvas.releasePointerCapture(pointerId);
      } catch (e) {
        // The pointer is gone already: nothing to capture or release.
      }
    },
    showError(text) {
      pendingError = text;
    },
    status(text) {
      viewerStatus = text;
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
  let pendingError = null;
  let viewerStatus = '';

  function loadScript(src) {
    return new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = src;
      script.onload = resolve;
      script.onerror = () => reject(new Error(`cannot load ${src}`));
      document.head.append(script);
    });
  }

  function wholeNumber(text, low, high, fallback) {
    const n = Number.parseInt(text ?? '', 10);
    return Number.isFinite(n) && n >= low && n <= high ? n : fallback;
  }

  async function loadViewer() {
    const threaded = self.crossOriginIsolated === true && typeof SharedArrayBuffer === 'function';
    const cores = navigator.hardwareConcurrency || 1;
    const threads = threaded ? wholeNumber(params.get('threads'), 1, 16, Math.min(cores, 8)) : 1;
    await loadScript(threaded ? 'lumarel-mt.js' : 'lumarel.js');
    const factory = threaded ? self.createLumarelThreads : self.createLumarel;
    module = await factory({
      page,
      // The drawing threads beyond the page's own. At least one: this Emscripten waits
      // for the pool's first worker before it finishes loading.
      lumarelWorkers: Math.max(1, threads - 1),
      print: (line) => console.log(line),
      printErr: (line) => {
        stderrLines.push(line);
        console.warn(line);
      },
      onAbort: (what) => fail(`The viewer stopped: ${what}`),
    });
    viewer = {
      start: module.cwrap('webStart', null, ['number', 'number', 'number']),
      message: module.cwrap('webMessage', 'number', ['number', 'number', 'number', 'number']),
      resize: module.cwrap('webResize', null, ['number', 'number']),
      open: module.cwrap('webOpen', 'number', ['string']),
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
      threaded,
      threads,
      simd: true,
    };
  }

  function fail(text) {
    showError(text, '');
    $('status').textContent = text;
  }

  // ---- Messages.

  function send(message, wparam = 0) {
    if (!viewer)
      return;
    const closed = viewer.message(message, wparam >>> 0, position.x, position.y);
    if (closed) {
      buttons = 0;
      hideError();
      $('empty').hidden = false;
      updateStatus();
    }
    if (message !== WM_PAINT)
      schedulePaint();
  }

  // The paint message the desktop's queue delivers whenever it runs empty.
  function schedulePaint() {
    if (paintPending)
      return;
    paintPending = true;
    setTimeout(() => {
      paintPending = false;
      send(WM_PAINT);
    }, 0);
  }

  // ---- The rendering area.

  function areaSize() {
    if (fixedArea)
      return fixedArea;
    const side = Math.max(1, Math.min(area.clientWidth, area.clientHeight, MAX_AREA));
    return { width: side, height: side };
  }

  function layout() {
    const { width, height } = areaSize();
    canvas.style.width = width + 'px';
    canvas.style.height = height + 'px';
    return { width, height };
  }

  let lastArea = null;
  function resized() {
    const size = layout();
    if (!viewer || (lastArea && lastArea.width === size.width && lastArea.height === size.height))
      return;
    lastArea = size;
    viewer.resize(size.width, size.height);
    schedulePaint();
  }

  // ---- Pointer, wheel and keys.

  // A pointer's position from the drawing area's top left, which the platform's window
  // rectangle starts at: drags use differences, Ctrl + click the point itself.
  function areaPosition(event) {
    const box = canvas.getBoundingClientRect();
    return { x: Math.round(event.clientX - box.left), y: Math.round(event.clientY - box.top) };
  }

  const BUTTONS = [
    [1, WM_LBUTTONDOWN, WM_LBUTTONUP],
    [4, WM_MBUTTONDOWN, WM_MBUTTONUP],
    [2, WM_RBUTTONDOWN, WM_RBUTTONUP],
  ];

  // Pointer events report the buttons held, and a second button pressed during a drag
  // arrives as a move: every change of the held set becomes the desktop's down or up.
  function pointerEvent(event) {
    position = areaPosition(event);
    pointerId = event.pointerId;
    const held = event.type === 'pointercancel' ? 0 : event.buttons & 7;
    for (const [bit, down, up] of BUTTONS) {
      if ((held & bit) && !(buttons & bit)) {
        buttons |= bit;
        // Ctrl with the left button focuses on the point (the key flags of the press).
        send(down, event.ctrlKey ? MK_CONTROL : 0);
      } else if (!(held & bit) && (buttons & bit)) {
        buttons &= ~bit;
        send(up);
      }
    }
    // Without a button held the viewer ignores moves: they are not sent at all.
    if (event.type === 'pointermove' && buttons)
      send(WM_MOUSEMOVE);
  }

  function releaseAll() {
    for (const [bit, , up] of BUTTONS) {
      if (buttons & bit) {
        buttons &= ~bit;
        send(up);
      }
    }
    if (shiftHeld) {
      shiftHeld = false;
      send(WM_KEYUP, VK_SHIFT);
    }
  }

  function wheelEvent(event) {
    event.preventDefault();
    position = areaPosition(event);
    // Pixels, lines or pages of scrolling, as notches of a desktop wheel (up positive).
    const perNotch = event.deltaMode === 0 ? 100 : event.deltaMode === 1 ? 3 : 1;
    const delta = Math.max(-32768, Math.min(32767, Math.round((-event.deltaY / perNotch) * WHEEL_DELTA)));
    if (delta === 0)
      return;
    const keys = (event.buttons & 1 ? MK_LBUTTON : 0) | (event.buttons & 2 ? MK_RBUTTON : 0) |
      (event.buttons & 4 ? MK_MBUTTON : 0) | (event.shiftKey ? MK_SHIFT : 0) |
      (event.ctrlKey ? MK_CONTROL : 0);
    send(WM_MOUSEWHEEL, ((delta & 0xffff) << 16) | keys);
  }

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
    if (!viewer)
      return false;
    const target = event.target;
    return !(target instanceof Element && target.closest('#menubar, #error, input'));
  }

  function shortcutOf(event) {
    if (event.altKey || !/^Key[A-Z]$/.test(event.code))
      return null;
    if (!(event.ctrlKey || event.metaKey)) {
      // A held letter toggles once.
      if (event.shiftKey || event.repeat || openMenu || !forViewer(event))
        return null;
      return SHORTCUTS.get(event.code.slice(3)) ?? null;
    }
    return SHORTCUTS.get('Ctrl+' + event.code.slice(3)) ?? null;
  }

  let shiftHeld = false;
  function keyDown(event) {
    const shortcut = viewer ? shortcutOf(event) : null;
    if (shortcut !== null) {
      event.preventDefault();
      closeMenus();
      command(shortcut);
      return;
    }
    if (openMenu) {
      if (event.key === 'Escape') {
        event.preventDefault();
        closeMenus();
      }
      return;
    }
    if (!forViewer(event) || event.ctrlKey || event.metaKey)
      return;
    if (VIEWER_KEYS.has(event.code))
      event.preventDefault();
    if (event.repeat && viewer.keyboardSpeed() === 0) {
      if (performance.now() - lastRepeat < SLOWEST_REPEAT_MS)
        return;
    }
    lastRepeat = performance.now();
    const vk = virtualKey(event);
    if (vk === VK_SHIFT)
      shiftHeld = true;
    send(WM_KEYDOWN, vk);
  }

  function keyUp(event) {
    if (openMenu || !forViewer(event))
      return;
    const vk = virtualKey(event);
    if (vk === VK_SHIFT)
      shiftHeld = false;
    send(WM_KEYUP, vk);
  }

  // ---- The menu bar, built from the viewer's menu.

  function closeMenus() {
    if (!openMenu)
      return;
    openMenu.classList.remove('open');
    openMenu.querySelector('.popup').hidden = true;
    openMenu.firstElementChild.setAttribute('aria-expanded', 'false');
    openMenu = null;
  }

  function showMenu(menu) {
    closeMenus();
    // The "Foco" items' marks follow the viewer's state, and the depth items are greyed
    // on a field without depth: read as the menu opens.
    for (const item of menu.querySelectorAll('[data-command]')) {
      const on = viewer.menuChecked(Number(item.dataset.command));
      if (on >= 0)
        item.setAttribute('aria-checked', on ? 'true' : 'false');
      const enabled = viewer.menuEnabled(Number(item.dataset.command));
      if (enabled >= 0)
        item.disabled = !enabled;
    }
    openMenu = menu;
    menu.classList.add('open');
    menu.querySelector('.popup').hidden = false;
    menu.firstElementChild.setAttribute('aria-expanded', 'true');
  }

  function commandButton(label, id, checkable, action, shortcut = null) {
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
      closeMenus();
      canvas.focus();
      action();
    });
    return button;
  }

  function buildMenu(items) {
    const bar = $('menubar');
    const popups = new Map();
    for (const item of items) {
      const run = () => command(item.id);
      if (item.shortcut)
        SHORTCUTS.set(item.shortcut, item.id);
      if (item.popup === null) {
        bar.append(commandButton(item.label, item.id, false, run));
        continue;
      }
      let popup = popups.get(item.popup);
      if (!popup) {
        const menu = document.createElement('div');
        menu.className = 'menu';
        const title = document.createElement('button');
        title.type = 'button';
        title.textContent = item.popup;
        title.setAttribute('role', 'menuitem');
        title.setAttribute('aria-haspopup', 'menu');
        title.setAttribute('aria-expanded', 'false');
        title.addEventListener('click', () => (openMenu === menu ? closeMenus() : showMenu(menu)));
        title.addEventListener('pointerenter', () => {
          if (openMenu && openMenu !== menu)
            showMenu(menu);
        });
        popup = document.createElement('div');
        popup.className = 'popup';
        popup.setAttribute('role', 'menu');
        popup.setAttribute('aria-label', item.popup);
        popup.hidden = true;
        menu.append(title, popup);
        bar.append(menu);
        popups.set(item.popup, popup);
      }
      if (item.label === null) {
        popup.append(document.createElement('hr'));
      } else if (item.submenu) {
        // "Recentes": a page keeps no files between visits, so the list stays empty.
        const entry = commandButton(item.label, 0, false, () => {});
        entry.disabled = true;
        entry.classList.add('submenu');
        popup.append(entry);
      } else {
        popup.append(commandButton(item.label, item.id, item.checkable, run, item.shortcut));
      }
    }
    document.addEventListener('pointerdown', (event) => {
      if (openMenu && !openMenu.contains(event.target))
        closeMenus();
    });
  }

  function command(id) {
    if (SAMPLES.has(id)) {
      enqueue(() => openSample(id));
      return;
    }
    if (id === CMD_OPEN_FILE) {
      $('picker').click(); // the command itself runs once a file is chosen
      return;
    }
    send(WM_COMMAND, id);
  }

  // ---- Opening light fields.

  function enqueue(task) {
    queue = queue.then(task).catch((e) => showError('Cannot open the light field', String(e?.message ?? e)));
    return queue;
  }

  let progressTimer = null;
  function progress(label, fraction) {
    $('progress-label').textContent = label;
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

  function megabytes(n) {
    return (n / 1e6).toFixed(n < 1e7 ? 1 : 0) + ' MB';
  }

  // All the bytes of a stream, reporting progress against `total` (0 when unknown).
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
      progress(`${label} ${megabytes(size)}${total ? ' of ' + megabytes(total) : ''}`,
        total ? size / total : null);
    }
    const bytes = new Uint8Array(size);
    let at = 0;
    for (const chunk of chunks) {
      bytes.set(chunk, at);
      at += chunk.length;
    }
    return bytes;
  }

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

  // The browser's own gzip decoder; the library then reads the plain file.
  // The name the viewer holds the file under: its own, so that messages name it.
  function memoryName(name) {
    const base = name.replace(/[\\/]/g, '_').replace(/^\.+$/, '');
    return base || 'field.lif';
  }

  function nextFrame() {
    return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  }

  // Runs one load of the viewer: `open` hands the file to it; the library's messages
  // and the viewer's refusal, if any, then show in the page.
  async function load(name, open) {
    progress(`Loading ${name}…`, null);
    await nextFrame();
    const first = stderrLines.length;
    pendingError = null;
    open();
    progressDone();
    if (pendingError !== null) {
      showError(pendingError, stderrLines.slice(first).join('\n'));
      pendingError = null;
      return false;
    }
    hideError();
    $('empty').hidden = true;
    updateStatus();
    return true;
  }

  // A refusal before the viewer sees the file (it cannot be fetched, read or
  // decompressed), worded as the viewer words its own: the message box in Portuguese,
  // the line on standard error in English.
  function refuse(name, problem) {
    progressDone();
    showError(`Não foi possível abrir "${name}".\nMotivo: ${problem.pt}.\nO campo de luz no ecrã mantém-se.`,
      `Cannot read ${name}: ${problem.en}`);
    console.warn(`Error: Cannot read ${name}: ${problem.en}`);
  }

  // A problem in the two words of the viewer's reports: Portuguese for the message box,
  // English for standard error.
  class Problem extends Error {
    constructor(pt, en) {
      super(en);
      this.pt = pt;
      this.en = en;
    }
  }

  // Throws a Problem when the data cannot be decompressed.
  async function gunzip(bytes, name) {
    const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
    const tooLarge = `it decompresses to more than ${MAX_GUNZIP_BYTES} bytes, more than this page can load`;
    try {
      return await readAll(stream, 0, `Decompressing ${name}:`, MAX_GUNZIP_BYTES, tooLarge);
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
    return module.wasmMemory ? new Uint8Array(module.wasmMemory.buffer) : module.HEAPU8;
  }

  // `size` bytes of the module's memory, or a Problem when it has no room.
  function allocate(size, name) {
    const at = module._malloc(Math.max(1, size));
    if (!at) {
      throw new Problem('não há memória para o carregar',
        `there is not enough memory to load it (${size} bytes)`);
    }
    return at;
  }

  // Zstandard input, decompressed with fzstd straight into the module's memory when its one
  // frame says how large it is, else into the page's and then copied there. Returns
  // {at, size}. Throws a Problem when the data is damaged or too large. (fzstd does not
  // check the frames' checksums; the library's own reader, which the desktop uses, does.)
  function unzstd(bytes, name) {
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
      const at = allocate(declared, name);
      let made;
      try {
        made = fzstd.decompress(bytes, heap().subarray(at, at + declared));
      } catch (e) {
        module._free(at);
        throw damaged(e);
      }
      if (made.length === declared)
        return { at, size: declared };
      module._free(at); // more frames than the first: decompressed again below, whole
    }
    let plain;
    try {
      plain = fzstd.decompress(bytes);
    } catch (e) {
      throw damaged(e);
    }
    return copyIn(plain, name);
  }

  function copyIn(bytes, name) {
    const at = allocate(bytes.length, name);
    heap().set(bytes, at);
    return { at, size: bytes.length };
  }

  // Puts the bytes in the module's memory, decompressed when they are gzip or Zstandard,
  // and has the viewer read them as the file `name` (so that messages name it): the
  // library loads them with lfLoadMemory, nothing goes through the in-memory file system.
  // Returns the name, or null after the refusal; forget() releases them.
  const held = new Map(); // name -> address in the module's memory
  async function prepare(name, bytes) {
    const path = memoryName(name);
    let place;
    try {
      if (isGzip(bytes))
        place = copyIn(await gunzip(bytes, path), path);
      else if (isZstd(bytes))
        place = unzstd(bytes, path);
      else
        place = copyIn(bytes, path);
    } catch (e) {
      refuse(path, e instanceof Problem ? e : new Problem(String(e.message), String(e.message)));
      return null;
    }
    forget(path);
    held.set(path, place.at);
    viewer.holdFile(path, place.at, place.size);
    return path;
  }

  function forget(path) {
    if (!held.has(path))
      return;
    viewer.releaseFile(path);
    module._free(held.get(path));
    held.delete(path);
  }

  async function readFile(file) {
    try {
      return await readAll(file.stream(), file.size, `Reading ${file.name}:`);
    } catch (e) {
      refuse(memoryName(file.name), new Problem(`não foi possível ler o ficheiro (${e.message})`,
        `cannot read the file (${e.message})`));
      return null;
    }
  }

  // "Abrir…" once the picker has a file: the command runs with that file as its choice.
  async function openChosen(file) {
    const bytes = await readFile(file);
    const path = bytes && await prepare(file.name, bytes);
    if (!path)
      return false;
    try {
      return await load(path, () => {
        viewer.setChosenFile(path);
        send(WM_COMMAND, CMD_OPEN_FILE);
      });
    } finally {
      forget(path);
    }
  }

  // A drop: the viewer opens the first file when it is a light field and names the
  // others as ignored, so only the first is read.
  async function openDropped(files) {
    const names = [...files].map((file) => memoryName(file.name));
    let path = null;
    if (/\.lif(\.gz|\.zst)?$/i.test(names[0])) {
      const bytes = await readFile(files[0]);
      path = bytes && await prepare(files[0].name, bytes);
      if (!path)
        return false;
    }
    try {
      return await load(names[0], () => {
        viewer.setDroppedFiles(names.join('\n'));
        send(WM_DROPFILES);
      });
    } finally {
      if (path)
        forget(path);
    }
  }

  async function fetchBytes(url, name) {
    const response = await fetch(url);
    if (!response.ok)
      throw new Error(`${url}: ${response.status} ${response.statusText}`.trim());
    const total = Number(response.headers.get('Content-Length')) || 0;
    return readAll(response.body, total, `Fetching ${name}:`);
  }

  // ?lif=URL: a file of this site, opened as "Abrir…" opens one.
  async function openURL(text) {
    let url;
    try {
      url = new URL(text, location.href);
    } catch (e) {
      refuse(text, new Problem('não é um endereço', 'this is not an address'));
      return false;
    }
    const name = memoryName(decodeURIComponent(url.pathname.split('/').pop() || 'field.lif'));
    if (url.origin !== location.origin) {
      refuse(name, new Problem(
        `${url.href} não é deste sítio (${location.origin}); por endereço só se abrem os seus ficheiros`,
        `${url.href} is not on this site (${location.origin}); only its own files open by address`));
      return false;
    }
    let bytes;
    try {
      bytes = await fetchBytes(url, name);
    } catch (e) {
      refuse(name, new Problem(`não foi possível obtê-lo: ${e.message}`, `cannot fetch it: ${e.message}`));
      return false;
    }
    const path = await prepare(name, bytes);
    if (!path)
      return false;
    try {
      return await load(path, () => viewer.open(path));
    } finally {
      forget(path);
    }
  }

  // A data-set command: the sample (on the site as NAME.zst, a .lif.zst file) is fetched,
  // decompressed into the module's memory and held under the name the command opens,
  // then the command runs as on the desktop (a sample that could not be fetched is
  // missing, and the viewer says so).
  async function openSample(id) {
    const name = SAMPLES.get(id);
    let fetchProblem = null;
    try {
      const bytes = await fetchBytes('samples/' + name + '.zst', name + '.zst');
      if (!(await prepare(name, bytes)))
        return false;
    } catch (e) {
      fetchProblem = `Error: ${name}: cannot fetch the sample: ${e.message}`;
    }
    try {
      const opened = await load(name, () => send(WM_COMMAND, id));
      if (!opened && fetchProblem)
        $('error-details').textContent = fetchProblem + '\n\n' + $('error-details').textContent;
      return opened;
    } finally {
      forget(name);
    }
  }

  // ---- Errors and the status line.

  function showError(headline, details) {
    $('error-headline').textContent = headline;
    $('error-details').textContent = details;
    $('error').hidden = false;
  }

  function hideError() {
    $('error').hidden = true;
  }

  function updateStatus() {
    if (!viewer)
      return;
    const threads = viewer.threaded
      ? `${viewer.threads} drawing thread${viewer.threads === 1 ? '' : 's'}`
      : 'one drawing thread (the page is not cross-origin isolated)';
    $('status').textContent =
      `${viewerStatus || 'no light field'} · ${threads} · WebAssembly SIMD · drop a .lif, .lif.gz or .lif.zst file to open it`;
  }

  // ---- Start.

  function wireEvents() {
    for (const type of ['pointerdown', 'pointermove', 'pointerup', 'pointercancel'])
      canvas.addEventListener(type, pointerEvent);
    canvas.addEventListener('pointerdown', (event) => {
      canvas.focus();
      if (event.button === 1)
        event.preventDefault(); // no auto-scroll on the middle button
    });
    canvas.addEventListener('contextmenu', (event) => event.preventDefault());
    canvas.addEventListener('wheel', wheelEvent, { passive: false });
    window.addEventListener('keydown', keyDown);
    window.addEventListener('keyup', keyUp);
    window.addEventListener('blur', releaseAll);
    window.addEventListener('resize', resized);
    document.addEventListener('visibilitychange', () => {
      if (!document.hidden)
        send(WM_SIZE); // as a restored window: the current view again
    });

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

  async function start() {
    const size = /^(\d+)x(\d+)$/.exec(params.get('size') ?? '');
    if (size) {
      const side = (n) => Math.max(1, Math.min(MAX_AREA, Number(n)));
      fixedArea = { width: side(size[1]), height: side(size[2]) };
    }
    try {
      await loadViewer();
    } catch (e) {
      fail(`The viewer could not be loaded: ${e?.message ?? e}`);
      throw e;
    }
    buildMenu(viewer.menu());
    wireEvents();
    lastArea = layout();
    viewer.start(lastArea.width, lastArea.height, viewer.threads);
    schedulePaint();
    updateStatus();
    const lif = params.get('lif');
    await enqueue(() => (lif ? openURL(lif) : openSample(CMD_OPEN_DRAGON)));
    if (!viewer.state().light_field)
      $('empty').hidden = false;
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
    state: () => viewer.state(),
    send,
    // A message at (x, y) from the drawing area's top left, as an event there would send it.
    sendAt: (message, wparam, x, y) => {
      position = { x, y };
      send(message, wparam);
    },
    command,
    bench: (frames, width, height, present) => viewer.bench(frames, width, height, present ? 1 : 0),
    get threaded() { return viewer.threaded; },
    get threads() { return viewer.threads; },
  };
})();
