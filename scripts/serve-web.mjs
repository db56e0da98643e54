#!/usr/bin/env node
// A small static file server for the web viewer (make serve): serves one folder on the
// loopback address with the headers that make the page cross-origin isolated
// (Cross-Origin-Opener-Policy and Cross-Origin-Embedder-Policy), without which a browser
// withholds shared memory and the page falls back to one drawing thread. Every file is
// sent with validators (ETag, from its size and modification time, and Last-Modified);
// a file whose name carries its content's hash may be kept a year, every other is sent
// with "Cache-Control: no-cache", so the browser asks again on each visit and a file it
// holds already costs a "304 Not Modified" and no body.
//
//   node scripts/serve-web.mjs [--port N] [--host ADDRESS] [--name HOST]... [--no-isolation] [FOLDER]
//
// FOLDER defaults to build-web/, the port to $PORT or 8080, the host to 127.0.0.1.
// Port 0 takes any free port. Also a module: startServer() for the browser tests.
//
// What it refuses: files outside FOLDER, whatever the path or a symbolic link inside
// FOLDER says (paths are resolved to their real location first), hidden files, methods
// other than GET and HEAD, and requests whose Host header names neither the address it
// listens on nor one of its names (localhost on a loopback address, each --name), so
// that a page of another site cannot reach it through a DNS name that it rebinds to
// this machine. A download the client abandons closes its file at once.
import { constants as fsc, promises as fs } from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { pipeline } from 'node:stream';
import { fileURLToPath } from 'node:url';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.json': 'application/json',
  '.txt': 'text/plain; charset=utf-8',
  '.gz': 'application/gzip',
  '.zst': 'application/zstd',
  '.lif': 'application/octet-stream',
};

// Files named after their contents (scripts/hash-site.mjs: NAME.HASH.EXT, HASH 10 hex
// digits) never change under their name: browsers may keep them a year without asking
// again. Every other file is asked for again each time.
const HASHED_NAME = /^[^.]+\.[0-9a-f]{10}(\.|$)/;

function cacheControl(file) {
  return HASHED_NAME.test(path.basename(file)) ? 'public, max-age=31536000, immutable' : 'no-cache';
}

// The file under `root` (a real path) that a request path names, opened, or null when it
// names none: no parent folders, no hidden files, nothing whose real location (every
// symbolic link followed) lies outside the root.
async function openFile(root, urlPath) {
  let relative;
  try {
    relative = decodeURIComponent(urlPath.split('?')[0]);
  } catch {
    return null;
  }
  if (relative.includes('\0') || relative.split('/').some((part) => part.startsWith('.') && part !== ''))
    return null;
  const inside = (p) => p === root || p.startsWith(root + path.sep);
  let file = path.join(root, relative);
  if (!inside(file))
    return null;
  let handle;
  try {
    file = await fs.realpath(file);
    if (!inside(file))
      return null;
    if ((await fs.stat(file)).isDirectory()) {
      file = await fs.realpath(path.join(file, 'index.html'));
      if (!inside(file))
        return null;
    }
    // No link may stand where the real path was found a moment ago.
    handle = await fs.open(file, fsc.O_RDONLY | fsc.O_NOFOLLOW);
    const stat = await handle.stat();
    if (!stat.isFile()) {
      await handle.close();
      return null;
    }
    return { file, handle, size: stat.size, mtime: stat.mtime };
  } catch {
    await handle?.close().catch(() => {});
    return null;
  }
}

// The Host values a server listening on `host`:`port` answers: the address itself and
// its names, each with the port (and alone on port 80).
function allowedHosts(host, port, names) {
  const loopback = host === 'localhost' || host === '::1' || host.startsWith('127.');
  const any = host === '0.0.0.0' || host === '::';
  const all = new Set([host, ...names]);
  if (loopback || any)
    ['localhost', '127.0.0.1', '::1'].forEach((n) => all.add(n));
  if (any) {
    all.add(os.hostname());
    for (const list of Object.values(os.networkInterfaces()))
      for (const entry of list ?? [])
        all.add(entry.address);
  }
  const hosts = new Set();
  for (const name of all) {
    const bare = name.toLowerCase();
    const shown = net.isIPv6(bare) ? `[${bare}]` : bare;
    hosts.add(`${shown}:${port}`);
    if (port === 80)
      hosts.add(shown);
  }
  return hosts;
}

// The validators of a file: an entity tag of its size and modification time (to the
// millisecond), and its modification time to the second as HTTP dates count it.
function validators(found) {
  const ms = found.mtime.getTime();
  return { etag: `"${found.size.toString(16)}-${ms.toString(16)}"`, seconds: Math.floor(ms / 1000) };
}

