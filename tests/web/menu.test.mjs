// The web viewer's menu bar: every item does what the desktop's does, its labels.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { litFraction, newPage, openViewer } from './support.mjs';
import {
  START, browser, checkedItems, clickMenu, closePage, drag, expectFrameMatchesRender, menuButton, servers, state,
  viewerPage,
} from './harness.mjs';

describe('the menu', () => {
  // One row per item: the clicks, then the state, the check marks and the frame that the
  // desktop viewer has after the same commands. Start: "Plano UV" (2), "Pixel Zoom 2"
  // (6) and "Auto-Refina UVST" (10) checked.
  const rows = [
    { clicks: [['Zoom', 'Pixel Zoom 1']], state: { pixel_zoom: 1, frame_width: 768 }, checked: [2, 5, 10] },
    { clicks: [['Zoom', 'Pixel Zoom 3']], state: { pixel_zoom: 3, frame_width: 256 }, checked: [2, 7, 10] },
    { clicks: [['Zoom', 'Incrementa Pixel Zoom']], state: { pixel_zoom: 3 }, checked: [2, 6, 10] },
    { clicks: [['Zoom', 'Decrementa Pixel Zoom'], ['Zoom', 'Decrementa Pixel Zoom']], state: { pixel_zoom: 1 }, checked: [2, 6, 10] },
    { clicks: [['Zoom', 'Incrementa Global Zoom']], state: { field_of_view: [30 * 0.6666666666666666] } },
    { clicks: [['Zoom', 'Decrementa Global Zoom']], state: { field_of_view: [45] } },
    { clicks: [['Zoom', 'Decrementa Global Zoom'], ['Zoom', 'Global Zoom Original']], state: { field_of_view: [30] } },
    { clicks: [['Refinamento', 'Nunca Auto-Refina'], ['Planos', 'Ponto']], state: { lerp_mode: 0, refine_mode: 0 }, checked: [1, 6, 9] },
    { clicks: [['Refinamento', 'Nunca Auto-Refina'], ['Planos', 'Plano ST']], state: { lerp_mode: 3 }, checked: [2, 3, 6, 9] },
    { clicks: [['Refinamento', 'Nunca Auto-Refina'], ['Planos', 'Plano UV'], ['Planos', 'Plano ST']], state: { lerp_mode: 2 }, checked: [3, 6, 9] },
    { clicks: [['Planos', 'Plano UV']], state: { lerp_mode: 0 }, checked: [1, 6, 10] },
    { clicks: [['Planos', 'Ponto'], ['Planos', 'Ponto']], state: { lerp_mode: 0 }, checked: [1, 6, 10] },
    { clicks: [['Planos', 'Ver Plano']], state: { plane_view: 1 }, checked: [2, 6, 10, 40018] },
    { clicks: [['Refinamento', 'Auto-Refina Zoom']], state: { refine_mode: 3, frame_width: 768 }, checked: [2, 6, 10, 11] },
    { clicks: [['Refinamento', 'Auto-Refina UV']], state: { refine_mode: 4 }, checked: [2, 6, 12] },
    { clicks: [['Refinamento', 'Auto-Refina UVST']], state: { refine_mode: 0 }, checked: [2, 6, 9] },
    { clicks: [['Refinamento', 'Auto-Refina UV'], ['Refinamento', 'Auto-Refina Zoom']], state: { refine_mode: 6 }, checked: [2, 6, 11, 12] },
    { clicks: [['Refinamento', 'Nunca Auto-Refina']], state: { refine_mode: 0 }, checked: [2, 6, 9] },
    { drag: true, clicks: [[null, 'Reiniciar']], state: { pixel_zoom: 1, ...START }, checked: [2, 6, 10] },
    { clicks: [['Ficheiro', 'Abrir Corpo Humano']], state: { light_field: 'app2.lif' } },
    { clicks: [['Ficheiro', 'Abrir Leão (4x2 Planos)']], state: { light_field: 'app3.lif' } },
    { clicks: [['Ficheiro', 'Abrir Corpo Humano'], ['Ficheiro', 'Abrir Dragão']], state: { light_field: 'app.lif' } },
    { clicks: [['Ficheiro', 'Sair']], state: { light_field: '' }, closed: true, checked: [2, 6, 10] },
    { clicks: [[null, 'Sair']], state: { light_field: '' }, closed: true, checked: [2, 6, 10] },
  ];
  for (const row of rows) {
    const name = row.clicks.map(([popup, label]) => `${popup ?? 'bar'} / ${label}`).join(', then ');
    test(name, async () => {
      const page = await viewerPage();
      if (row.drag)
        await drag(page, ['left'], 90, 30);
      for (const [popup, label] of row.clicks)
        await clickMenu(page, popup, label);
      const s = await state(page);
      for (const [key, value] of Object.entries(row.state))
        assert.deepEqual(s[key], value, `${key} in ${JSON.stringify(s)}`);
      if (row.checked)
        assert.deepEqual(await checkedItems(page), row.checked);
      assert.equal(await page.$eval('#empty', (e) => e.hidden), !row.closed);
      if (row.closed) {
        assert.equal(await litFraction(page), 0);
        assert.match(await page.$eval('#status', (e) => e.textContent), /^Nenhum campo de luz aberto/);
      }
      else
        await expectFrameMatchesRender(page);
      assert.equal(await page.$eval('#error', (e) => e.hidden), true, 'no error shown');
      await closePage(page);
    });
  }

  test('the menu bar holds the desktop\'s labels and shortcuts in its order, the page\'s items beside them', async () => {
    const page = await viewerPage();
    const labels = await page.$$eval('#menu-items > *', (items) => items.map((item) =>
      item.classList.contains('menu')
        ? [item.firstElementChild.textContent,
          ...[...item.querySelectorAll('.popup > *')].map((e) => (e.tagName === 'HR' ? '-' : e.className === 'sliders'
            ? [...e.querySelectorAll('.slider > span')].map((s) => s.textContent).join(', ') : e.textContent))]
        : item.textContent));
    assert.deepEqual(labels, [
      ['Ficheiro', 'Abrir Dragão', 'Abrir Corpo Humano', 'Abrir Leão (4x2 Planos)', '-', 'Abrir…Ctrl+O',
        'Recentes', 'Guardar Vista…Ctrl+S', 'Copiar ligação', 'Copiar VistaCtrl+C', '-', 'Sair'],
      ['Zoom', 'Pixel Zoom 1', 'Pixel Zoom 2', 'Pixel Zoom 3', '-', 'Incrementa Pixel Zoom',
        'Decrementa Pixel Zoom', '-', 'Global Zoom Original', 'Incrementa Global Zoom', 'Decrementa Global Zoom'],
      ['Planos', 'Ponto', 'Plano UV', 'Plano ST', '-', 'Ver Plano'],
      ['Refinamento', 'Auto-Refina Zoom', 'Auto-Refina UVST', 'Auto-Refina UV', 'Nunca Auto-Refina'],
      ['Foco', 'Foco no plano ST', 'Focar no ponto (Ctrl+clique)', '-', 'Abertura: pinhole',
        'Abertura: 1', 'Abertura: 2', 'Abertura: 3', 'Abertura: 4', 'Abertura: 6', 'Abertura: 8', '-',
        'ProfundidadeD', 'Mapa de profundidadeM', 'Foco, Abertura'],
      ['Vista', 'Mostrar câmaraC', 'Ecrã inteiroF11', 'Grelha de vistasG'],
      'Reiniciar', 'Sair',
      ['Ajuda', 'ControlosF1'],
    ]);
    await closePage(page);
  });

  test('where the bar just fits, every popup opens inside the viewport, moved or scrolling', async () => {
    const page = await newPage(browser);
    await openViewer(page, servers.isolated);
    // The bar's own width, then a window a little wider and short.
    const natural = await page.$eval('#menu-items', (e) => [...e.children].reduce((w, c) => w + c.offsetWidth, 0));
    const size = { width: natural + 6, height: 280 };
    await page.setViewport(size);
    await page.waitForFunction((w) => innerWidth === w, {}, size.width);
    assert.equal(await page.$eval('#menubar', (e) => e.classList.contains('folded')), false);
    let moved = 0, scrolled = 0;
    for (const name of ['Ficheiro', 'Zoom', 'Planos', 'Refinamento', 'Foco', 'Vista', 'Ajuda']) {
      await (await menuButton(page, name)).click();
      const box = await page.$eval('.menu.open .popup', (p) => {
        const r = p.getBoundingClientRect();
        return { left: r.left, right: r.right, bottom: r.bottom, moved: p.style.left !== '',
          scrolls: p.scrollHeight > p.clientHeight };
      });
      assert.ok(box.left >= 0 && box.right <= size.width && box.bottom <= size.height, `${name}: ${JSON.stringify(box)}`);
      moved += box.moved;
      scrolled += box.scrolls;
      await (await menuButton(page, name)).click();
    }
    assert.ok(moved >= 1 && scrolled >= 1, `${moved} moved, ${scrolled} scrolling`);
    // A narrower window folds the bar.
    await page.setViewport({ width: natural - 40, height: 280 });
    await page.waitForFunction(() => document.getElementById('menubar').classList.contains('folded'));
    await closePage(page);
  });
});
