// Frames per second of the web viewer at 768 x 768 with the full filter in headless
// Chromium, beside lumarel-render --bench on the same machine in the same run (make
// web-bench), natively at the kernels' best level for the CPU and at SSE2. Each figure is the median time of FRAMES frames after one warm-up; the web
// figures time the draw batches alone, as lumarel-render does, and once more with each
// frame shown in the canvas. Writes the table to standard output and build-web/bench.txt.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import {
  binDir, cpuName, launchBrowser, missingPrerequisite, newPage, openViewer, samples, site,
  startServers,
} from './support.mjs';

const FRAMES = Number(process.env.FRAMES ?? 60);
const SIZE = 768;
const THREADS = [1, 2, 4];
const field = path.join(samples, 'app.lif');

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

const servers = await startServers();
const browser = await launchBrowser();
const rows = [];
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
const text = lines.join('\n') + '\n';
process.stdout.write(text);
fs.writeFileSync(path.join(site, 'bench.txt'), text);
