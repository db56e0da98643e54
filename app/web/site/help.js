// The help overlay: the controls for the mouse, the keys and touch, shown on a first
// visit (once dismissed it is remembered in the browser's storage for this site), and
// again from "Ajuda", ? and F1. Escape, Enter and its button dismiss it.
import { app, canvas } from './viewer.js';

const KEY = 'lumarel.help-seen';
const box = document.getElementById('help');
const close = document.getElementById('help-close');

function remembered() {
  try {
    return localStorage.getItem(KEY) === '1';
  } catch {
    return false; // storage is off: the help shows on each visit
  }
}

export function showHelp() {
  box.hidden = false;
  close.focus({ preventScroll: true });
}

export function hideHelp() {
  box.hidden = true;
  try {
    localStorage.setItem(KEY, '1');
  } catch {
    // not kept
  }
  canvas.focus({ preventScroll: true });
}

export const helpShown = () => !box.hidden;

export function wireHelp() {
  close.addEventListener('click', hideHelp);
  box.addEventListener('pointerdown', (event) => {
    if (event.target === box)
      hideHelp(); // a press beside the box
  });
  if (!app.embed && !remembered())
    showHelp();
}
