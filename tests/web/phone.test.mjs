// The web viewer on a phone: a 390 x 844 viewport at a device pixel ratio of 3 with a
// touch screen (Chromium's emulation). The menu folds into a menu button with every item
// reachable inside the viewport; the canvas holds the rendering area in device pixels;
// one finger orbits, a tap focuses, a long press pans, two fingers pinch (the distance to
// the centre, not the orbit) or pan; device-orientation parallax asks first where the
// browser wants it to.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { newPage, openViewer, settle } from './support.mjs';
import {
  START, browser, closePage, expectFrameMatchesRender, near, servers, state,
} from './harness.mjs';

const PHONE = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };

async function phonePage(query = '', before = null) {
  const page = await newPage(browser);
  if (before)
    await before(page);
  await page.setViewport(PHONE);
  await openViewer(page, servers.isolated, query);
  return page;
}

const frame = (page) => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => resolve())));
const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function canvasBox(page) {
  const box = await (await page.$('#view')).boundingBox();
  return { ...box, cx: box.x + box.width / 2, cy: box.y + box.height / 2 };
}

// Touch points through the DevTools protocol (several fingers at once).
async function touch(page, type, points) {
  const cdp = page.cdp ??= await page.createCDPSession();
  await cdp.send('Input.dispatchTouchEvent', {
    type, touchPoints: points.map(([x, y], id) => ({ x, y, id, radiusX: 1, radiusY: 1, force: 1 })),
  });
}

const toCentre = (s) => s.observer.map((v, i) => v - s.center[i]);
const length = (v) => Math.hypot(...v);
const direction = (v) => v.map((c) => c / length(v));

