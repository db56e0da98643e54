// Depth in the web viewer: "Profundidade" and "Mapa de profundidade" of the "Foco" menu
// and their keys D and M, on for the samples (which carry their exact depth), greyed and
// refused on a field without depth, their frames
// lumarel-render's --depth-correct and --depth-map frames byte for byte, the status line,
// and a field without depth turning them off; a screenshot of the depth map.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';

import { binDir, canvasDigest, scratchFile, settle, site } from './support.mjs';
import {
  checkedItems, clickMenu, closePage, drag, expectFrameMatchesRender, menuButton, state, viewerPage,
} from './harness.mjs';

const CMD_DEPTH_CORRECT = 40120, CMD_DEPTH_VIEW = 40121;

function makeScene(name, ...options) {
  const file = scratchFile(name);
  execFileSync(path.join(binDir, 'lumarel-make'),
    ['scene', 'test', file, '--samples', '8x8x64x64', '-q', ...options]);
  return file;
}

async function open(page, file) {
  await (await page.$('#picker')).uploadFile(file);
  await settle(page);
  assert.equal((await state(page)).light_field, path.basename(file));
}

// The depth items' disabled flags as the "Foco" menu shows them (the menu left closed).
async function depthItemsDisabled(page) {
  await (await menuButton(page, 'Foco')).click();
  const disabled = [];
  for (const label of ['Profundidade', 'Mapa de profundidade'])
    disabled.push(await (await menuButton(page, 'Foco', label)).evaluate((b) => b.disabled));
  await (await menuButton(page, 'Foco')).click();
  await page.focus('#view'); // the keys go to the viewer again
  return disabled;
}

const statusText = (page) => page.$eval('#status', (e) => e.textContent);

describe('depth', () => {
  test('the depth items draw lumarel-render\'s depth frames and follow the field', async () => {
    const withDepth = makeScene('depth.lif', '--depth');
    const without = makeScene('plain.lif');
    const page = await viewerPage();

    // The dragon sample holds its exact depth; a field without depth greys the items, and
    // the key is refused with a note.
    assert.deepEqual(await depthItemsDisabled(page), [false, false]);
    assert.equal((await state(page)).has_depth, 1);
    await open(page, without);
    assert.deepEqual(await depthItemsDisabled(page), [true, true]);
    await page.keyboard.press('KeyD');
    await settle(page);
    assert.equal((await state(page)).depth_correct, 0);
    assert.match(await statusText(page), /não tem profundidade/);

    await open(page, withDepth);
    assert.deepEqual(await depthItemsDisabled(page), [false, false]);
    const plain = await canvasDigest(page);
    await clickMenu(page, 'Foco', 'Profundidade');
    let s = await state(page);
    assert.deepEqual([s.depth_correct, s.depth_view, s.has_depth], [1, 0, 1]);
    assert.notEqual(await expectFrameMatchesRender(page, withDepth), plain);
    assert.match(await statusText(page), /Profundidade/);
    // A drag draws depth-corrected too; the frame after it is the tool's.
    await drag(page, ['left'], 40, 15);
    await expectFrameMatchesRender(page, withDepth);

    // M: the map replaces the picture, with its range on the status line.
    await page.keyboard.press('KeyM');
    await settle(page);
    s = await state(page);
    assert.deepEqual([s.depth_correct, s.depth_view], [1, 1]);
    await expectFrameMatchesRender(page, withDepth);
    assert.match(await statusText(page), /Mapa de profundidade: -?[0-9.]+ a -?[0-9.]+/);
    await (await menuButton(page, 'Foco')).click();
    assert.deepEqual((await checkedItems(page)).filter((id) => id >= CMD_DEPTH_CORRECT),
      [CMD_DEPTH_CORRECT, CMD_DEPTH_VIEW]);
    await (await menuButton(page, 'Foco')).click();
    await page.focus('#view');
    await page.keyboard.press('KeyD');
    await settle(page);
    assert.equal((await state(page)).depth_correct, 0);
    await expectFrameMatchesRender(page, withDepth);

    // The screenshot: the depth map with the "Foco" menu open.
    await page.setViewport({ width: 800, height: 821 });
    await settle(page);
    await (await menuButton(page, 'Foco')).click();
    const shot = path.join(site, 'screenshot-depth.png');
    await page.screenshot({ path: shot });
    assert.ok(fs.statSync(shot).size > 10000);
    await (await menuButton(page, 'Foco')).click();

    // A field without depth turns them off.
    await open(page, without);
    s = await state(page);
    assert.deepEqual([s.depth_correct, s.depth_view, s.has_depth], [0, 0, 0]);
    assert.deepEqual(await depthItemsDisabled(page), [true, true]);
    await expectFrameMatchesRender(page, without);
    await closePage(page);
  });
});
