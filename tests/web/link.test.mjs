// Links and embedding: the view in the page's address (kept up to date, replaced, not
// pushed), "Copiar ligação", a link opened in a fresh page drawing the same frame byte for
// byte, link settings and sizes that cannot be taken refused with a note, and ?embed=1
// in another site's page answering its messages.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { binDir, canvasDigest, newPage, openViewer, scratchFile, settle } from './support.mjs';
import {
  AREA, START, browser, clickMenu, closePage, drag, expectFrameMatchesRender, menuButton, near, servers, state,
  viewerPage,
} from './harness.mjs';

// Another site: it lets any page read its files (CORS), a light field with depth, and
// has a page that embeds the viewer.
let other, depthField;
before(async () => {
  depthField = scratchFile('depth-link.lif');
  execFileSync(path.join(binDir, 'lumarel-make'), ['scene', 'test', depthField, '--samples', '8x8x64x64', '-q', '--depth']);
  other = http.createServer((request, response) => {
    if (request.url.endsWith('.html')) {
      response.writeHead(200, { 'Content-Type': 'text/html' });
      response.end('<!doctype html><link rel="icon" href="data:,"><body></body>');
      return;
    }
    response.writeHead(200, { 'Access-Control-Allow-Origin': '*', 'Content-Type': 'application/octet-stream' });
    response.end(fs.readFileSync(depthField));
  });
  await new Promise((resolve) => other.listen(0, '127.0.0.1', resolve));
});
after(() => new Promise((resolve) => other?.close(resolve)));

const notes = (page) => page.$eval('#notes', (e) => (e.hidden ? '' : e.textContent));
const camera = (s) => ({ ...s, redraws: 0 });

// "Copiar ligação": the link the note shows.
async function copiedLink(page) {
  await clickMenu(page, 'Ficheiro', 'Copiar ligação');
  return page.$eval('#notes input.link', (e) => e.value);
}

