// Frames per second of the web viewer at 768 x 768 with the full filter in headless
// Chromium, beside lumarel-render --bench on the same machine in the same run (make
// web-bench), natively at the kernels' best level for the CPU and at SSE2. Each figure is
// the median time of FRAMES frames after one warm-up; the web figures time the draw
// batches alone, as lumarel-render does, and once more with each frame shown in the
// canvas. Then a drag at Pixel Zoom 1 on a 768 x 768 area: DRAG_MOVES pointer moves
// dispatched one after another to the canvas, each drawn and shown as the page draws
// it (the menu's uv filter, the pinhole), timed from the first to the last, with the
// draws counted. Writes the tables to standard output and build-web/bench.txt.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import {
  binDir, cpuName, launchBrowser, missingPrerequisite, newPage, openViewer, samplePath, site, startServers,
} from './support.mjs';

const FRAMES = Number(process.env.FRAMES ?? 60);
const DRAG_MOVES = Number(process.env.DRAG_MOVES ?? 200);
const SIZE = 768;
const THREADS = [1, 2, 4];
const field = samplePath('app.lif');

const missing = missingPrerequisite();
if (missing) {
  console.error(`web-bench: ${missing}`);
  process.exit(1);
}

function navigatorCores() {
  return os.availableParallelism?.() ?? os.cpus().length;
}

// The kernels' level lumarel-render chooses on this CPU (lf/base/simd.cpp).
function nativeLevel() {
  const flags = /^flags\s*:(.*)$/m.exec(fs.readFileSync('/proc/cpuinfo', 'utf8'))?.[1].split(/\s+/) ?? [];
  if (flags.includes('avx512f') && flags.includes('avx512bw'))
    return 'avx512';
  return flags.includes('avx2') ? 'avx2' : 'sse2';
}

function nativeFPS(threads, simd = '') {
  const env = { ...process.env, LUMAREL_THREADS: String(threads) };
  if (simd)
    env.LUMAREL_SIMD = simd;
  else
    delete env.LUMAREL_SIMD;
  const out = execFileSync(path.join(binDir, 'lumarel-render'),
    [field, '--size', `${SIZE}x${SIZE}`, '--filter', 'uvst', '--bench', String(FRAMES)],
    { env, encoding: 'utf8' });
  const fps = /([\d.]+) frames\/s/.exec(out);
  if (!fps)
    throw new Error(`unexpected lumarel-render output: ${out}`);
  return Number(fps[1]);
}

async function webFPS(browser, base, query) {
  const page = await newPage(browser);
  await openViewer(page, base, `?size=${SIZE}x${SIZE}${query}`);
  const [draw, shown] = await page.evaluate((frames, size) => [
    window.lumarel.bench(frames, size, size, false),
    window.lumarel.bench(frames, size, size, true),
  ], FRAMES, SIZE);
  const threaded = await page.evaluate(() => window.lumarel.threaded);
  if (page.problems.length)
    throw new Error(page.problems.join('\n'));
  await page.close();
  return { draw: 1000 / draw, shown: 1000 / shown, threaded };
}

// A drag of DRAG_MOVES pointer moves, each a PointerEvent on the canvas through the
// page's own handlers; frames per second and draws per move.
async function dragFPS(browser, base, query) {
  const page = await newPage(browser);
  await openViewer(page, base, `?size=${SIZE}x${SIZE}${query}`);
  await page.evaluate(() => window.lumarel.command(5)); // "Pixel Zoom 1"
  await page.evaluate(() => window.lumarel.idle());
  const result = await page.evaluate(async (moves) => {
    const canvas = document.getElementById('view');
    const box = canvas.getBoundingClientRect();
    const at = (i) => ({
      pointerId: 1, pointerType: 'mouse', isPrimary: true, bubbles: true, button: i < 0 ? 0 : -1,
      buttons: 1, clientX: box.left + box.width / 2 + 150 * Math.sin(i / 20), clientY: box.top + box.height / 2,
    });
    canvas.dispatchEvent(new PointerEvent('pointerdown', at(-1)));
    await new Promise((resolve) => setTimeout(resolve, 50));
    const r0 = window.lumarel.state().redraws;
    const t0 = performance.now();
    for (let i = 0; i < moves; i++)
      canvas.dispatchEvent(new PointerEvent('pointermove', at(i)));
    const ms = performance.now() - t0;
    const draws = window.lumarel.state().redraws - r0;
    canvas.dispatchEvent(new PointerEvent('pointerup', { ...at(moves), buttons: 0, button: 0 }));
    return { ms, draws };
  }, DRAG_MOVES);
  const threads = await page.evaluate(() => window.lumarel.threads);
  if (page.problems.length)
    throw new Error(page.problems.join('\n'));
  await page.close();
  return { fps: (1000 * DRAG_MOVES) / result.ms, perMove: result.draws / DRAG_MOVES, threads };
}

const servers = await startServers();
const browser = await launchBrowser();
const rows = [], drags = [];
try {
  const single = await webFPS(browser, servers.plain, '');
  rows.push({ name: '`lumarel.wasm`, page not isolated', threads: 1, web: single,
    native: nativeFPS(1), sse2: nativeFPS(1, 'sse2') });
  for (const threads of THREADS) {
    const web = await webFPS(browser, servers.isolated, `&threads=${threads}`);
    if (!web.threaded)
      throw new Error('the isolated page did not load the threaded build');
    rows.push({ name: '`lumarel-mt.wasm`, isolated', threads, web, native: nativeFPS(threads),
      sse2: nativeFPS(threads, 'sse2') });
  }
  drags.push({ name: '`lumarel.wasm`, page not isolated', ...(await dragFPS(browser, servers.plain, '')) });
  for (const threads of [1, 4])
    drags.push({ name: '`lumarel-mt.wasm`, isolated', ...(await dragFPS(browser, servers.isolated, `&threads=${threads}`)) });
} finally {
  await browser.close();
  await servers.close();
}

const lines = [
  `${SIZE} x ${SIZE}, full (uvst) filter, the dragon sample (app.lif), median of ${FRAMES} frames`,
  `CPU: ${cpuName()}, ${navigatorCores()} cores`,
  '',
  `| build | threads | web frames/s (draw) | web frames/s (shown) | native frames/s (${nativeLevel()}) | ` +
    'web / native | native frames/s (sse2) | web / native sse2 |',
  '|---|---|---|---|---|---|---|---|',
];
for (const r of rows) {
  lines.push(`| ${r.name} | ${r.threads} | ${r.web.draw.toFixed(1)} | ${r.web.shown.toFixed(1)} | ` +
    `${r.native.toFixed(1)} | ${(r.web.draw / r.native).toFixed(2)} | ${r.sse2.toFixed(1)} | ` +
    `${(r.web.draw / r.sse2).toFixed(2)} |`);
}
lines.push('', `Drag at Pixel Zoom 1, ${SIZE} x ${SIZE}, uv filter, ${DRAG_MOVES} pointer moves`, '',
  '| build | threads | frames/s | draws per move |', '|---|---|---|---|');
for (const d of drags)
  lines.push(`| ${d.name} | ${d.threads} | ${d.fps.toFixed(1)} | ${d.perMove.toFixed(2)} |`);
const text = lines.join('\n') + '\n';
process.stdout.write(text);
fs.writeFileSync(path.join(site, 'bench.txt'), text);