// Whether the request's conditions say the browser holds this version: If-None-Match when
// sent (any of its tags, weak or not, or *), else If-Modified-Since.
function notModified(request, tags) {
  const match = request.headers['if-none-match'];
  if (match !== undefined)
    return match.split(',').some((t) => t.trim() === '*' || t.trim().replace(/^W\//, '') === tags.etag);
  const since = Date.parse(request.headers['if-modified-since'] ?? '');
  return Number.isFinite(since) && Math.floor(since / 1000) >= tags.seconds;
}

// Starts serving `root`. Resolves to the listening http.Server (server.address().port
// tells the port when 0 was asked for). `names` are further host names it answers to.
export async function startServer({ root, port = 8080, host = '127.0.0.1', isolation = true, names = [] }) {
  const base = await fs.realpath(path.resolve(root));
  let hosts = new Set();
  const server = http.createServer(async (request, response) => {
    const headers = { 'Cache-Control': 'no-cache', 'X-Content-Type-Options': 'nosniff' };
    if (isolation) {
      headers['Cross-Origin-Opener-Policy'] = 'same-origin';
      headers['Cross-Origin-Embedder-Policy'] = 'require-corp';
      headers['Cross-Origin-Resource-Policy'] = 'same-origin';
    }
    const text = { ...headers, 'Content-Type': 'text/plain; charset=utf-8' };
    if (!hosts.has((request.headers.host ?? '').toLowerCase())) {
      response.writeHead(421, text).end('This server does not answer to that host name\n');
      return;
    }
    if (request.method !== 'GET' && request.method !== 'HEAD') {
      response.writeHead(405, { ...headers, Allow: 'GET, HEAD' }).end();
      return;
    }
    const found = await openFile(base, request.url);
    if (!found) {
      response.writeHead(404, text).end('Not found\n');
      return;
    }
    if (response.destroyed) { // the client left while the file was looked up
      await found.handle.close();
      return;
    }
    headers['Cache-Control'] = cacheControl(found.file);
    const tags = validators(found);
    headers.ETag = tags.etag;
    headers['Last-Modified'] = new Date(tags.seconds * 1000).toUTCString();
    if (notModified(request, tags)) {
      await found.handle.close();
      response.writeHead(304, headers).end();
      return;
    }
    headers['Content-Type'] = TYPES[path.extname(found.file)] ?? 'application/octet-stream';
    headers['Content-Length'] = found.size;
    response.writeHead(200, headers);
    if (request.method === 'HEAD') {
      await found.handle.close();
      response.end();
      return;
    }
    // pipeline destroys both ends when either fails or the client goes away, and the
    // stream closes the file as it is destroyed.
    pipeline(found.handle.createReadStream({ autoClose: true }), response, () => {});
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, resolve);
  });
  hosts = allowedHosts(host, server.address().port, names);
  return server;
}

function usage(problem) {
  if (problem)
    console.error(`serve-web: ${problem}`);
  console.error('Usage: node scripts/serve-web.mjs [--port N] [--host ADDRESS] [--name HOST]... [--no-isolation] [FOLDER]');
  process.exit(2);
}

async function main(args) {
  const here = path.dirname(fileURLToPath(import.meta.url));
  let root = path.join(here, '..', 'build-web');
  let port = process.env.PORT ? Number(process.env.PORT) : 8080;
  let host = '127.0.0.1';
  let isolation = true;
  const names = [];
  for (let i = 0; i < args.length; i++) {
    const arg = args[i];
    if (arg === '--port')
      port = Number(args[++i]);
    else if (arg === '--host')
      host = args[++i];
    else if (arg === '--name' && args[i + 1])
      names.push(args[++i]);
    else if (arg === '--no-isolation')
      isolation = false;
    else if (arg === '--help' || arg === '-h')
      usage();
    else if (arg.startsWith('-'))
      usage(`unknown option ${arg}`);
    else
      root = arg;
  }
  if (!Number.isInteger(port) || port < 0 || port > 65535)
    usage('the port must be a whole number from 0 to 65535');
  if (!host)
    usage('--host needs an address');
  try {
    await fs.access(path.join(root, 'index.html'));
  } catch {
    console.error(`serve-web: ${root} holds no index.html; run make web first`);
    process.exit(1);
  }
  try {
    const server = await startServer({ root, port, host, isolation, names });
    const { port: bound } = server.address();
    console.log(`Serving ${path.resolve(root)} at http://${host}:${bound}/` +
      (isolation ? ' (cross-origin isolated)' : ' (not isolated: one drawing thread)'));
  } catch (e) {
    console.error(`serve-web: cannot listen on ${host}:${port}: ${e.message}`);
    process.exit(1);
  }
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url))
  main(process.argv.slice(2));