describe('links', () => {
  // Each row changes the view in a page, copies its link and opens it in a fresh page.
  const rows = [
    { name: 'a drag, "Plano ST", "Ver Plano" and Pixel Zoom 1 on the dragon', query: AREA,
      steps: async (page) => {
        await drag(page, ['left'], 70, -25);
        await drag(page, ['right'], -20, 10);
        await clickMenu(page, 'Planos', 'Plano ST');
        await clickMenu(page, 'Planos', 'Ver Plano');
        await clickMenu(page, 'Zoom', 'Pixel Zoom 1');
        await clickMenu(page, 'Refinamento', 'Nunca Auto-Refina');
      },
      link: /[?&]eye=[-0-9.e]+,[-0-9.e]+,[-0-9.e]+&center=[^&]+&filter=uvst&zoom=1&refine=off&plane=1/ },
    { name: 'focus and aperture from the sliders, on the body', query: AREA,
      steps: async (page) => {
        await clickMenu(page, 'Ficheiro', 'Abrir Corpo Humano');
        await drag(page, ['left'], -50, 0);
        await (await menuButton(page, 'Foco')).click(); // open: the sliders show the viewer's state
        await page.$eval('#focus-slider', (e) => { e.value = '160'; e.dispatchEvent(new Event('input')); });
        await page.$eval('#aperture-slider', (e) => { e.value = '2'; e.dispatchEvent(new Event('input')); });
        await page.keyboard.press('Escape');
        await settle(page);
        const s = await state(page);
        assert.ok(s.focus_distance[0] > 0 && s.aperture[0] === 2, `sliders: ${s.focus_distance} ${s.aperture}`);
      },
      link: /lif=samples\/app2\.lif\.zst&eye=[^&]+&focus=[0-9.]+&aperture=2/ },
    { name: 'depth on another site\'s field', query: () => `${AREA}&lif=${encodeURIComponent(fieldURL())}`,
      steps: async (page) => {
        await drag(page, ['left'], 30, 10);
        await page.keyboard.press('KeyD');
        await settle(page);
        assert.equal((await state(page)).depth_correct, 1);
      },
      link: /lif=http[^&]+depth-link\.lif&eye=[^&]+&depth=1/, field: () => depthField },
  ];
  const fieldURL = () => `http://127.0.0.1:${other.address().port}/fields/depth-link.lif`;
  for (const row of rows) {
    test(`${row.name}: the link draws the same frame in a fresh page`, async () => {
      const query = typeof row.query === 'function' ? row.query() : row.query;
      const first = await viewerPage(query);
      const length = await first.evaluate(() => history.length);
      await row.steps(first);
      const link = await copiedLink(first);
      assert.match(link, row.link);
      assert.match(await notes(first), /Ligação copiada|A ligação/);
      // The address follows the view, replaced rather than pushed.
      await first.waitForFunction((want) => location.href === want, { timeout: 3000 }, link);
      assert.equal(await first.evaluate(() => history.length), length);
      const fresh = await newPage(browser);
      await openViewer(fresh, link);
      assert.equal(await notes(fresh), '', 'every setting taken');
      assert.deepEqual(camera(await state(fresh)), camera(await state(first)));
      assert.equal(await canvasDigest(fresh), await canvasDigest(first));
      await expectFrameMatchesRender(fresh, row.field?.());
      await closePage(first);
      await closePage(fresh);
    });
  }

  test('the address is replaced at most every 300 ms while the view moves', async () => {
    const page = await viewerPage();
    await page.evaluate(() => {
      window.replaced = 0;
      window.pushed = 0;
      const replace = history.replaceState.bind(history), push = history.pushState.bind(history);
      history.replaceState = (...a) => { window.replaced++; return replace(...a); };
      history.pushState = (...a) => { window.pushed++; return push(...a); };
    });
    // Forty steps of a drag, each given its own task, timed in the page.
    const elapsed = await page.evaluate(async () => {
      const t0 = performance.now();
      window.lumarel.sendAt(0x0201, 0, 300, 300);
      for (let i = 1; i <= 40; i++) {
        window.lumarel.sendAt(0x0200, 0, 300 + 3 * i, 300);
        await new Promise((resolve) => setTimeout(resolve, 10));
      }
      window.lumarel.sendAt(0x0202, 0, 420, 300);
      return performance.now() - t0;
    });
    await page.waitForFunction(() => /eye=/.test(location.search), { timeout: 3000 });
    await new Promise((resolve) => setTimeout(resolve, 400));
    const [replaced, pushed] = await page.evaluate(() => [window.replaced, window.pushed]);
    assert.equal(pushed, 0);
    assert.ok(replaced >= 1 && replaced <= Math.ceil(elapsed / 300) + 2, `${replaced} replacements in ${elapsed} ms`);
    const s = await state(page);
    const eye = new URL(await page.evaluate(() => location.href)).searchParams.get('eye').split(',').map(Number);
    assert.deepEqual(eye, s.observer, 'the address holds the last view exactly');
    await closePage(page);
  });

  const refusals = [
    { name: 'a camera on its centre, a field of view past 180, an unknown filter and zoom 0',
      query: '&eye=0,0,0&fov=500&filter=cubic&zoom=0', refused: 'eye, fov, filter, zoom' },
    { name: 'numbers that are not numbers, two refinements that exclude each other, a flag that is not one',
      query: '&center=1,x,2&aperture=-1&depthmap=yes&refine=uv,uvst', refused: 'center, aperture, refine, depthmap' },
  ];
  for (const row of refusals) {
    test(`link settings refused with a note: ${row.name}`, async () => {
      const page = await viewerPage(AREA + row.query);
      const text = await notes(page);
      assert.match(text, new RegExp(`recusados \\(mantêm-se como estavam\\): ${row.refused}[^]*refused \\(left as they were\\): ${row.refused}`));
      const s = await state(page);
      assert.ok(near(s.observer, START.observer) && near(s.center, START.center));
      assert.deepEqual([s.field_of_view[0], s.lerp_mode, s.pixel_zoom, s.aperture[0], s.depth_view, s.refine_mode],
        [30, 1, 2, 0, 0, 1]);
      await expectFrameMatchesRender(page);
      await closePage(page);
    });
  }

  const sizes = [
    { size: '99999x0', area: null, note: /size=99999x0 recusado[^]*size=99999x0 refused/ },
    { size: 'big', area: null, note: /size=big recusado/ },
    { size: '2000x300', area: [1024, 300], note: /reduzido a 1024x300[^]*reduced to 1024x300/ },
    // Not a multiple of the pixel zoom: the 250 x 166 frame stretched over 501 x 333.
    { size: '501x333', area: [501, 333], note: null },
  ];
  for (const row of sizes) {
    test(`?size=${row.size}`, async () => {
      const page = await viewerPage(`?size=${row.size}`);
      const s = await state(page);
      if (row.area)
        assert.deepEqual([s.win_width, s.win_height], row.area);
      else
        assert.equal(s.win_width, s.win_height, 'the square that fits');
      const text = await notes(page);
      if (row.note)
        assert.match(text, row.note);
      else
        assert.equal(text, '');
      await expectFrameMatchesRender(page);
      await closePage(page);
    });
  }
});

