// What loading the page costs beside its bytes (delivery.test.mjs): each file fetched once
// (the threaded build's worker script and module script once, however many drawing
// threads), and no console warning in normal use.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { newPage, openViewer, settle } from './support.mjs';
import { AREA, browser, clickMenu, closePage, drag, servers } from './harness.mjs';

// The page's requests from now on, as the browser sends them (its cache answers none).
async function recorded(page) {
  const cdp = await page.createCDPSession();
  await cdp.send('Network.enable');
  const requests = [];
  cdp.on('Network.requestWillBeSent', (e) => requests.push(e.request.url));
  return { requests };
}

describe('loading', () => {
  test('a first visit fetches each file once and logs no warning in normal use', async () => {
    const context = await browser.createBrowserContext(); // an empty cache
    try {
      const page = await newPage(context);
      const warnings = [];
      page.on('console', (m) => {
        if (m.type() === 'warn' || m.type() === 'warning' || m.type() === 'error')
          warnings.push(m.text());
      });
      const net = await recorded(page);
      await openViewer(page, servers.isolated, AREA + '&threads=4');
      assert.equal(await page.evaluate(() => window.lumarel.threads), 4);
      await drag(page, ['left'], 60, 10);
      await clickMenu(page, 'Planos', 'Plano ST');
      await settle(page);
      const counts = new Map();
      for (const url of net.requests.filter((u) => u.startsWith('http')))
        counts.set(url, (counts.get(url) ?? 0) + 1);
      const twice = [...counts].filter(([, n]) => n > 1);
      assert.deepEqual(twice, [], 'fetched more than once');
      const names = [...counts.keys()].map((u) => new URL(u).pathname);
      assert.equal(names.filter((n) => /lumarel-mt\.[0-9a-f]{10}\.worker\.js$/.test(n)).length, 1, names.join(' '));
      assert.equal(names.filter((n) => /lumarel-mt\.[0-9a-f]{10}\.js$/.test(n)).length, 1);
      assert.deepEqual(warnings, []);
      await closePage(page);
    } finally {
      await context.close();
    }
  });
});