describe('a phone', () => {
  test('the menu folds into a button, and every item is reachable inside the viewport', async () => {
    const page = await phonePage();
    assert.equal(await page.$eval('#menubar', (e) => e.classList.contains('folded')), true);
    await page.tap('#menu-toggle');
    const titles = await page.$$eval('#menu-items > .menu > button', (b) => b.map((e) => e.textContent));
    assert.deepEqual(titles, ['Ficheiro', 'Zoom', 'Planos', 'Refinamento', 'Foco', 'Vista', 'Ajuda']);
    const outside = [];
    let seen = 0;
    for (const name of titles) {
      const head = await page.evaluateHandle((n) =>
        [...document.querySelectorAll('#menu-items > .menu > button')].find((b) => b.textContent === n), name);
      await head.asElement().tap();
      // Each control of the open menu, then the bar's own commands, scrolled to and measured.
      const boxes = await page.$$eval('#menu-items > .menu.open .popup button, #menu-items > .menu.open .popup input, #menu-items > button', (list) =>
        list.map((e) => {
          e.scrollIntoView({ block: 'nearest' });
          const r = e.getBoundingClientRect();
          return { label: e.textContent || e.id, left: r.left, right: r.right, top: r.top, bottom: r.bottom };
        }));
      seen += boxes.length;
      for (const b of boxes) {
        if (b.left < 0 || b.top < 0 || b.right > PHONE.width || b.bottom > PHONE.height || b.right - b.left < 20)
          outside.push(`${name}: ${JSON.stringify(b)}`);
      }
    }
    assert.deepEqual(outside, []);
    assert.ok(seen > 40, `${seen} controls measured`);
    // An item works from the folded menu, which folds again and gives the view the keys.
    const zoom = await page.evaluateHandle(() =>
      [...document.querySelectorAll('#menu-items > .menu > button')].find((b) => b.textContent === 'Zoom'));
    await zoom.asElement().tap();
    const item = await page.evaluateHandle(() =>
      [...document.querySelectorAll('.menu.open .popup button')].find((b) => b.textContent === 'Pixel Zoom 1'));
    await item.asElement().tap();
    await settle(page);
    assert.equal((await state(page)).pixel_zoom, 1);
    assert.deepEqual(await page.$eval('#menubar', (e) => [e.classList.contains('unfolded'), document.activeElement.id]),
      [false, 'view']);
    await expectFrameMatchesRender(page);
    await closePage(page);
  });

  test('the frame is drawn in device pixels, within 1024, the canvas filling its box', async () => {
    const page = await phonePage();
    const [backing, css] = await page.$eval('#view', (c) => [[c.width, c.height], c.getBoundingClientRect().width]);
    assert.equal(css, PHONE.width);
    assert.deepEqual(backing, [1024, 1024], 'min(1024, 390 x 3) a side');
    const s = await state(page);
    assert.deepEqual([s.win_width, s.frame_width], [1024, 512]);
    await expectFrameMatchesRender(page);
    await closePage(page);
  });

  test('one finger orbits, one draw per move; a tap focuses on the point; a long press pans', async () => {
    const page = await phonePage();
    const box = await canvasBox(page);
    // Orbit.
    await page.touchscreen.touchStart(box.cx, box.cy);
    await page.touchscreen.touchMove(box.cx + 20, box.cy);
    await settle(page);
    const [r0, m0] = [(await state(page)).redraws, (await page.evaluate(() => window.lumarel.counts())).moves];
    for (let i = 1; i <= 5; i++)
      await page.touchscreen.touchMove(box.cx + 20 + 8 * i, box.cy + 2 * i);
    await settle(page);
    const [r1, m1] = [(await state(page)).redraws, (await page.evaluate(() => window.lumarel.counts())).moves];
    assert.ok(m1 - m0 >= 3, `${m1 - m0} moves`);
    assert.equal(r1 - r0, m1 - m0, 'one draw per move');
    await page.touchscreen.touchEnd();
    await settle(page);
    let s = await state(page);
    assert.ok(s.observer[0] < -0.05 && near(s.center, START.center), `orbit: ${s.observer}`);
    assert.equal(s.buttons, 0);
    await expectFrameMatchesRender(page);

    // A tap on the dragon focuses there.
    await page.touchscreen.tap(box.cx, box.cy);
    await settle(page);
    s = await state(page);
    assert.ok(s.focus_distance[0] > 0, `focus ${s.focus_distance}`);
    await expectFrameMatchesRender(page);

    // A long press, then a drag: the right button, a pan.
    const before = s;
    await page.touchscreen.touchStart(box.cx, box.cy);
    await wait(700);
    await page.touchscreen.touchMove(box.cx + 40, box.cy);
    await page.touchscreen.touchMove(box.cx + 60, box.cy);
    await page.touchscreen.touchEnd();
    await settle(page);
    s = await state(page);
    assert.ok(!near(s.center, before.center), 'the centre moved');
    assert.ok(near(toCentre(s), toCentre(before)), 'observer and centre moved together');
    await closePage(page);
  });

  test('two fingers pinch to change the distance to the centre, not the orbit, and drag to pan', async () => {
    const page = await phonePage();
    const { cx, cy } = await canvasBox(page);
    const pinch = async (from, to) => {
      await touch(page, 'touchStart', [[cx - from, cy], [cx + from, cy]]);
      for (let i = 1; i <= 6; i++) {
        const half = from + ((to - from) * i) / 6;
        await touch(page, 'touchMove', [[cx - half, cy], [cx + half, cy]]);
        await frame(page);
      }
      await touch(page, 'touchEnd', []);
      await settle(page);
    };
    const start = await state(page);
    await pinch(40, 120); // spread: nearer
    let s = await state(page);
    assert.deepEqual(s.center, start.center);
    assert.ok(length(toCentre(s)) < 0.6 * length(toCentre(start)), `nearer: ${length(toCentre(s))}`);
    assert.ok(near(direction(toCentre(s)), direction(toCentre(start))), 'the same direction: no orbit');
    assert.equal(s.buttons, 0);
    await expectFrameMatchesRender(page);
    const near1 = length(toCentre(s));
    await pinch(120, 40); // closing: farther
    s = await state(page);
    assert.ok(length(toCentre(s)) > 1.5 * near1, `farther: ${length(toCentre(s))}`);
    assert.ok(near(direction(toCentre(s)), direction(toCentre(start))));

    // Both fingers the same way: a pan, observer and centre together.
    const before = s;
    await touch(page, 'touchStart', [[cx - 40, cy], [cx + 40, cy]]);
    for (let i = 1; i <= 5; i++) {
      await touch(page, 'touchMove', [[cx - 40 + 12 * i, cy], [cx + 40 + 12 * i, cy]]);
      await frame(page);
    }
    await touch(page, 'touchEnd', []);
    await settle(page);
    s = await state(page);
    assert.ok(s.center[0] < before.center[0] - 0.05, `pan: ${s.center}`);
    assert.ok(near(toCentre(s), toCentre(before)));
    await expectFrameMatchesRender(page);
    await closePage(page);
  });

  // The browser asks for permission (as iOS does) when the page offers it.
  const permissions = [
    { name: 'granted', answer: 'granted', on: true },
    { name: 'refused', answer: 'denied', on: false },
  ];
  for (const row of permissions) {
    test(`device-orientation parallax: permission ${row.name}`, async () => {
      const page = await phonePage('', (p) => p.evaluateOnNewDocument((answer) => {
        window.asked = 0;
        if (!self.DeviceOrientationEvent)
          return; // about:blank, before the page
        DeviceOrientationEvent.requestPermission = async () => {
          window.asked++;
          return answer;
        };
      }, row.answer));
      const cdp = await page.createCDPSession();
      await cdp.send('DeviceOrientation.setDeviceOrientationOverride', { alpha: 0, beta: 40, gamma: 0 });
      assert.equal(await page.$eval('#parallax', (b) => b.hidden), false, 'offered on a touch device');
      await page.tap('#parallax');
      await settle(page);
      assert.equal(await page.evaluate(() => window.asked), 1);
      assert.equal(await page.$eval('#parallax', (b) => b.getAttribute('aria-pressed')), String(row.on));
      const notes = await page.$eval('#notes', (e) => (e.hidden ? '' : e.textContent));
      if (!row.on) {
        assert.match(notes, /Sem autorização[^]*No permission/);
        await closePage(page);
        return;
      }
      await wait(100);
      await cdp.send('DeviceOrientation.setDeviceOrientationOverride', { alpha: 0, beta: 40, gamma: 16 });
      await page.waitForFunction(() => window.lumarel.state().observer[0] !== 0, { timeout: 5000 });
      // Once the device is still the drag ends, and the refined frame is lumarel-render's.
      await page.waitForFunction(() => window.lumarel.state().buttons === 0, { timeout: 5000 });
      await settle(page);
      const s = await state(page);
      assert.ok(s.observer[0] > 0.1, `tilting right turns the view: ${s.observer}`);
      assert.ok(near(s.center, START.center));
      await expectFrameMatchesRender(page);
      await closePage(page);
    });
  }
});
