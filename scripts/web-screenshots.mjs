#!/usr/bin/env node
// The web viewer's pictures in docs/ (make web-screenshots, after make web): headless
// Chromium on the site in build-web/, served as make serve serves it.
//   docs/web-desktop.png  a 1000 x 760 window, the dragon turned, the "Foco" menu open
//   docs/web-phone.png    a 390 x 844 phone at a device pixel ratio of 3 (touch): the
//                         dragon after a one-finger orbit, and the folded menu open on
//                         "Foco", side by side at one pixel per CSS pixel
// ImageMagick's convert reduces them to 128 colours.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import {
  launchBrowser, missingPrerequisite, newPage, openViewer, repo, settle, startServers,
} from '../tests/web/support.mjs';

const docs = path.join(repo, 'docs');
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'lumarel-shots-'));

const missing = missingPrerequisite();
if (missing) {
  console.error(`web-screenshots: ${missing}`);
  process.exit(1);
}

async function tapLabel(page, selector, label) {
  const handle = await page.evaluateHandle((s, l) =>
    [...document.querySelectorAll(s)].find((e) => e.firstChild?.textContent === l), selector, label);
  await handle.asElement().tap();
}

async function desktop(browser, base) {
  const page = await newPage(browser);
  await page.setViewport({ width: 1000, height: 760 });
  await openViewer(page, base);
  const box = await (await page.$('#view')).boundingBox();
  const [x, y] = [box.x + box.width / 2, box.y + box.height / 2];
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x - 80, y + 25, { steps: 5 });
  await page.mouse.up();
  await settle(page);
  await page.evaluate(() => [...document.querySelectorAll('#menu-items > .menu > button')]
    .find((b) => b.textContent === 'Foco').click());
  await settle(page);
  const file = path.join(scratch, 'desktop.png');
  await page.screenshot({ path: file, captureBeyondViewport: false });
  await page.close();
  return file;
}

async function phone(browser, base) {
  const page = await newPage(browser);
  await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
  await openViewer(page, base);
  const box = await (await page.$('#view')).boundingBox();
  const [x, y] = [box.x + box.width / 2, box.y + box.height / 2];
  await page.touchscreen.touchStart(x, y);
  for (let i = 1; i <= 6; i++)
    await page.touchscreen.touchMove(x - 9 * i, y + 2 * i);
  await page.touchscreen.touchEnd();
  await settle(page);
  const view = path.join(scratch, 'phone-view.png');
  await page.screenshot({ path: view, captureBeyondViewport: false });
  // A tap that ends a swipe's fling is taken by the browser: tap again until it opens.
  for (let i = 0; i < 5 && !(await page.$('#menubar.unfolded')); i++) {
    await page.tap('#menu-toggle');
    await new Promise((resolve) => setTimeout(resolve, 300));
  }
  await tapLabel(page, '#menu-items > .menu > button', 'Foco');
  await settle(page);
  const menu = path.join(scratch, 'phone-menu.png');
  await page.screenshot({ path: menu, captureBeyondViewport: false });
  await page.close();
  return [view, menu];
}

const servers = await startServers();
const browser = await launchBrowser();
try {
  const wide = await desktop(browser, servers.isolated);
  const [view, menu] = await phone(browser, servers.isolated);
  const out = { desktop: path.join(docs, 'web-desktop.png'), phone: path.join(docs, 'web-phone.png') };
  execFileSync('convert', [wide, '-colors', '128', out.desktop]);
  execFileSync('convert', [view, menu, '-resize', '33.3333%', '+append', '-colors', '128', out.phone]);
  for (const file of Object.values(out))
    console.log(`${path.relative(repo, file)}: ${fs.statSync(file).size} bytes`);
} finally {
  await browser.close();
  await servers.close();
  fs.rmSync(scratch, { recursive: true, force: true });
}
