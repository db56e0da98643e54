#!/usr/bin/env node
// Names the web site's files after their contents (make web, on a freshly copied site):
// NAME.EXT becomes NAME.HASH.EXT, HASH the first 10 hex digits of its SHA-256, so that a
// server may let browsers keep it for good (scripts/serve-web.mjs does). Renamed: what
// index.html loads (the stylesheet, viewer-ids.js and the page's ES modules, their
// imports rewritten to the new names first, so that a module's name changes whenever a
// module it imports does) and what the page fetches (the two builds' .js and .wasm, the
// worker script, the samples), whose table of names goes into index.html
// (self.lumarelFiles) and site-files.json (for the tests and tools). index.html keeps
// its name; older hashed copies are removed.
//
//   node scripts/hash-site.mjs SITE
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

const FETCHED = ['lumarel.js', 'lumarel.wasm', 'lumarel-mt.js', 'lumarel-mt.wasm', 'lumarel-mt.worker.js'];
const HASH = /^[0-9a-f]{10}$/;
const IMPORT = /(\bfrom\s+|\bimport\s+)'\.\/([^']+)'/g;

function fail(message) {
  console.error(`hash-site: ${message}`);
  process.exit(1);
}

// NAME.HASH.EXT for NAME.EXT, the extension being everything from the first dot.
function hashedName(name, hash) {
  const dot = name.indexOf('.');
  return dot < 0 ? `${name}.${hash}` : `${name.slice(0, dot)}.${hash}${name.slice(dot)}`;
}

// The hashed copies of `name` in `folder`.
function hashedCopies(folder, name) {
  const dot = name.indexOf('.');
  const stem = dot < 0 ? name : name.slice(0, dot), rest = dot < 0 ? '' : name.slice(dot);
  return fs.readdirSync(folder).filter((entry) => entry.startsWith(stem + '.') && entry.endsWith(rest) &&
    HASH.test(entry.slice(stem.length + 1, entry.length - rest.length)));
}

// Writes `content` as the hashed copy of SITE/relative, in place of the plain file and
// of older copies. Returns the copy's path relative to SITE.
function rename(site, relative, content) {
  const file = path.join(site, relative), folder = path.dirname(file), name = path.basename(relative);
  const hash = crypto.createHash('sha256').update(content).digest('hex').slice(0, 10);
  const copy = hashedName(name, hash);
  for (const old of hashedCopies(folder, name))
    fs.rmSync(path.join(folder, old));
  fs.writeFileSync(path.join(folder, copy), content);
  fs.rmSync(file);
  return path.posix.join(path.posix.dirname(relative), copy).replace(/^\.\//, '');
}

// A module and, first, the modules it imports, renamed; `done` maps plain names to
// hashed ones.
function renameModule(site, name, done, path_ = []) {
  if (done.has(name))
    return done.get(name);
  if (path_.includes(name))
    fail(`modules import each other: ${[...path_, name].join(' -> ')}`);
  const file = path.join(site, name);
  if (!fs.existsSync(file))
    fail(`${file} is missing (make web copies the site afresh before this runs)`);
  let text = fs.readFileSync(file, 'utf8');
  for (const [, , child] of [...text.matchAll(IMPORT)])
    renameModule(site, child, done, [...path_, name]);
  text = text.replace(IMPORT, (all, keyword, child) => `${keyword}'./${done.get(child)}'`);
  const renamed = rename(site, name, text);
  done.set(name, renamed);
  return renamed;
}

function main(site) {
  const index = site && path.join(site, 'index.html');
  if (!index || !fs.existsSync(index))
    fail('usage: node scripts/hash-site.mjs SITE (a folder with index.html)');
  let html = fs.readFileSync(index, 'utf8');
  if (html.includes('self.lumarelFiles'))
    fail(`${index} is hashed already (make web copies the site afresh before this runs)`);

  const table = {};
  const samples = fs.existsSync(path.join(site, 'samples'))
    ? fs.readdirSync(path.join(site, 'samples'))
      .filter((n) => !n.startsWith('.') && !HASH.test(n.split('.')[1] ?? '')).map((n) => `samples/${n}`)
    : [];
  for (const relative of [...FETCHED, ...samples]) {
    if (fs.existsSync(path.join(site, relative)))
      table[relative] = rename(site, relative, fs.readFileSync(path.join(site, relative)));
  }

  const modules = new Map();
  html = html.replace(/<script type="module" src="([^"]+)"><\/script>/g,
    (all, src) => `<script type="module" src="${renameModule(site, src, modules)}"></script>`);
  html = html.replace(/<script src="([^"]+)"><\/script>/g,
    (all, src) => `<script src="${rename(site, src, fs.readFileSync(path.join(site, src)))}"></script>`);
  html = html.replace(/<link rel="stylesheet" href="([^"]+)">/g,
    (all, href) => `<link rel="stylesheet" href="${rename(site, href, fs.readFileSync(path.join(site, href)))}">`);
  const first = html.indexOf('<script');
  if (first < 0)
    fail(`${index} loads no script`);
  html = `${html.slice(0, first)}<script>self.lumarelFiles = ${JSON.stringify(table)};</script>\n${html.slice(first)}`;
  fs.writeFileSync(index, html);
  fs.writeFileSync(path.join(site, 'site-files.json'), JSON.stringify(table, null, 1) + '\n');
}

main(process.argv[2]);
