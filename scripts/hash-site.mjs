#!/usr/bin/env node
// Names the web site's big files after their contents (make web): lumarel.js,
// lumarel.wasm, the threaded build's three files and the samples become NAME.HASH.EXT,
// HASH the first 10 hex digits of the file's SHA-256, so that a server may let browsers
// keep them for good (scripts/serve-web.mjs does). The table of the new names goes into
// index.html (self.lumarelFiles, which the page reads) and into site-files.json (for the
// tests and tools); older hashed copies are removed.
//
//   node scripts/hash-site.mjs SITE
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

const HASHED = ['lumarel.js', 'lumarel.wasm', 'lumarel-mt.js', 'lumarel-mt.wasm', 'lumarel-mt.worker.js'];
const HASH = /^[0-9a-f]{10}$/;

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

function main(site) {
  if (!site || !fs.existsSync(path.join(site, 'index.html'))) {
    console.error('usage: node scripts/hash-site.mjs SITE (a folder with index.html)');
    process.exit(2);
  }
  const samples = fs.existsSync(path.join(site, 'samples'))
    ? fs.readdirSync(path.join(site, 'samples')).filter((n) => !n.startsWith('.') && !HASH.test(n.split('.')[1] ?? ''))
      .map((n) => `samples/${n}`)
    : [];
  // Run again without new files, the table keeps the hashed copies that are there.
  const earlier = fs.existsSync(path.join(site, 'site-files.json'))
    ? JSON.parse(fs.readFileSync(path.join(site, 'site-files.json'), 'utf8')) : {};
  const table = {};
  for (const relative of new Set([...HASHED, ...samples, ...Object.keys(earlier)])) {
    const file = path.join(site, relative);
    const folder = path.dirname(file);
    const entry = (name) => path.posix.join(path.posix.dirname(relative), name).replace(/^\.\//, '');
    if (!fs.existsSync(file)) {
      if (earlier[relative] && fs.existsSync(path.join(site, earlier[relative])))
        table[relative] = earlier[relative];
      continue;
    }
    const hash = crypto.createHash('sha256').update(fs.readFileSync(file)).digest('hex').slice(0, 10);
    const name = hashedName(path.basename(relative), hash);
    for (const old of hashedCopies(folder, path.basename(relative)))
      fs.rmSync(path.join(folder, old));
    fs.renameSync(file, path.join(folder, name));
    table[relative] = entry(name);
  }
  fs.writeFileSync(path.join(site, 'site-files.json'), JSON.stringify(table, null, 1) + '\n');
  const index = path.join(site, 'index.html');
  const html = fs.readFileSync(index, 'utf8');
  const marker = '<script src="viewer-ids.js"></script>';
  if (!html.includes(marker)) {
    console.error(`hash-site: ${index} has no ${marker}`);
    process.exit(1);
  }
  const withoutTable = html.replace(/<script>self\.lumarelFiles = .*;<\/script>\n/, '');
  fs.writeFileSync(index, withoutTable.replace(marker,
    `<script>self.lumarelFiles = ${JSON.stringify(table)};</script>\n${marker}`));
}

main(process.argv[2]);
