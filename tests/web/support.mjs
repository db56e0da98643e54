// Shared pieces of the browser tests and the benchmark: where the site and the tools
// are, the two servers (cross-origin isolated and not), Debian's Chromium driven by
// puppeteer-core, and a page that records every console error and uncaught exception.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import puppeteer from 'puppeteer-core';

import { startServer } from '../../scripts/serve-web.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repo = path.resolve(here, '..', '..');
export const site = path.resolve(process.env.LUMAREL_WEB_SITE ?? path.join(repo, 'build-web'));
export const binDir = path.resolve(process.env.LUMAREL_BIN_DIR ?? path.join(repo, 'build', 'bin'));
// The sample light fields as make samples makes them: app.lif (the files the tools render the
// references from) beside app.lif.zst (what the site ships).
export const samples = path.resolve(process.env.LUMAREL_SAMPLES ?? path.join(binDir, '..', 'samples'));
export const fixtures = path.join(here, 'fixtures');

// Where the site holds a file the page asks for by `name` ("samples/app.lif"): under a
// name with its content's hash for the big files (scripts/hash-site.mjs).
export function siteFile(name) {
  let table = {};
  try {
    table = JSON.parse(fs.readFileSync(path.join(site, 'site-files.json'), 'utf8'));
  } catch {
    // a site without hashed names
  }
  return path.join(site, table[name] ?? name);
}
// A sample light field by its plain name, as lumarel-make wrote it.
export const samplePath = (name) => path.join(samples, name);

// The browser: $CHROMIUM, else chromium on PATH (Debian's /usr/bin/chromium).
export function findChromium() {
  if (process.env.CHROMIUM)
    return process.env.CHROMIUM;
  for (const dir of (process.env.PATH ?? '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch {
        // not here
      }
    }
  }
  return null;
}

// What is missing for a browser run, or null when everything is there.
export function missingPrerequisite() {
  if (!fs.existsSync(path.join(site, 'index.html')))
    return `the web build is not configured: ${site} holds no index.html (make web builds it)`;
  if (!findChromium())
    return 'no chromium on PATH (scripts/install-deps.sh web installs Debian\'s)';
  return null;
}

// Both servers on free loopback ports: `isolated` sends the cross-origin isolation
// headers, `plain` does not.
export async function startServers() {
  const isolated = await startServer({ root: site, port: 0, isolation: true });
  const plain = await startServer({ root: site, port: 0, isolation: false });
  const url = (server) => `http://127.0.0.1:${server.address().port}/`;
  return {
    isolated: url(isolated),
    plain: url(plain),
    close: () => Promise.all([isolated, plain].map((s) => new Promise((r) => s.close(r)))),
  };
}

// Debian's Chromium, headless, with a fresh profile and no background traffic.
// --no-sandbox only for root, for which Chromium's sandbox cannot start.
export async function launchBrowser() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'lumarel-chromium-'));
  const args = [
    '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    `--user-data-dir=${profile}`,
  ];
  if (process.getuid?.() === 0)
    args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: findChromium(),
    headless: true,
    args,
    ignoreDefaultArgs: ['--headless=new'],
    defaultViewport: { width: 1100, height: 900 },
  });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return browser;
}

// A new page that collects its console errors and uncaught exceptions in
// page.problems.
// The help that a first visit shows is taken as seen, unless `firstVisit`.
export async function newPage(browser, { firstVisit = false } = {}) {
  const page = await browser.newPage();
  if (!firstVisit) {
    await page.evaluateOnNewDocument(() => {
      try {
        localStorage.setItem('lumarel.help-seen', '1');
      } catch {
        // about:blank has no storage
      }
    });
  }
  page.problems = [];
  page.on('console', (message) => {
    if (message.type() === 'error')
      page.problems.push(`console error: ${message.text()}`);
  });
  page.on('pageerror', (error) => page.problems.push(`uncaught: ${error.message}`));
  page.on('requestfailed', (request) =>
    page.problems.push(`request failed: ${request.url()} (${request.failure()?.errorText})`));
  return page;
}

// Opens the viewer at `base` + query and waits until its first light field is loaded.
export async function openViewer(page, base, query = '') {
  await page.goto(base + query, { waitUntil: 'load' });
  await page.waitForFunction(() => window.lumarel?.started, { timeout: 30000 });
  await settle(page);
}

// Waits until the page has handled everything queued (opens, the idle paint).
export async function settle(page) {
  await page.evaluate(() => window.lumarel.idle());
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 20)));
}