describe('embedding', () => {
  test('?embed=1 in another site\'s page: the view alone, its messages answered', async () => {
    // The embedding page, on the other site.
    const host = await newPage(browser);
    await host.goto(`http://127.0.0.1:${other.address().port}/embedding-page.html`);
    const src = `${servers.isolated}?embed=1&size=384x384`;
    const ready = await host.evaluate((url) => new Promise((resolve) => {
      window.answers = [];
      window.addEventListener('message', (event) => {
        window.answers.push(event.data);
        if (event.data?.lumarel === 'ready')
          resolve(event.data);
      });
      document.body.innerHTML = `<iframe id="v" src="${url}" width="400" height="400"></iframe>`;
    }), src);
    assert.equal(ready.view.filter, 'uv');
    const frame = host.frames().find((f) => f.url().startsWith(servers.isolated));
    assert.deepEqual(await frame.evaluate(() => ['menubar', 'status', 'view-buttons'].map((id) =>
      getComputedStyle(document.getElementById(id)).display)), ['none', 'none', 'none']);
    const ask = (message) => host.evaluate((m) => new Promise((resolve) => {
      const id = Math.random();
      window.addEventListener('message', function listen(event) {
        if (event.data?.id === id) {
          window.removeEventListener('message', listen);
          resolve(event.data);
        }
      });
      document.getElementById('v').contentWindow.postMessage({ ...m, id }, '*');
    }), message);

    let answer = await ask({ lumarel: 'get-view' });
    assert.deepEqual([answer.lumarel, answer.view.eye, answer.view.lif], ['view', START.observer, 'samples/app.lif.zst']);
    answer = await ask({ lumarel: 'set-view', view: { eye: [0.5, 0.2, 2], filter: 'st', fov: 400 } });
    assert.deepEqual([answer.view.eye, answer.view.filter, answer.refused], [[0.5, 0.2, 2], 'st', ['fov']]);
    await settle(frame);
    await expectFrameMatchesRender(frame);
    answer = await ask({ lumarel: 'open', url: 'samples/app3.lif.zst' });
    assert.deepEqual([answer.lumarel, answer.ok, answer.view.lif], ['opened', true, 'samples/app3.lif.zst']);
    assert.equal((await state(frame)).light_field, 'app3.lif');

    // Gestures still reach the view.
    const box = await (await host.$('#v')).boundingBox();
    await host.mouse.move(box.x + 200, box.y + 200);
    await host.mouse.down();
    await host.mouse.move(box.x + 260, box.y + 200, { steps: 3 });
    await host.mouse.up();
    await settle(frame);
    assert.ok((await state(frame)).observer[0] < 0, 'the drag orbited');
    assert.ok(await host.evaluate(() => window.answers.some((a) => a.lumarel === 'view-changed')));
    await expectFrameMatchesRender(frame);
    await closePage(host);
  });
});
