// Parallax from the device's orientation (a phone or a tablet): while the toggle in the
// view's corner is on, tilting the device orbits the observer a little around the
// centre, as a left drag would (the viewer draws the moving frames as a drag's and
// refines once the device is still). Browsers that ask first (iOS) ask when the toggle is
// pressed. Touching the view or a key takes the camera from there: the tilt then counts
// from the device's new attitude.
import { note, say } from './texts.js';
import { app, changes, ids, send } from './viewer.js';

const { WM_LBUTTONDOWN, WM_LBUTTONUP, WM_MOUSEMOVE } = ids;
const DEGREES_PER_DEGREE = 0.5; // orbit per degree of tilt
const MOST = 20;                // degrees of orbit each way at most
const STILL_MS = 400;           // the device still this long: the drag ends (refined)

const button = document.getElementById('parallax');
let on = false;
let reference = null;   // {beta, gamma} the tilt counts from
let origin = null;      // the virtual cursor's start, in area pixels
let cursor = null;      // where the virtual cursor is
let holding = false;    // the virtual left button is down
let target = null;      // the cursor position the latest tilt asks for
let frame = false;
let stillTimer = null;
let ours = false;       // the messages being sent are the parallax's own

function sendAt(message, position) {
  app.position = position;
  ours = true;
  send(message);
  ours = false;
}

// A heading change of h degrees is a horizontal drag of -h / 90 half-widths (the orbit
// turns by 90 x drag_dx); the height follows the vertical tilt the same way.
function cursorFor(tilt) {
  const clamp = (v) => Math.max(-MOST, Math.min(MOST, v));
  const yaw = clamp((tilt.gamma - reference.gamma) * DEGREES_PER_DEGREE);
  const pitch = clamp((tilt.beta - reference.beta) * DEGREES_PER_DEGREE);
  return {
    x: Math.round(origin.x - (yaw / 90) * (app.area.width / 2)),
    y: Math.round(origin.y - (pitch / 90) * (app.area.height / 2)),
  };
}

function release() {
  clearTimeout(stillTimer);
  if (holding) {
    holding = false;
    sendAt(WM_LBUTTONUP, cursor);
  }
}

function step() {
  frame = false;
  if (!on || !target || app.busy())
    return;
  if (!holding) {
    holding = true;
    sendAt(WM_LBUTTONDOWN, cursor);
  }
  if (target.x !== cursor.x || target.y !== cursor.y) {
    cursor = target;
    sendAt(WM_MOUSEMOVE, cursor);
  }
  clearTimeout(stillTimer);
  stillTimer = setTimeout(release, STILL_MS);
}

function orientation(event) {
  if (event.beta === null || event.gamma === null)
    return;
  const tilt = { beta: event.beta, gamma: event.gamma };
  if (!reference) {
    reference = tilt;
    origin = { x: Math.round(app.area.width / 2), y: Math.round(app.area.height / 2) };
    cursor = origin;
    return;
  }
  target = cursorFor(tilt);
  if (!frame) {
    frame = true;
    requestAnimationFrame(step);
  }
}

// Anything else that moves the camera makes the present attitude the new reference.
function rebase(event) {
  if (ours || event.detail === ids.WM_PAINT)
    return;
  release();
  reference = null;
  target = null;
}

async function toggle() {
  if (on) {
    on = false;
    release();
    window.removeEventListener('deviceorientation', orientation);
    button.setAttribute('aria-pressed', 'false');
    return;
  }
  const ask = self.DeviceOrientationEvent?.requestPermission;
  if (typeof ask === 'function') {
    let answer = 'denied';
    try {
      answer = await ask.call(self.DeviceOrientationEvent);
    } catch {
      // refused too
    }
    if (answer !== 'granted') {
      note(say('Sem autorização para ler a orientação do aparelho: a paralaxe fica desligada',
        'No permission to read the device\'s orientation: parallax stays off'));
      return;
    }
  }
  on = true;
  reference = null;
  target = null;
  button.setAttribute('aria-pressed', 'true');
  window.addEventListener('deviceorientation', orientation);
}

export function wireOrientation() {
  // A device that reports its orientation and is touched: a phone or a tablet.
  button.hidden = !('DeviceOrientationEvent' in self) || navigator.maxTouchPoints < 1;
  button.addEventListener('click', toggle);
  changes.addEventListener('change', rebase);
}
