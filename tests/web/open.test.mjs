// The web viewer opens light fields: the dragon at start as lumarel-render draws it,
// the rendering area's size, files from the picker, drops and ?lif=URL (plain, gzip,
// damaged, refused), the progress of a slow download.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import zlib from 'node:zlib';
import { describe, test } from 'node:test';

import {
  binDir, canvasDigest, comparePNGs, fixtures, litFraction, newPage, openViewer, renderPNG, samplePath, scratchFile,
  settle,
} from './support.mjs';
import {
  AREA, browser, checkedItems, clickMenu, closePage, drag, expectFrameMatchesRender, pressCtrl,
  servers, state, viewerPage,
} from './harness.mjs';

describe('the page opens a sample', () => {
  test('the dragon fills the canvas as lumarel-render draws it, byte for byte', async () => {
    const page = await viewerPage();
    const s = await state(page);
    assert.equal(s.light_field, 'app.lif');
    assert.deepEqual([s.win_width, s.win_height, s.frame_width, s.frame_height], [768, 768, 384, 384]);
    await expectFrameMatchesRender(page);
    assert.ok(await litFraction(page) > 0.2, 'the dragon covers the canvas');
    assert.deepEqual(await checkedItems(page), [2, 6, 10]); // Plano UV, Pixel Zoom 2, Auto-Refina UVST
    const css = await page.$eval('#view', (c) => [c.style.width, c.style.height, getComputedStyle(c).imageRendering]);
    assert.deepEqual(css, ['768px', '768px', 'pixelated'], 'the frame stretched over the area, unsmoothed');
    await closePage(page);
  });

  test('without a fixed size the area is the largest square that fits, and follows resizes', async () => {
    const page = await newPage(browser);
    await page.setViewport({ width: 700, height: 653 });
    await openViewer(page, servers.isolated);
    const fits = () => page.$eval('#area', (e) => Math.min(e.clientWidth, e.clientHeight, 1024));
    let s = await state(page);
    assert.deepEqual([s.win_width, s.win_height], [await fits(), await fits()]);
    await page.setViewport({ width: 500, height: 900 });
    await page.waitForFunction(() => window.lumarel.state().win_width === 500);
    await settle(page);
    s = await state(page);
    assert.deepEqual([s.win_width, s.win_height, s.frame_width], [500, 500, 250]);
    await expectFrameMatchesRender(page);
    await closePage(page);
  });
});

