// make serve's static server (scripts/serve-web.mjs): the isolation headers, the types a
// browser insists on, validators that let a reload cost nothing, nothing served from
// outside its folder (symbolic links included), no answer to a foreign Host, and no file
// left open by downloads the client abandons.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { startServer } from '../../scripts/serve-web.mjs';

let root, outside, big, isolated, plain;
const base = (server) => `http://127.0.0.1:${server.address().port}`;

before(async () => {
  const top = fs.mkdtempSync(path.join(os.tmpdir(), 'lumarel-serve-'));
  root = path.join(top, 'site');
  outside = path.join(top, 'secret.txt');
  fs.mkdirSync(path.join(root, 'samples'), { recursive: true });
  fs.writeFileSync(path.join(root, 'index.html'), '<!doctype html><title>t</title>');
  fs.writeFileSync(path.join(root, 'lumarel.wasm'), Buffer.from([0, 0x61, 0x73, 0x6d]));
  fs.writeFileSync(path.join(root, 'lumarel.0123456789.wasm'), Buffer.from([0, 0x61, 0x73, 0x6d]));
  fs.writeFileSync(path.join(root, 'lumarel-mt.abcdef0123.worker.js'), '');
  fs.writeFileSync(path.join(root, 'samples', 'app.9abcdef012.lif'), 'LIF1.0\n');
  fs.writeFileSync(path.join(root, 'samples', 'app.lif'), 'LIF1.0\n');
  fs.writeFileSync(path.join(root, 'samples', 'app.lif.zst'), Buffer.from([0x28, 0xb5, 0x2f, 0xfd]));
  fs.writeFileSync(path.join(root, '.hidden'), 'no');
  fs.writeFileSync(outside, 'no');
  fs.mkdirSync(path.join(top, 'elsewhere'));
  fs.writeFileSync(path.join(top, 'elsewhere', 'index.html'), 'no');
  fs.symlinkSync(outside, path.join(root, 'secret.txt'));
  fs.symlinkSync(path.join(top, 'elsewhere'), path.join(root, 'away'));
  fs.symlinkSync('/etc/passwd', path.join(root, 'passwd'));
  fs.symlinkSync('lumarel.wasm', path.join(root, 'alias.wasm')); // inside: served
  // Large enough that no download of it completes before the client abandons it.
  big = path.join(root, 'samples', 'big.lif');
  fs.writeFileSync(big, Buffer.alloc(8 << 20, 7));
  isolated = await startServer({ root, port: 0 });
  plain = await startServer({ root, port: 0, isolation: false });
});

after(async () => {
  await Promise.all([isolated, plain].map((s) => new Promise((r) => s?.close(r))));
  fs.rmSync(path.dirname(root), { recursive: true, force: true });
});

