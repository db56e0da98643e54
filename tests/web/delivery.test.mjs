// What the site costs to fetch: a first visit (the page, its script, the viewer's build
// and the dragon sample, a .lif.zst the page decompresses) at most 3 MB from any static
// server (Python's), and a reload at most 100 KB from make serve's, whose validators let
// the browser keep what it has.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { describe, test } from 'node:test';

import { site } from './support.mjs';
import { AREA, browser, closePage, servers, state } from './harness.mjs';
import { newPage, openViewer } from './support.mjs';

// Bytes that came over the network for the page from now on (headers and bodies, as
// Chromium counts them), and a stop() that returns them.
async function countBytes(page) {
  const cdp = await page.createCDPSession();
  await cdp.send('Network.enable');
  let bytes = 0;
  cdp.on('Network.loadingFinished', (e) => (bytes += e.encodedDataLength));
  return { stop: async () => ((await cdp.detach()), bytes) };
}

// python3 -m http.server on a free loopback port, serving the site as it is.
function pythonServer() {
  return new Promise((resolve, reject) => {
    const child = spawn('python3', ['-m', 'http.server', '0', '--bind', '127.0.0.1', '--directory', site],
      { stdio: ['ignore', 'pipe', 'pipe'] });
    child.on('error', reject);
    let text = '';
    child.stdout.on('data', (chunk) => {
      text += chunk;
      const m = /port (\d+)/.exec(text);
      if (m)
        resolve({ url: `http://127.0.0.1:${m[1]}/`, close: () => child.kill() });
    });
  });
}

const MB = 1e6;

describe('delivery', () => {
  test('a first visit from python3 -m http.server fetches at most 3 MB and shows the dragon', async () => {
    const python = await pythonServer();
    const context = await browser.createBrowserContext(); // an empty cache
    const page = await newPage(context);
    try {
      const counter = await countBytes(page);
      await openViewer(page, python.url, AREA);
      const s = await state(page);
      assert.equal(s.light_field, 'app.lif');
      assert.equal(s.has_depth, 1);
      const bytes = await counter.stop();
      console.log(`# first visit: ${(bytes / MB).toFixed(2)} MB`);
      assert.ok(bytes <= 3 * MB, `${bytes} bytes`);
      await closePage(page);
    } finally {
      await context.close();
      python.close();
    }
  });

  test('a reload from make serve\'s server fetches at most 100 KB', async () => {
    const context = await browser.createBrowserContext();
    const page = await newPage(context);
    try {
      await openViewer(page, servers.isolated, AREA);
      const counter = await countBytes(page);
      await page.reload({ waitUntil: 'load' });
      await page.waitForFunction(() => window.lumarel?.started, { timeout: 30000 });
      await page.evaluate(() => window.lumarel.idle());
      assert.equal((await state(page)).light_field, 'app.lif');
      const bytes = await counter.stop();
      console.log(`# reload: ${(bytes / 1e3).toFixed(1)} KB`);
      assert.ok(bytes <= 100e3, `${bytes} bytes`);
      await closePage(page);
    } finally {
      await context.close();
    }
  });
});
