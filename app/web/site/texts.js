// The page's own words, always in both of its languages: Portuguese, as the viewer's menus
// and message boxes, then English. A text is a {pt, en} pair; notes are the short notices
// the page adds (a link copied, a parameter refused, files ignored in a drop).

export const say = (pt, en) => ({ pt, en });

// One line per language, for a plain-text place (a progress label, the status line).
export const twoLines = (text) => `${text.pt}\n${text.en}`;
export const oneLine = (text) => `${text.pt} · ${text.en}`;

// The text as two <span lang> elements, Portuguese first.
export function spans(text) {
  const pt = document.createElement('span');
  pt.lang = 'pt';
  pt.textContent = text.pt;
  const en = document.createElement('span');
  en.lang = 'en';
  en.textContent = text.en;
  return [pt, en];
}

const notes = document.getElementById('notes');
const list = document.getElementById('notes-list');

// Adds a notice to the notes box, with an optional element after the words (the link of
// "Copiar ligação"). The box stays until it is closed or the next notice replaces the
// list after a close.
export function note(text, extra = null) {
  const item = document.createElement('li');
  item.append(...spans(text));
  if (extra)
    item.append(extra);
  list.append(item);
  notes.hidden = false;
  return item;
}

export function clearNotes() {
  list.replaceChildren();
  notes.hidden = true;
}

document.getElementById('notes-close').addEventListener('click', clearNotes);

// The file-size words of progress labels.
export function megabytes(n) {
  return (n / 1e6).toFixed(n < 1e7 ? 1 : 0) + ' MB';
}
