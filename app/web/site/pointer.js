// Pointers as the viewer's mouse messages. A mouse (or pen) sends what its buttons do. A
// touch screen: one finger orbits as the left button; two fingers pinch to move nearer
// or farther (left and right held: the dolly, vertical steps made from the change of
// their spread) or drag together to pan (the right button); a tap focuses on the tapped
// point as Ctrl + click does; a long press is the right button (then drag to pan).
import { app, areaPosition, canvas, ids, send, setCapturePointer } from './viewer.js';

const {
  WM_MOUSEMOVE, WM_MOUSEWHEEL, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP,
  WM_MBUTTONDOWN, WM_MBUTTONUP, VK_SHIFT, WM_KEYUP,
  MK_LBUTTON, MK_RBUTTON, MK_SHIFT, MK_CONTROL, MK_MBUTTON, WHEEL_DELTA,
} = ids;

// Touch: a finger that moves less than this (CSS pixels) is still a tap or a long press;
// a press held this long without moving is the right button; two fingers are a pinch
// or a pan once one of the two moves (spread or midpoint) passes the slop.
const TOUCH_SLOP = 10;
const LONG_PRESS_MS = 500;

// Positions in the rendering area's pixels of the next message.
function at(position) {
  app.position = { x: Math.round(position.x), y: Math.round(position.y) };
}

// ---- The mouse.

const BUTTONS = [
  [1, WM_LBUTTONDOWN, WM_LBUTTONUP],
  [4, WM_MBUTTONDOWN, WM_MBUTTONUP],
  [2, WM_RBUTTONDOWN, WM_RBUTTONUP],
];
let buttons = 0; // PointerEvent.buttons bits the viewer knows as held

// Pointer events report the buttons held, and a second button pressed during a drag
// arrives as a move: every change of the held set becomes the desktop's down or up.
function mouseEvent(event) {
  at(areaPosition(event));
  setCapturePointer(event.pointerId);
  const held = event.type === 'pointercancel' ? 0 : event.buttons & 7;
  for (const [bit, down, up] of BUTTONS) {
    if ((held & bit) && !(buttons & bit)) {
      buttons |= bit;
      // Ctrl with the left button focuses on the point (the key flags of the press).
      send(down, event.ctrlKey ? MK_CONTROL : 0);
    } else if (!(held & bit) && (buttons & bit)) {
      buttons &= ~bit;
      send(up);
    }
  }
  // Without a button held the viewer ignores moves: they are not sent at all.
  if (event.type === 'pointermove' && buttons)
    send(WM_MOUSEMOVE);
}

// ---- Touch.

const fingers = new Map(); // pointerId -> position in area pixels
let gesture = null;        // the current touch gesture, from the first finger to the last
let frameRequested = false;

// TOUCH_SLOP in the rendering area's pixels.
function slop() {
  return TOUCH_SLOP * (app.area.width / Math.max(1, canvas.getBoundingClientRect().width));
}

const distance = (a, b) => Math.hypot(a.x - b.x, a.y - b.y);
const midpoint = (a, b) => ({ x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 });
function twoFingers() {
  const [a, b] = [...fingers.values()];
  return { spread: distance(a, b), middle: midpoint(a, b) };
}

// Presses and releases so that exactly the buttons `want` ({left, right}) are held, at
// the current position; a release comes after the presses, so the redraw it makes is
// not refined while the gesture goes on.
function hold(want) {
  const held = gesture.held;
  if (want.left && !held.left)
    send(WM_LBUTTONDOWN);
  if (want.right && !held.right)
    send(WM_RBUTTONDOWN);
  if (!want.left && held.left)
    send(WM_LBUTTONUP);
  if (!want.right && held.right)
    send(WM_RBUTTONUP);
  gesture.held = { left: want.left, right: want.right };
}

function releaseTouch() {
  if (gesture)
    hold({ left: false, right: false });
}

function touchDown(event) {
  const position = areaPosition(event);
  if (fingers.size >= 2)
    return; // a third finger is not followed
  fingers.set(event.pointerId, position);
  setCapturePointer(event.pointerId);
  if (fingers.size === 1) {
    gesture = { kind: 'press', start: position, held: { left: false, right: false } };
    gesture.timer = setTimeout(() => {
      if (gesture?.kind !== 'press')
        return;
      gesture.kind = 'long';
      at(gesture.start);
      hold({ left: false, right: true });
    }, LONG_PRESS_MS);
    return;
  }
  // The second finger: the one-finger gesture stops where it is; the buttons stay held
  // until the two fingers say whether they pinch or pan.
  clearTimeout(gesture.timer);
  const { spread, middle } = twoFingers();
  Object.assign(gesture, { kind: 'two', spread0: spread, middle0: middle, spread, y: middle.y });
}

function touchMove(event) {
  if (!fingers.has(event.pointerId))
    return;
  const position = areaPosition(event);
  fingers.set(event.pointerId, position);
  switch (gesture.kind) {
  case 'press':
    if (distance(position, gesture.start) <= slop())
      return;
    clearTimeout(gesture.timer);
    gesture.kind = 'orbit';
    at(gesture.start);
    hold({ left: true, right: false });
    // fall through: the move since the press
  case 'orbit':
  case 'long':
    at(position);
    send(WM_MOUSEMOVE);
    return;
  case 'two':
  case 'pinch':
  case 'pan':
    // Each finger reports its own moves: the pair is taken once a frame.
    if (!frameRequested) {
      frameRequested = true;
      requestAnimationFrame(twoFingerFrame);
    }
  }
}