// Pixels stay in the page: only digests and verdicts cross to the test.

// SHA-256 of the canvas's backing store (the frame), RGBA rows top first.
export function canvasDigest(page) {
  return page.evaluate(async () => {
    const canvas = document.getElementById('view');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', data));
    return `${canvas.width}x${canvas.height}:` + [...digest].map((b) => b.toString(16).padStart(2, '0')).join('');
  });
}

// The share of the canvas's pixels that are not (nearly) black.
export function litFraction(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('view');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let lit = 0;
    for (let i = 0; i < data.length; i += 4)
      lit += data[i] + data[i + 1] + data[i + 2] > 30 ? 1 : 0;
    return lit / (canvas.width * canvas.height);
  });
}

// Compares the canvas with a PNG file decoded exactly (no colour conversion): its left
// frame_width x frame_height pixels (the frame; a depth map's PNG has a scale bar beside
// it) stretched over the canvas as the page stretches a frame over the rendering area,
// canvas pixel (x, y) showing frame pixel (x * fw / W, y * fh / H) rounded down. Returns
// null when every byte agrees, else where the first difference is.
export async function compareWithPNG(page, file, frameWidth, frameHeight) {
  const base64 = fs.readFileSync(file).toString('base64');
  return page.evaluate(async (data, fw, fh) => {
    const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }), {
      colorSpaceConversion: 'none',
      premultiplyAlpha: 'none',
    });
    const canvas = document.getElementById('view');
    if (bitmap.width < fw || bitmap.height !== fh)
      return `sizes differ: frame ${fw}x${fh}, PNG ${bitmap.width}x${bitmap.height}`;
    const scratch = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = scratch.getContext('2d');
    context.drawImage(bitmap, 0, 0);
    const want = context.getImageData(0, 0, fw, fh).data;
    const W = canvas.width, H = canvas.height;
    const have = canvas.getContext('2d').getImageData(0, 0, W, H).data;
    for (let y = 0; y < H; y++) {
      const row = Math.floor((y * fh) / H);
      for (let x = 0; x < W; x++) {
        const i = (y * W + x) * 4, j = (row * fw + Math.floor((x * fw) / W)) * 4;
        for (let c = 0; c < 4; c++) {
          if (want[j + c] !== have[i + c])
            return `canvas pixel (${x}, ${y}) channel ${c}: canvas ${have[i + c]}, PNG ${want[j + c]}`;
        }
      }
    }
    return null;
  }, base64, frameWidth, frameHeight);
}

// A scratch folder for this run's files; removeScratch() removes it.
let scratch = null;
export function scratchFile(name) {
  scratch ??= fs.mkdtempSync(path.join(os.tmpdir(), 'lumarel-web-'));
  return path.join(scratch, name);
}
export function removeScratch() {
  if (scratch)
    fs.rmSync(scratch, { recursive: true, force: true });
  scratch = null;
}

// Compares two PNG files decoded exactly in the page. Returns null when every byte of
// their pixels agrees, else where the first difference is.
export async function comparePNGs(page, first, second) {
  const files = [first, second].map((file) => fs.readFileSync(file).toString('base64'));
  return page.evaluate(async (data) => {
    const images = [];
    for (const base64 of data) {
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }), {
        colorSpaceConversion: 'none',
        premultiplyAlpha: 'none',
      });
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      canvas.getContext('2d').drawImage(bitmap, 0, 0);
      images.push(canvas.getContext('2d').getImageData(0, 0, bitmap.width, bitmap.height));
    }
    const [a, b] = images;
    if (a.width !== b.width || a.height !== b.height)
      return `sizes differ: ${a.width}x${a.height} and ${b.width}x${b.height}`;
    for (let i = 0; i < a.data.length; i++)
      if (a.data[i] !== b.data[i])
        return `pixel ${Math.floor(i / 4)} channel ${i % 4}: ${a.data[i]} and ${b.data[i]}`;
    return null;
  }, files);
}

// lumarel-render's PNG of `field` for the given options, as a scratch file.
export function renderPNG(field, options) {
  const out = scratchFile('view.png');
  execFileSync(path.join(binDir, 'lumarel-render'), [field, '-o', out, ...options], { stdio: 'pipe' });
  return out;
}

// The CPU's name, for figures.
export function cpuName() {
  const info = fs.readFileSync('/proc/cpuinfo', 'utf8');
  return /^model name\s*:\s*(.+)$/m.exec(info)?.[1]?.trim() ?? os.cpus()[0]?.model ?? 'unknown CPU';
}
