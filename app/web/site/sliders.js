// The focus and aperture sliders at the foot of the "Foco" menu: the focus in even steps
// of 1 / distance (as the wheel steps it) from far behind the centre to a third of the
// way to it, and the aperture through the radii [ and ] step through. They show the
// viewer's state as the menu opens; each move of a slider redraws once.
import { app, ids, setView } from './viewer.js';

const APERTURES = ids.APERTURES;
// The slider's units: hundredths of the nearness, centre distance / focus distance
// (1 on the centre).
const NEAREST = 300, FARTHEST = 2;

function centreDistance(s) {
  return Math.hypot(...s.observer.map((v, i) => v - s.center[i]));
}

function slider(label, min, max) {
  const row = document.createElement('label');
  row.className = 'slider';
  const name = document.createElement('span');
  name.textContent = label;
  const input = document.createElement('input');
  input.type = 'range';
  input.min = String(min);
  input.max = String(max);
  input.step = '1';
  const value = document.createElement('output');
  row.append(name, input, value);
  return { row, input, value };
}

export function focusSliders() {
  const element = document.createElement('div');
  element.className = 'sliders';
  element.append(document.createElement('hr'));
  const focus = slider('Foco', FARTHEST, NEAREST);
  const aperture = slider('Abertura', 0, APERTURES.length - 1);
  focus.input.id = 'focus-slider';
  aperture.input.id = 'aperture-slider';
  element.append(focus.row, aperture.row);

  function show(s) {
    const distance = centreDistance(s);
    const f = s.focus_distance[0];
    focus.input.value = String(f > 0 ? Math.round((100 * distance) / f) : 100);
    focus.value.textContent = f > 0 ? f.toPrecision(3) : 'plano ST';
    let nearest = 0;
    APERTURES.forEach((radius, i) => {
      if (Math.abs(radius - s.aperture[0]) < Math.abs(APERTURES[nearest] - s.aperture[0]))
        nearest = i;
    });
    aperture.input.value = String(nearest);
    aperture.value.textContent = s.aperture[0] > 0 ? String(s.aperture[0]) : 'pinhole';
  }

  focus.input.addEventListener('input', () => {
    const s = app.viewer.state();
    setView({ focus: centreDistance(s) / (Number(focus.input.value) / 100) });
    show(app.viewer.state());
  });
  aperture.input.addEventListener('input', () => {
    setView({ aperture: APERTURES[Number(aperture.input.value)] });
    show(app.viewer.state());
  });
  return { element, refresh: () => show(app.viewer.state()) };
}