describe('serve-web', () => {
  const files = [
    { path: '/', status: 200, type: 'text/html; charset=utf-8' },
    { path: '/index.html?lif=samples/app.lif', status: 200, type: 'text/html; charset=utf-8' },
    { path: '/lumarel.wasm', status: 200, type: 'application/wasm' },
    { path: '/samples/app.lif', status: 200, type: 'application/octet-stream' },
    { path: '/samples/app.lif.zst', status: 200, type: 'application/zstd' },
    { path: '/samples/', status: 404 },
    { path: '/none.js', status: 404 },
    { path: '/.hidden', status: 404 },
    { path: '/../secret.txt', status: 404 },
    { path: '/%2e%2e/secret.txt', status: 404 },
    { path: '/samples/..%2f..%2fsecret.txt', status: 404 },
    { path: '/%00', status: 404 },
    { path: '/%E0%A4%A', status: 404 },
    // Symbolic links inside the folder: followed only to what lies inside it.
    { path: '/secret.txt', status: 404 },
    { path: '/passwd', status: 404 },
    { path: '/away/', status: 404 },
    { path: '/away/index.html', status: 404 },
    { path: '/alias.wasm', status: 200, type: 'application/wasm' },
  ];
  for (const row of files) {
    test(`GET ${row.path} -> ${row.status}`, async () => {
      // fetch() would normalise the dots away: a raw request keeps them.
      const response = await new Promise((resolve, reject) => {
        const request = http.get({ host: '127.0.0.1', port: isolated.address().port, path: row.path }, resolve);
        request.on('error', reject);
      });
      response.resume();
      assert.equal(response.statusCode, row.status);
      if (row.type)
        assert.equal(response.headers['content-type'], row.type);
    });
  }

  test('isolation headers on every answer, and only with isolation', async () => {
    for (const where of ['/', '/none.js']) {
      const on = await fetch(base(isolated) + where);
      assert.equal(on.headers.get('cross-origin-opener-policy'), 'same-origin');
      assert.equal(on.headers.get('cross-origin-embedder-policy'), 'require-corp');
      const off = await fetch(base(plain) + where);
      assert.equal(off.headers.get('cross-origin-opener-policy'), null);
      assert.equal(off.headers.get('cross-origin-embedder-policy'), null);
    }
  });

  test('only the Host names it listens on', async () => {
    const port = isolated.address().port;
    const cases = [
      { host: `127.0.0.1:${port}`, status: 200 },
      { host: `localhost:${port}`, status: 200 },
      { host: `LOCALHOST:${port}`, status: 200 },
      { host: `evil.example:${port}`, status: 421 }, // a DNS name rebound to 127.0.0.1
      { host: `127.0.0.1:${port + 1}`, status: 421 },
      { host: '127.0.0.1', status: 421 },
      { host: null, status: 400 }, // no Host at all: node's parser refuses it
    ];
    for (const row of cases) {
      const status = await new Promise((resolve, reject) => {
        const headers = row.host === null ? {} : { Host: row.host };
        const request = http.get({ host: '127.0.0.1', port, path: '/', headers, setHost: false },
          (response) => { response.resume(); resolve(response.statusCode); });
        request.on('error', reject);
      });
      assert.equal(status, row.status, `Host: ${row.host}`);
    }
    const named = await startServer({ root, port: 0, names: ['lumarel.test'] });
    try {
      const answer = await fetch(`http://127.0.0.1:${named.address().port}/`, {
        headers: { Host: `lumarel.test:${named.address().port}` } });
      assert.equal(answer.status, 200);
    } finally {
      await new Promise((r) => named.close(r));
    }
  });

  test('500 abandoned downloads leave no file open', async () => {
    const port = plain.address().port;
    const real = fs.realpathSync(big);
    const openOnBig = () => fs.readdirSync('/proc/self/fd').filter((fd) => {
      try {
        return fs.readlinkSync(`/proc/self/fd/${fd}`) === real;
      } catch {
        return false; // closed while listed
      }
    }).length;
    for (let round = 0; round < 10; round++) {
      await Promise.all(Array.from({ length: 50 }, () => new Promise((resolve, reject) => {
        const request = http.get({ host: '127.0.0.1', port, path: '/samples/big.lif', agent: false }, (response) => {
          response.once('data', () => { request.destroy(); resolve(); });
        });
        request.on('error', (e) => (e.code === 'ECONNRESET' ? resolve() : reject(e)));
      })));
    }
    // The server learns of each abandonment from its socket: wait for all of them.
    for (let tries = 0; openOnBig() > 0 && tries < 200; tries++)
      await new Promise((r) => setTimeout(r, 50));
    assert.equal(openOnBig(), 0);
    // And it still serves.
    const after = await fetch(base(plain) + '/lumarel.wasm');
    assert.equal(after.status, 200);
  });

  // Names that carry their content's hash (scripts/hash-site.mjs) never change: kept a
  // year; every other file is asked for again.
  const lifetimes = [
    { path: '/lumarel.0123456789.wasm', cache: 'public, max-age=31536000, immutable' },
    { path: '/lumarel-mt.abcdef0123.worker.js', cache: 'public, max-age=31536000, immutable' },
    { path: '/samples/app.9abcdef012.lif', cache: 'public, max-age=31536000, immutable' },
    { path: '/lumarel.wasm', cache: 'no-cache' },
    { path: '/', cache: 'no-cache' },
    { path: '/samples/app.lif', cache: 'no-cache' },
  ];
  for (const row of lifetimes) {
    test(`Cache-Control of ${row.path}: ${row.cache}`, async () => {
      const response = await fetch(base(isolated) + row.path);
      await response.arrayBuffer();
      assert.equal(response.status, 200);
      assert.equal(response.headers.get('cache-control'), row.cache);
    });
  }

  test('validators: a file the browser holds already costs a 304 and no body', async () => {
    const url = base(isolated) + '/samples/app.lif';
    const first = await fetch(url);
    await first.arrayBuffer();
    const etag = first.headers.get('etag'), modified = first.headers.get('last-modified');
    assert.match(etag, /^"[0-9a-f]+-[0-9a-f]+"$/);
    assert.ok(Number.isFinite(Date.parse(modified)));
    assert.equal(first.headers.get('cache-control'), 'no-cache');
    const cases = [
      { headers: { 'If-None-Match': etag }, status: 304 },
      { headers: { 'If-None-Match': `"other", W/${etag}` }, status: 304 },
      { headers: { 'If-None-Match': '"other"' }, status: 200 },
      { headers: { 'If-Modified-Since': modified }, status: 304 },
      { headers: { 'If-Modified-Since': new Date(Date.parse(modified) - 2000).toUTCString() }, status: 200 },
      // A tag that does not match wins over a date that would.
      { headers: { 'If-None-Match': '"other"', 'If-Modified-Since': modified }, status: 200 },
    ];
    for (const row of cases) {
      const response = await fetch(url, { headers: row.headers });
      const body = await response.arrayBuffer();
      assert.equal(response.status, row.status, JSON.stringify(row.headers));
      assert.equal(body.byteLength, row.status === 304 ? 0 : 7);
      assert.equal(response.headers.get('etag'), etag);
    }
    // A changed file gets a new tag.
    fs.writeFileSync(path.join(root, 'samples', 'app.lif'), 'LIF1.0 \n');
    const changed = await fetch(url, { headers: { 'If-None-Match': etag } });
    await changed.arrayBuffer();
    assert.equal(changed.status, 200);
    assert.notEqual(changed.headers.get('etag'), etag);
  });

  test('only GET and HEAD', async () => {
    const head = await fetch(base(isolated) + '/lumarel.wasm', { method: 'HEAD' });
    assert.deepEqual([head.status, head.headers.get('content-length')], [200, '4']);
    const post = await fetch(base(isolated) + '/', { method: 'POST', body: 'x' });
    assert.deepEqual([post.status, post.headers.get('allow')], [405, 'GET, HEAD']);
  });
});