describe('opening files', () => {
  // Drops files ([name, bytes] pairs) on the canvas, as a desktop drag-and-drop does.
  async function dropFiles(page, files) {
    await page.evaluate(async (list) => {
      const transfer = new DataTransfer();
      for (const [fileName, data] of list)
        transfer.items.add(new File([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))], fileName));
      const canvas = document.getElementById('view');
      for (const type of ['dragenter', 'dragover', 'drop'])
        canvas.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, files.map(([name, bytes]) => [name, Buffer.from(bytes).toString('base64')]));
    await settle(page);
  }
  const dropFile = (page, name, bytes) => dropFiles(page, [[name, bytes]]);

  const errorText = (page) => page.$eval('#error', (e) => (e.hidden ? null : e.textContent));
  const sample = (name) => fs.readFileSync(samplePath(name));

  test('a damaged file shows the library\'s message and the light field on screen stays', async () => {
    const page = await viewerPage();
    const before = await canvasDigest(page);
    const picker = await page.$('#picker');
    await picker.uploadFile(path.join(fixtures, 'truncated.lif'));
    await settle(page);
    const text = await errorText(page);
    assert.ok(text, 'an error is shown');
    // The in-memory folder the viewer would name means nothing here: where it came from.
    assert.match(text, /Não foi possível abrir "truncated\.lif"\.\nOrigem: um ficheiro deste computador\nMotivo: o ficheiro está danificado: slab 0 channel \(offset 0, 768 bytes\) extends past the end of the file \(300 bytes of data\)\.\nO campo de luz no ecrã mantém-se\./);
    assert.match(text, /Cannot read truncated\.lif: the file is damaged: slab 0 channel/);
    assert.doesNotMatch(text, /Pasta|in \//);
    assert.equal((await state(page)).light_field, 'app.lif');
    assert.equal(await canvasDigest(page), before, 'the previous frame stays');
    await drag(page, ['left'], 50, 0);
    await expectFrameMatchesRender(page); // and the previous field is still drawn
    await closePage(page);
  });

  test('a raw light field draws as lumarel-render draws it with every filter', async () => {
    const file = scratchFile('raw.lif');
    execFileSync(path.join(binDir, 'lumarel-make'), ['scene', 'test', file, '--samples', '8x8x96x96', '-q']);
    const page = await viewerPage();
    await (await page.$('#picker')).uploadFile(file);
    await settle(page);
    assert.equal((await state(page)).light_field, 'raw.lif');
    await expectFrameMatchesRender(page, file);
    await clickMenu(page, 'Refinamento', 'Nunca Auto-Refina');
    await drag(page, ['left'], 60, 20);
    // uv, then uv and st, st, none.
    for (const [item, lerp] of [[null, 1], ['Plano ST', 3], ['Plano UV', 2], ['Ponto', 0]]) {
      if (item)
        await clickMenu(page, 'Planos', item);
      assert.equal((await state(page)).lerp_mode, lerp);
      await expectFrameMatchesRender(page, file);
    }
    await closePage(page);
  });

  test('"Abrir…" and Ctrl+O open the chosen file, the camera back at the start', async () => {
    const page = await viewerPage();
    for (const how of ['menu', 'key']) {
      await drag(page, ['left'], 80, 10);
      const open = how === 'menu' ? clickMenu(page, 'Ficheiro', 'Abrir…') : pressCtrl(page, 'KeyO');
      const [chooser] = await Promise.all([page.waitForFileChooser(), open]);
      await chooser.accept([samplePath(how === 'menu' ? 'app2.lif' : 'app3.lif')]);
      await settle(page);
      const s = await state(page);
      assert.deepEqual([s.light_field, s.observer, s.center], [how === 'menu' ? 'app2.lif' : 'app3.lif',
        [0, 0, 2.1], [0, 0, 0]]);
      assert.match(await page.$eval('#status', (e) => e.textContent), /^app[23]\.lif · /);
      await expectFrameMatchesRender(page);
    }
    await closePage(page);
  });

  test('a drop opens only a light field, and only the first of several files', async () => {
    const page = await viewerPage();
    const before = await canvasDigest(page);
    await dropFiles(page, [['notes.txt', Buffer.from('hello')]]);
    assert.match(await errorText(page), /Não foi possível abrir "notes\.txt"\.[^]*só se abrem campos de luz/);
    assert.equal(await canvasDigest(page), before);
    const stderr = [];
    page.on('console', (m) => stderr.push(m.text()));
    await dropFiles(page, [['body.lif', sample('app2.lif')], ['other.lif', Buffer.from('LIF1.0')]]);
    assert.equal(await errorText(page), null);
    assert.equal((await state(page)).light_field, 'body.lif');
    assert.ok(stderr.some((line) => /Ignoring extra file other\.lif/.test(line)), stderr.join('\n'));
    await closePage(page);
  });

  test('"Guardar Vista…" downloads the view as lumarel-render draws it', async () => {
    const page = await viewerPage();
    await drag(page, ['left'], -60, 20);
    const folder = path.dirname(scratchFile('downloads/x'));
    fs.mkdirSync(folder, { recursive: true });
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: folder });
    await pressCtrl(page, 'KeyS');
    const saved = path.join(folder, 'app-view.png');
    for (let i = 0; i < 400 && !fs.existsSync(saved); i++)
      await new Promise((resolve) => setTimeout(resolve, 50));
    assert.ok(fs.existsSync(saved), `no download in ${folder}: ${fs.readdirSync(folder)}`);
    // The screen's view at one frame pixel per window pixel, with the refined filter.
    const s = await state(page);
    const reference = renderPNG(samplePath('app.lif'), [
      '--eye', s.observer.join(','), '--center', s.center.join(','), '--fov', String(s.field_of_view[0]),
      '--size', `${s.win_width}x${s.win_height}`, '--filter', 'uvst']);
    assert.equal(await comparePNGs(page, saved, reference), null);
    await closePage(page);
  });

  test('a gzip file dropped on the page opens as lumarel-render reads it', async () => {
    const page = await viewerPage();
    const gz = zlib.gzipSync(sample('app2.lif'), { level: 1 });
    const file = scratchFile('body.lif.gz');
    fs.writeFileSync(file, gz);
    await dropFile(page, 'body.lif.gz', gz);
    assert.equal(await errorText(page), null);
    assert.equal((await state(page)).light_field, 'body.lif.gz');
    await expectFrameMatchesRender(page, file);
    await closePage(page);
  });

  test('a Zstandard file dropped on the page opens as lumarel-render reads it', async () => {
    const page = await viewerPage();
    await dropFile(page, 'body.lif.zst', sample('app2.lif.zst'));
    assert.equal(await errorText(page), null);
    assert.equal((await state(page)).light_field, 'body.lif.zst');
    await expectFrameMatchesRender(page, samplePath('app2.lif.zst'));
    await closePage(page);
  });

  const zstdCases = [
    { name: 'cut', bytes: () => sample('app2.lif.zst').subarray(0, 5000) },
    { name: 'not a frame after its magic',
      bytes: () => Buffer.concat([Buffer.from([0x28, 0xb5, 0x2f, 0xfd, 0xff]), Buffer.alloc(100, 7)]) },
  ];
  for (const row of zstdCases) {
    test(`a damaged Zstandard file (${row.name}) is refused before the library sees it`, async () => {
      const page = await viewerPage();
      const before = await canvasDigest(page);
      await dropFile(page, 'bad.lif.zst', row.bytes());
      const text = await errorText(page);
      assert.match(text, /Não foi possível abrir "bad\.lif\.zst"\.\nMotivo: os dados comprimidos estão danificados/);
      assert.match(text, /Cannot read bad\.lif\.zst: the compressed data is damaged/);
      assert.equal((await state(page)).light_field, 'app.lif');
      assert.equal(await canvasDigest(page), before);
      await closePage(page);
    });
  }

  test('a damaged gzip file is refused before the library sees it', async () => {
    const page = await viewerPage();
    const before = await canvasDigest(page);
    await dropFile(page, 'cut.lif.gz', zlib.gzipSync(sample('app2.lif')).subarray(0, 5000));
    const text = await errorText(page);
    assert.match(text, /Não foi possível abrir "cut\.lif\.gz"\.\nMotivo: os dados comprimidos estão danificados/);
    assert.match(text, /Cannot read cut\.lif\.gz: the compressed data is damaged/);
    assert.equal((await state(page)).light_field, 'app.lif');
    assert.equal(await canvasDigest(page), before);
    await closePage(page);
  });

  test('?lif= opens another site\'s light field when that site allows it (CORS)', async () => {
    const other = http.createServer((request, response) => {
      response.writeHead(200, { 'Access-Control-Allow-Origin': '*', 'Content-Type': 'application/octet-stream' });
      response.end(sample('app2.lif'));
    });
    await new Promise((resolve) => other.listen(0, '127.0.0.1', resolve));
    try {
      const url = `http://127.0.0.1:${other.address().port}/fields/body.lif`;
      const page = await viewerPage(AREA + '&lif=' + encodeURIComponent(url));
      assert.equal(await errorText(page), null);
      const s = await state(page);
      assert.equal(s.light_field, 'body.lif');
      assert.match(await page.$eval('#status', (e) => e.textContent), /^body\.lif · /);
      await expectFrameMatchesRender(page, samplePath('app2.lif'));
      await closePage(page);
    } finally {
      await new Promise((resolve) => other.close(resolve));
    }
  });

  test('a picture dropped with a light field: the light field opens and a note names the picture', async () => {
    const page = await viewerPage();
    await dropFiles(page, [['photo.png', Buffer.from('not a light field')], ['body.lif', sample('app2.lif')]]);
    assert.equal(await errorText(page), null);
    assert.equal((await state(page)).light_field, 'body.lif');
    const notes = await page.$eval('#notes', (e) => (e.hidden ? null : e.textContent));
    assert.match(notes, /Abre-se body\.lif; ficam de fora: photo\.png[^]*Opening body\.lif; left out: photo\.png/);
    await expectFrameMatchesRender(page, samplePath('app2.lif'));
    await closePage(page);
  });

  test('?lif= opens a light field of the same site', async () => {
    // A sample's address opens the sample, under its name; another file of the site by
    // its own.
    let page = await viewerPage(AREA + '&lif=samples/app3.lif.zst');
    assert.equal((await state(page)).light_field, 'app3.lif');
    assert.match(await page.$eval('#status', (e) => e.textContent), /^app3\.lif · /, 'the status line names it');
    await expectFrameMatchesRender(page);
    await closePage(page);
    page = await viewerPage(AREA + '&lif=samples/../samples/app2.lif.zst');
    assert.equal((await state(page)).light_field, 'app2.lif.zst');
    assert.match(await page.$eval('#status', (e) => e.textContent), /^app2\.lif\.zst · /);
    await expectFrameMatchesRender(page, samplePath('app2.lif.zst'));
    await closePage(page);
  });

  const refusals = [
    { name: 'another site that does not allow it', lif: () => `${servers.plain}samples/app.lif.zst`,
      message: /Endereço: http:\/\/127\.0\.0\.1:\d+\/samples\/app\.lif\.zst\nMotivo: http:\/\/127\.0\.0\.1:\d+ não deixa esta página lê-lo \(o sítio não o permite por CORS\), ou não responde\.\nNão há nenhum campo de luz aberto\.[^]*Cannot read app\.lif\.zst \(http:[^)]*\): http:\/\/127\.0\.0\.1:\d+ does not let this page read it/,
      console: /CORS|ERR_FAILED|samples\/app\.lif\.zst/ },
    { name: 'a missing file', lif: () => 'samples/none.lif',
      message: /Endereço: samples\/none\.lif\nMotivo: não foi possível obtê-lo: .*404 Not Found[^]*Cannot read none\.lif \(samples\/none\.lif\): cannot fetch it: .*404 Not Found/,
      console: /404 \(Not Found\)/ },
    { name: 'an address that is not http or https', lif: () => 'data:text/plain,LIF1.0',
      message: /Motivo: só se abrem endereços http e https, não data:\.[^]*only http and https addresses open, not data:/ },
    { name: 'a name that is not valid percent-encoding, in both languages', lif: () => 'samples/bad%E0%A4%A.lif',
      message: /Não foi possível abrir "bad%E0%A4%A\.lif"\.\nEndereço: samples\/bad%E0%A4%A\.lif\nMotivo: não foi possível obtê-lo: [^]*404 Not Found[^]*Cannot read bad%E0%A4%A\.lif/,
      console: /404 \(Not Found\)/ },
    { name: 'a malformed address, in both languages', lif: () => 'http://[nonsense/x.lif',
      message: /Não foi possível abrir "http:\/\/\[nonsense\/x\.lif"\.\nMotivo: não é um endereço\.[^]*this is not an address/ },
  ];
  for (const row of refusals) {
    test(`?lif= refuses ${row.name}`, async () => {
      const page = await viewerPage(AREA + '&lif=' + encodeURIComponent(row.lif()));
      assert.match(await errorText(page), row.message);
      assert.equal((await state(page)).light_field, '');
      assert.equal(await page.$eval('#empty', (e) => e.hidden), false);
      await closePage(page, row.console);
    });
  }

  test('a slow download shows its progress', async () => {
    const page = await viewerPage();
    await page.setCacheEnabled(false); // the samples are kept for good once fetched
    const cdp = await page.createCDPSession();
    await cdp.send('Network.emulateNetworkConditions',
      { offline: false, latency: 0, downloadThroughput: 1e6, uploadThroughput: 1e6 });
    const opened = clickMenu(page, 'Ficheiro', 'Abrir Leão (4x2 Planos)');
    await page.waitForSelector('#progress:not([hidden])', { timeout: 10000 });
    const [label, value] = await page.$eval('#progress', (e) => [e.querySelector('#progress-label').textContent, e.querySelector('progress').value]);
    const total = (fs.statSync(samplePath('app3.lif.zst')).size / 1e6).toFixed(1).replace('.', '\\.');
    assert.match(label, new RegExp(`^A obter app3\\.lif\\.zst: [\\d.]+ MB de ${total} MBFetching app3\\.lif\\.zst: [\\d.]+ MB of ${total} MB$`));
    assert.ok(value > 0 && value < 1, `progress ${value}`);
    await opened;
    await page.waitForFunction(() => window.lumarel.state().light_field === 'app3.lif');
    await settle(page);
    assert.equal(await page.$eval('#progress', (e) => e.hidden), true);
    await closePage(page);
  });
});
