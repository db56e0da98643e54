// The browser tests' common ground (each *.test.mjs file runs in its own process with
// its own browser): the servers and the browser for the file's tests, pages of the
// viewer, its state, the menu, drags, and the oracle of every frame: lumarel-render's PNG
// of the same camera, frame size and filter, equal byte for byte (the same library).
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before } from 'node:test';

import {
  canvasDigest, compareWithPNG, launchBrowser, newPage, openViewer, removeScratch, renderPNG,
  samplePath, settle, startServers,
} from './support.mjs';

export const START = { observer: [0, 0, 2.1], center: [0, 0, 0] };
export const AREA = '?size=768x768';
const FILTER_NAMES = { 529: 'none', 530: 'st', 531: 'uv', 532: 'uvst' };

export let servers, browser;
const problems = []; // of every page, for the whole run

before(async () => {
  servers = await startServers();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await servers?.close();
  removeScratch();
  assert.deepEqual(problems, [], 'console errors or uncaught exceptions during the run');
});

export async function viewerPage(query = AREA, base = servers.isolated) {
  const page = await newPage(browser);
  await openViewer(page, base, query);
  return page;
}

// Closes a page after checking that it logged no console error and threw nothing; an
// error that the test itself caused (`expected`) is allowed once.
export async function closePage(page, expected = null) {
  const found = page.problems.filter((p) => !(expected && expected.test(p)));
  problems.push(...found);
  await page.close();
  assert.deepEqual(found, [], 'console errors or uncaught exceptions');
}

export const state = (page) => page.evaluate(() => window.lumarel.state());

// The filter of the last redraw, which ran with no button held: the refinement's when
// one is on, else the menu's.
function refinedFilter(s) {
  if (s.refine_mode & 1)
    return 532;
  if (s.refine_mode & 4)
    return 531;
  return s.filter;
}

// lumarel-render's options for the frame the viewer shows now. Numbers go in their
// shortest round-trip form, so the tool sees the viewer's very doubles.
function renderOptions(s) {
  const options = [
    '--eye', s.observer.join(','), '--center', s.center.join(','),
    '--fov', String(s.field_of_view[0]), '--size', `${s.frame_width}x${s.frame_height}`,
    '--filter', FILTER_NAMES[refinedFilter(s)],
  ];
  if (s.plane_view)
    options.push('--plane-view');
  // A focus and, with no button held, the aperture: the viewer's focus method.
  if (s.focus_distance[0] > 0)
    options.push('--focus', String(s.focus_distance[0]));
  if (s.aperture[0] > 0 && s.buttons === 0)
    options.push('--aperture', String(s.aperture[0]));
  if (s.depth_correct)
    options.push('--depth-correct');
  if (s.depth_view)
    options.push('--depth-map');
  return options;
}

// The canvas equals lumarel-render's PNG of the viewer's current camera, frame size and
// filter for `field` (a sample unless a path is given), stretched over the rendering
// area. Returns the canvas's digest.
export async function expectFrameMatchesRender(page, field) {
  const s = await state(page);
  const file = field ?? samplePath(s.light_field);
  assert.deepEqual(await page.$eval('#view', (c) => [c.width, c.height]), [s.win_width, s.win_height],
    'the canvas holds the rendering area');
  const difference = await compareWithPNG(page, renderPNG(file, renderOptions(s)), s.frame_width, s.frame_height);
  assert.equal(difference, null, `canvas against lumarel-render ${renderOptions(s).join(' ')}`);
  return canvasDigest(page);
}

export async function menuButton(page, popup, label) {
  const handle = await page.evaluateHandle((popupName, itemLabel) => {
    const bar = document.getElementById('menu-items');
    if (popupName === null)
      return [...bar.children].find((e) => e.tagName === 'BUTTON' && e.firstChild?.textContent === itemLabel);
    const menu = [...bar.querySelectorAll('.menu')].find((m) => m.firstElementChild.textContent === popupName);
    if (!menu || itemLabel === undefined)
      return menu?.firstElementChild ?? null;
    // An item's label is its first text; a shortcut may follow it.
    return [...menu.querySelectorAll('.popup button')].find((b) => b.firstChild?.textContent === itemLabel) ?? null;
  }, popup, label);
  const element = handle.asElement();
  assert.ok(element, `menu item ${popup ?? '(menu bar)'} / ${label ?? ''}`);
  return element;
}

// Clicks a menu item as a user does: the popup's title, then the item.
export async function clickMenu(page, popup, label) {
  if (popup !== null)
    await (await menuButton(page, popup)).click();
  await (await menuButton(page, popup, label)).click();
  await settle(page);
}

export const checkedItems = (page) => page.evaluate(() =>
  [...document.querySelectorAll('#menubar [aria-checked="true"]')].map((e) => Number(e.dataset.command))
    .sort((a, b) => a - b));

export async function canvasCentre(page) {
  const box = await (await page.$('#view')).boundingBox();
  return { x: Math.round(box.x + box.width / 2), y: Math.round(box.y + box.height / 2) };
}

// A drag over the canvas with `buttons` held (pressed in order), moving by (dx, dy).
export async function drag(page, buttons, dx, dy) {
  const { x, y } = await canvasCentre(page);
  await page.mouse.move(x, y);
  for (const button of buttons)
    await page.mouse.down({ button });
  await page.mouse.move(x + dx, y + dy, { steps: 4 });
  for (const button of [...buttons].reverse())
    await page.mouse.up({ button });
  await settle(page);
}

// Presses Ctrl and `key` (a KeyboardEvent code, "KeyS") together.
export async function pressCtrl(page, key) {
  await page.keyboard.down('Control');
  await page.keyboard.press(key);
  await page.keyboard.up('Control');
}

export const near = (a, b) => a.every((v, i) => Math.abs(v - b[i]) < 1e-9);
