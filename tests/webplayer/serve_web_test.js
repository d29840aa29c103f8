#!/usr/bin/env node
// tools/serve-web as a process: the isolation headers, types and lengths, HEAD, refused methods,
// folders, and every way of naming a file outside its folder.
//   node tests/webplayer/serve_web_test.js
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const http = require('http');
const { startServer, assert } = require('./lib/harness');

// A raw request, so that the path is sent exactly as written (fetch would tidy "..").
function get(url, rawPath, method = 'GET') {
  const u = new URL(url);
  return new Promise((resolve, reject) => {
    const req = http.request({ host: u.hostname, port: u.port, path: rawPath, method }, (res) => {
      const parts = [];
      res.on('data', (d) => parts.push(d));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(parts) }));
    });
    req.on('error', reject);
    req.end();
  });
}

const TYPES = [
  ['/player.html', 'text/html; charset=utf-8'],
  ['/quelmar-engine.js', 'text/javascript; charset=utf-8'],
  ['/quelmar-engine.wasm', 'application/wasm'],
  ['/quelmar-engine.data', 'application/octet-stream'],
  ['/p/Garden.IMP', 'application/octet-stream'],
  ['/p/pkg.iip?x=1', 'application/octet-stream'],
];
const OUTSIDE = ['/../secret.txt', '/%2e%2e/secret.txt', '/p/..%2f..%2fsecret.txt', '/p/%2E%2E/%2E%2E/secret.txt',
  '/..%5csecret.txt', '/p%00.html', '/%ZZ', 'secret.txt', '/p/../../secret.txt'];

(async () => {
  const top = fs.mkdtempSync(path.join(os.tmpdir(), 'qm-serve-web-'));
  const root = path.join(top, 'root');
  fs.mkdirSync(path.join(root, 'p'), { recursive: true });
  fs.writeFileSync(path.join(top, 'secret.txt'), 'secret');
  const files = { 'player.html': '<!DOCTYPE html>', 'quelmar-engine.js': '//', 'quelmar-engine.wasm': '\0asm\x01\0\0\0',
    'quelmar-engine.data': 'data', 'p/Garden.IMP': 'x'.repeat(1000), 'p/pkg.iip': 'y' };
  for (const [n, t] of Object.entries(files)) fs.writeFileSync(path.join(root, n), t);
  let passed = 0, failed = 0;
  const check = async (name, fn) => {
    try { await fn(); passed++; console.log(`PASS serve-web/${name}`); } catch (e) { failed++; console.log(`FAIL serve-web/${name}: ${e.message}`); }
  };
  const server = await startServer(root);
  const plain = await startServer(root, ['--no-isolation']);
  try {
    await check('types and headers', async () => {
      for (const [p, type] of TYPES) {
        const r = await get(server.url, p);
        assert(r.status === 200, `${p}: ${r.status}`);
        assert(r.headers['content-type'] === type, `${p}: Content-Type ${r.headers['content-type']}, not ${type}`);
        assert(Number(r.headers['content-length']) === r.body.length, `${p}: Content-Length ${r.headers['content-length']} for ${r.body.length} bytes`);
        assert(r.headers['cross-origin-opener-policy'] === 'same-origin' && r.headers['cross-origin-embedder-policy'] === 'require-corp' &&
          r.headers['cross-origin-resource-policy'] === 'same-origin', `${p}: isolation headers ${JSON.stringify(r.headers)}`);
      }
      const r = await get(plain.url, '/player.html');
      assert(r.status === 200 && !r.headers['cross-origin-embedder-policy'], '--no-isolation still sends the headers');
    });
    await check('head and methods', async () => {
      const h = await get(server.url, '/p/Garden.IMP', 'HEAD');
      assert(h.status === 200 && h.headers['content-length'] === '1000' && h.body.length === 0, `HEAD: ${h.status} ${h.headers['content-length']} ${h.body.length}`);
      const p = await get(server.url, '/player.html', 'POST');
      assert(p.status === 405 && p.headers.allow === 'GET, HEAD', `POST: ${p.status}`);
    });
    await check('folders and missing files', async () => {
      const d = await get(server.url, '/p');
      assert(d.status === 301 && d.headers.location === '/p/', `/p: ${d.status} ${d.headers.location}`);
      assert((await get(server.url, '/p/')).status === 404, 'a folder without index.html is listed');
      assert((await get(server.url, '/none.imp')).status === 404, 'a missing file is not 404');
    });
    await check('nothing outside the folder', async () => {
      for (const p of OUTSIDE) {
        const r = await get(server.url, p);
        assert(r.status >= 400 && !r.body.toString().includes('secret'), `${p}: ${r.status} ${r.body}`);
      }
    });
  } finally {
    server.stop();
    plain.stop();
    fs.rmSync(top, { recursive: true, force: true });
  }
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
})();