// The viewer's dolly moves the observer to the centre by the factor 1 + drag_dy when
// drag_dy < 0 and away by 1 / (1 - drag_dy) otherwise, with drag_dy = -2 dy / height:
// a step of the spread from s0 to s1 becomes the vertical step that changes the
// distance to the centre by s0 / s1. Positions are whole pixels of a position that
// accumulates exactly, so rounding never adds up.
function pinchStep(spread) {
  const ratio = spread / gesture.spread;
  gesture.spread = spread;
  const dragDy = ratio > 1 ? 1 / ratio - 1 : 1 - ratio;
  gesture.y -= (dragDy * app.area.height) / 2;
  at({ x: gesture.middle0.x, y: gesture.y });
  send(WM_MOUSEMOVE);
}

function twoFingerFrame() {
  frameRequested = false;
  if (fingers.size !== 2 || !gesture)
    return;
  const { spread, middle } = twoFingers();
  if (gesture.kind === 'two') {
    const grew = Math.abs(spread - gesture.spread0), moved = distance(middle, gesture.middle0);
    if (Math.max(grew, moved) <= slop())
      return;
    // Decided once for the gesture: one redraw per frame, and no jumps between the two.
    if (grew > moved) {
      gesture.kind = 'pinch';
      gesture.spread = gesture.spread0;
      at({ x: gesture.middle0.x, y: gesture.y });
      hold({ left: true, right: true });
    } else {
      gesture.kind = 'pan';
      at(gesture.middle0);
      hold({ left: false, right: true });
    }
  }
  if (gesture.kind === 'pinch') {
    pinchStep(spread);
  } else {
    at(middle);
    send(WM_MOUSEMOVE);
  }
}

function touchUp(event) {
  if (!fingers.delete(event.pointerId) || !gesture)
    return;
  clearTimeout(gesture.timer);
  if (gesture.kind === 'press' && event.type === 'pointerup') {
    // A tap: Ctrl + click where it was.
    at(gesture.start);
    send(WM_LBUTTONDOWN, MK_CONTROL);
    send(WM_LBUTTONUP);
    gesture.kind = 'done';
  } else if (gesture.kind !== 'done') {
    // The end of the gesture; a finger left behind does nothing until it is lifted.
    releaseTouch();
    gesture.kind = 'done';
  }
  if (fingers.size === 0)
    gesture = null;
}

// ---- Both.

function pointerEvent(event) {
  if (event.pointerType !== 'touch') {
    mouseEvent(event);
    return;
  }
  if (event.type === 'pointerdown')
    touchDown(event);
  else if (event.type === 'pointermove')
    touchMove(event);
  else
    touchUp(event);
}

// Every button and finger up, and Shift (the window lost the keys).
export function releaseAll(shiftHeld) {
  for (const [bit, , up] of BUTTONS) {
    if (buttons & bit) {
      buttons &= ~bit;
      send(up);
    }
  }
  if (gesture) {
    clearTimeout(gesture.timer);
    releaseTouch();
    gesture = fingers.size ? { kind: 'done', held: { left: false, right: false } } : null;
  }
  if (shiftHeld)
    send(WM_KEYUP, VK_SHIFT);
}

// True while a mouse button or a finger is down on the view.
export function pointerBusy() {
  return buttons !== 0 || gesture !== null;
}

function wheelEvent(event) {
  event.preventDefault();
  at(areaPosition(event));
  // Pixels, lines or pages of scrolling, as notches of a desktop wheel (up positive).
  const perNotch = event.deltaMode === 0 ? 100 : event.deltaMode === 1 ? 3 : 1;
  const delta = Math.max(-32768, Math.min(32767, Math.round((-event.deltaY / perNotch) * WHEEL_DELTA)));
  if (delta === 0)
    return;
  const keys = (event.buttons & 1 ? MK_LBUTTON : 0) | (event.buttons & 2 ? MK_RBUTTON : 0) |
    (event.buttons & 4 ? MK_MBUTTON : 0) | (event.shiftKey ? MK_SHIFT : 0) |
    (event.ctrlKey ? MK_CONTROL : 0);
  send(WM_MOUSEWHEEL, ((delta & 0xffff) << 16) | keys);
}

export function wirePointer(beforePress) {
  for (const type of ['pointerdown', 'pointermove', 'pointerup', 'pointercancel'])
    canvas.addEventListener(type, pointerEvent);
  canvas.addEventListener('pointerdown', (event) => {
    beforePress();
    canvas.focus({ preventScroll: true });
    if (event.button === 1)
      event.preventDefault(); // no auto-scroll on the middle button
  }, { capture: true });
  canvas.addEventListener('contextmenu', (event) => event.preventDefault());
  canvas.addEventListener('wheel', wheelEvent, { passive: false });
}
