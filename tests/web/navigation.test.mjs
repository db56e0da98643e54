// The web viewer's navigation: drags with each button, Shift, the keys; and the threaded
// and the single-threaded build drawing the same frames.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { canvasDigest, litFraction, settle } from './support.mjs';
import {
  AREA, START, canvasCentre, checkedItems, clickMenu, closePage, drag, expectFrameMatchesRender, menuButton,
  near, servers, state, viewerPage,
} from './harness.mjs';

describe('navigation', () => {
  // Each drag from the starting camera: what it must change, and the frame that follows.
  const drags = [
    { name: 'left drag to the right orbits the observer', buttons: ['left'], dx: 100, dy: 0,
      check: (s) => s.observer[0] < -0.1 && Math.abs(s.observer[1]) < 1e-12 && near(s.center, START.center) },
    { name: 'left drag downwards raises the observer', buttons: ['left'], dx: 0, dy: 60,
      check: (s) => s.observer[1] > 0.1 && near(s.center, START.center) },
    { name: 'right drag pans observer and centre', buttons: ['right'], dx: 80, dy: 0,
      check: (s) => s.center[0] < -0.05 && Math.abs(s.observer[0] - s.center[0]) < 1e-12 },
    { name: 'middle drag pans as the right does', buttons: ['middle'], dx: 80, dy: 0,
      check: (s) => s.center[0] < -0.05 && Math.abs(s.observer[0] - s.center[0]) < 1e-12 },
    { name: 'left and right together move towards the centre', buttons: ['left', 'right'], dx: 0, dy: 60,
      check: (s) => s.observer[2] < 2.0 && s.observer[2] > 0 && near(s.observer.slice(0, 2), [0, 0]) },
  ];
  for (const row of drags) {
    test(row.name, async () => {
      const page = await viewerPage();
      const before = await canvasDigest(page);
      await drag(page, row.buttons, row.dx, row.dy);
      const s = await state(page);
      assert.ok(row.check(s), `state after the drag: ${JSON.stringify(s)}`);
      assert.equal(s.buttons, 0, 'every button released');
      assert.notEqual(await expectFrameMatchesRender(page), before, 'the view changed');
      await closePage(page);
    });
  }

  test('Shift keeps the observer\'s height during a left drag', async () => {
    const page = await viewerPage();
    await page.keyboard.down('Shift');
    await drag(page, ['left'], 0, 60);
    assert.equal((await state(page)).shift_down, 1);
    await page.keyboard.up('Shift');
    await settle(page);
    const s = await state(page);
    assert.deepEqual([s.observer, s.shift_down], [START.observer, 0]);
    await closePage(page);
  });

  test('the wheel focuses, Shift + wheel and the brackets set the aperture, Ctrl + click autofocuses', async () => {
    const page = await viewerPage();
    const centre = await canvasCentre(page);
    await page.mouse.move(centre.x, centre.y);
    await page.mouse.wheel({ deltaY: -100 }); // up: one notch farther
    await settle(page);
    let s = await state(page);
    // Farther than the ST plane at 2.1, by a step finer than a twentieth of 1 / 2.1 (24
    // notches cross the slab's depths).
    assert.ok(s.focus_distance[0] > 2.1 && s.focus_distance[0] < 2.1 / 0.95, `focus ${s.focus_distance}`);
    await page.keyboard.down('Shift');
    await page.mouse.wheel({ deltaY: -200 }); // two notches: aperture 2
    await page.keyboard.up('Shift');
    await page.keyboard.press('BracketRight');
    await settle(page);
    s = await state(page);
    assert.equal(s.aperture[0], 3);
    await expectFrameMatchesRender(page);
    await clickMenu(page, 'Foco', 'Abertura: 1');
    // The "Foco" marks are read from the viewer as the menu opens.
    await (await menuButton(page, 'Foco')).click();
    assert.deepEqual((await checkedItems(page)).filter((id) => id > 40100), [40111]);
    await (await menuButton(page, 'Foco')).click();
    await page.keyboard.down('Control');
    await page.mouse.click(centre.x, centre.y);
    await page.keyboard.up('Control');
    await settle(page);
    s = await state(page);
    assert.ok(s.focus_distance[0] > 0 && Math.abs(s.focus_distance[0] - 2.1 / 0.95) > 1e-6,
      `autofocus moved the focus: ${s.focus_distance}`);
    await expectFrameMatchesRender(page);
    await page.keyboard.press('Space');
    await settle(page);
    s = await state(page);
    assert.deepEqual([s.focus_distance[0], s.aperture[0]], [0, 0]);
    await closePage(page);
  });

  test('Space restores the starting view exactly', async () => {
    const page = await viewerPage();
    const start = await canvasDigest(page);
    await drag(page, ['left'], 120, 40);
    await drag(page, ['right'], -30, 20);
    assert.notEqual(await canvasDigest(page), start);
    await page.keyboard.press('Space');
    await settle(page);
    const s = await state(page);
    assert.deepEqual([s.observer, s.center], [START.observer, START.center]);
    assert.equal(await canvasDigest(page), start);
    await closePage(page);
  });

  test('Up widens and Down narrows the field of view', async () => {
    const page = await viewerPage();
    await page.keyboard.press('ArrowUp');
    await settle(page);
    assert.equal((await state(page)).field_of_view[0], 30 * 1.1);
    await expectFrameMatchesRender(page);
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    await settle(page);
    assert.equal((await state(page)).field_of_view[0], 30 * 1.1 * 0.9090909090909091 * 0.9090909090909091);
    await expectFrameMatchesRender(page);
    await closePage(page);
  });

  // The paint after a message that drew is left out: a drag draws once per move, whatever
  // the refinement (the release draws the refined frame once more).
  const refinements = [[], ['Auto-Refina Zoom'], ['Auto-Refina UV'], ['Nunca Auto-Refina'],
    ['Auto-Refina Zoom', 'Nunca Auto-Refina']];
  for (const items of refinements) {
    test(`one draw per pointer move (${['Auto-Refina UVST', ...items].join(', then ')})`, async () => {
      const page = await viewerPage();
      for (const item of items)
        await clickMenu(page, 'Refinamento', item);
      const { x, y } = await canvasCentre(page);
      await page.mouse.move(x, y);
      await page.mouse.down();
      await settle(page);
      const count = async () => [(await state(page)).redraws, (await page.evaluate(() => window.lumarel.counts())).moves];
      const [r0, m0] = await count();
      await page.mouse.move(x + 90, y + 30, { steps: 12 });
      await settle(page);
      const [r1, m1] = await count();
      await page.mouse.up();
      await settle(page);
      const [r2] = await count();
      assert.ok(m1 - m0 >= 6, `${m1 - m0} moves`);
      assert.equal(r1 - r0, m1 - m0, 'draws during the drag');
      assert.equal(r2 - r1, 1, 'the release draws once');
      await expectFrameMatchesRender(page);
      await closePage(page);
    });
  }

  test('Escape closes the light field, and a sample opens again', async () => {
    const page = await viewerPage();
    await page.keyboard.press('Escape');
    await settle(page);
    assert.equal((await state(page)).light_field, '');
    assert.equal(await page.$eval('#empty', (e) => e.hidden), false);
    assert.match(await page.$eval('#status', (e) => e.textContent), /^Nenhum campo de luz aberto · No light field is open · /,
      'the status line names no field');
    assert.equal(await litFraction(page), 0, 'the canvas is black');
    await clickMenu(page, 'Ficheiro', 'Abrir Dragão');
    assert.equal((await state(page)).light_field, 'app.lif');
    assert.equal(await page.$eval('#empty', (e) => e.hidden), true);
    assert.match(await page.$eval('#status', (e) => e.textContent), /^app\.lif · /);
    await expectFrameMatchesRender(page);
    await closePage(page);
  });
});

