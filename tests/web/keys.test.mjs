// Keys in the web viewer beyond the desktop's: a box on screen (the message box, the
// help) owns Escape and Enter; the menus by keyboard, the view getting the keys back;
// the help on a first visit, remembered, and from "Ajuda", ? and F1; full screen from F
// and its button.
import assert from 'node:assert/strict';
import path from 'node:path';
import { describe, test } from 'node:test';

import { canvasDigest, fixtures, newPage, openViewer, settle } from './support.mjs';
import {
  browser, clickMenu, closePage, expectFrameMatchesRender, servers, state, viewerPage,
} from './harness.mjs';

const shown = (page, id) => page.$eval(`#${id}`, (e) => !e.hidden);
const focused = (page) => page.evaluate(() => document.activeElement?.id || document.activeElement?.textContent);

describe('boxes own their keys', () => {
  for (const key of ['Escape', 'Enter']) {
    test(`${key} on the message box dismisses it and nothing else`, async () => {
      const page = await viewerPage();
      const before = await canvasDigest(page);
      await (await page.$('#picker')).uploadFile(path.join(fixtures, 'truncated.lif'));
      await settle(page);
      assert.equal(await shown(page, 'error'), true);
      const s0 = await state(page);
      await page.keyboard.press(key);
      await settle(page);
      const s1 = await state(page);
      assert.equal(await shown(page, 'error'), false, 'the box is gone');
      assert.deepEqual(s1, s0, 'the viewer saw nothing: the same field, camera and redraws');
      assert.equal(await canvasDigest(page), before);
      // The next Escape is the viewer's again: it closes the field.
      await page.keyboard.press('Escape');
      await settle(page);
      assert.equal((await state(page)).light_field, '');
      assert.match(await page.$eval('#status', (e) => e.textContent), /^Nenhum campo de luz aberto · No light field is open/);
      await closePage(page, /truncated\.lif|damaged/);
    });
  }
});

describe('the menus by keyboard', () => {
  test('F10, the arrows and Enter run an item; Escape closes; the view has the keys after', async () => {
    const page = await viewerPage();
    await page.keyboard.press('F10');
    assert.equal(await focused(page), 'Ficheiro');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    assert.equal(await focused(page), 'Planos');
    await page.keyboard.press('ArrowDown'); // opens "Planos" on its first item
    assert.equal(await focused(page), 'Ponto');
    await page.keyboard.press('ArrowUp'); // wraps to the last
    assert.equal(await focused(page), 'Ver Plano');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    assert.equal(await focused(page), 'Plano ST');
    await page.keyboard.press('ArrowRight'); // the next menu, on its first item
    assert.equal(await focused(page), 'Auto-Refina Zoom');
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    assert.equal(await focused(page), 'Plano ST');
    await page.keyboard.press('Enter');
    await settle(page);
    assert.equal((await state(page)).lerp_mode, 3);
    assert.equal(await focused(page), 'view');
    assert.equal(await page.$$eval('.popup:not([hidden])', (p) => p.length), 0);
    await expectFrameMatchesRender(page);
    // Escape in an open menu closes the menu only; then the view takes the arrows.
    await page.keyboard.press('F10');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Escape');
    await settle(page);
    assert.equal((await state(page)).light_field, 'app.lif');
    assert.equal(await focused(page), 'view');
    await page.keyboard.press('ArrowUp');
    await settle(page);
    assert.equal((await state(page)).field_of_view[0], 30 * 1.1);
    await closePage(page);
  });
});

describe('help and full screen', () => {
  test('the help shows on a first visit only, and again from "Ajuda" > "Controlos", ? and F1', async () => {
    const context = await browser.createBrowserContext();
    try {
      const page = await newPage(context, { firstVisit: true });
      await openViewer(page, servers.isolated, '?size=512x512');
      assert.equal(await shown(page, 'help'), true, 'first visit');
      assert.match(await page.$eval('#help', (e) => e.textContent), /Ctrl \+ clique[^]*Um dedo · One finger[^]*Espaço · Space/);
      await page.keyboard.press('Escape');
      assert.equal(await shown(page, 'help'), false);
      assert.equal((await state(page)).light_field, 'app.lif', 'Escape closed the help only');
      await page.reload({ waitUntil: 'load' });
      await page.waitForFunction(() => window.lumarel?.started);
      assert.equal(await shown(page, 'help'), false, 'remembered');
      for (const open of [() => page.keyboard.type('?'), () => page.keyboard.press('F1'),
        () => clickMenu(page, 'Ajuda', 'Controlos')]) {
        await open();
        assert.equal(await shown(page, 'help'), true);
        await page.keyboard.press('Enter');
        assert.equal(await shown(page, 'help'), false);
      }
      assert.equal((await state(page)).light_field, 'app.lif');
      await closePage(page);
    } finally {
      await context.close();
    }
  });

  test('F, the button and "Ecrã inteiro" toggle full screen', async () => {
    const page = await viewerPage();
    const full = () => page.evaluate(() => document.fullscreenElement !== null);
    await page.keyboard.press('KeyF');
    await page.waitForFunction(() => document.fullscreenElement !== null);
    await page.keyboard.press('KeyF');
    await page.waitForFunction(() => document.fullscreenElement === null);
    await page.click('#fullscreen');
    await page.waitForFunction(() => document.fullscreenElement !== null);
    assert.equal(await full(), true);
    await page.click('#fullscreen');
    await page.waitForFunction(() => document.fullscreenElement === null);
    await clickMenu(page, 'Vista', 'Ecrã inteiro'); // the viewer's item, the page's action
    await page.waitForFunction(() => document.fullscreenElement !== null);
    await page.keyboard.press('KeyF');
    await page.waitForFunction(() => document.fullscreenElement === null);
    assert.equal((await state(page)).light_field, 'app.lif');
    await closePage(page);
  });
});