describe('threads', () => {
  // The viewer's messages for a drag, sent at page coordinates, so that both pages see
  // exactly the same ones (real pointer events may be coalesced differently).
  const DOWN = { left: 0x0201, right: 0x0204 }, UP = { left: 0x0202, right: 0x0205 };
  async function messageDrag(page, buttons, dx, dy) {
    await page.evaluate(async (down, up, stepX, stepY) => {
      const send = window.lumarel.sendAt;
      let x = 400, y = 400;
      for (const m of down)
        send(m, 0, x, y);
      for (let i = 0; i < 4; i++) {
        x += stepX;
        y += stepY;
        send(0x0200, 0, x, y);
      }
      for (const m of up)
        send(m, 0, x, y);
    }, buttons.map((b) => DOWN[b]), buttons.map((b) => UP[b]).reverse(), dx / 4, dy / 4);
    await settle(page);
  }

  test('with isolation on and off the frames are identical', async () => {
    const pages = {
      'four threads': await viewerPage(AREA + '&threads=4'),
      'one thread of the threaded build': await viewerPage(AREA + '&threads=1'),
      'not isolated': await viewerPage(AREA, servers.plain),
    };
    const builds = [];
    for (const page of Object.values(pages))
      builds.push(await page.evaluate(() => [window.lumarel.threaded, window.lumarel.threads]));
    assert.deepEqual(builds, [[true, 4], [true, 1], [false, 1]]);
    const steps = [
      ['start', async () => {}],
      ['orbit', (page) => messageDrag(page, ['left'], 110, 25)],
      ['Pixel Zoom 1', (page) => clickMenu(page, 'Zoom', 'Pixel Zoom 1')],
      ['pan', (page) => messageDrag(page, ['right'], -40, 30)],
      ['the lion', (page) => clickMenu(page, 'Ficheiro', 'Abrir Leão (4x2 Planos)')],
      ['Ver Plano', (page) => clickMenu(page, 'Planos', 'Ver Plano')],
      ['dolly', (page) => messageDrag(page, ['left', 'right'], 0, -50)],
    ];
    // A page in a background tab draws nothing (as a minimised window): each takes its
    // turn in front. Only the number of redraws may differ.
    const camera = async (page) => ({ ...(await state(page)), redraws: 0 });
    const [first, ...others] = Object.values(pages);
    for (const [name, step] of steps) {
      for (const page of Object.values(pages)) {
        await page.bringToFront();
        await step(page);
      }
      for (const [i, page] of others.entries()) {
        const which = `${name}, ${Object.keys(pages)[i + 1]}`;
        assert.deepEqual(await camera(page), await camera(first), `${which}: the same state`);
        assert.equal(await canvasDigest(page), await canvasDigest(first), `${which}: the same frame`);
      }
      assert.ok(await litFraction(first) > 0.05, `${name}: the field is drawn`);
    }
    await expectFrameMatchesRender(first);
    for (const page of Object.values(pages))
      await closePage(page);
  });
});
