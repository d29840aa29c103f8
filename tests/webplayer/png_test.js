#!/usr/bin/env node
// The harness's PNG reader and writer: pictures written and read back, every filter of the format,
// a snapshot of the native engine (when QUELMAR is given), damaged files refused with a reason, and
// a few thousand random damages of a good file, each read or refused with an Error and nothing else.
//   node tests/webplayer/png_test.js [QUELMAR] [--mutations N]
'use strict';
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const { encodePNG, decodePNG, comparePictures, crc32 } = require('./lib/png');
const { assert } = require('./lib/harness');

const argv = process.argv.slice(2);
const mi = argv.indexOf('--mutations');
const mutations = mi >= 0 ? Number(argv.splice(mi, 2)[1]) : 3000;
const quelmar = argv[0];

function chunk(type, data) {
  const b = Buffer.alloc(12 + data.length);
  b.writeUInt32BE(data.length, 0);
  b.write(type, 4, 'latin1');
  data.copy(b, 8);
  b.writeUInt32BE(crc32(b.subarray(4, 8 + data.length)), 8 + data.length);
  return b;
}
function ihdr(w, h, depth, color, interlace = 0) {
  const d = Buffer.alloc(13);
  d.writeUInt32BE(w, 0); d.writeUInt32BE(h, 4); d[8] = depth; d[9] = color; d[12] = interlace;
  return chunk('IHDR', d);
}
const SIG = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
function png(...chunks) { return Buffer.concat([SIG, ...chunks, chunk('IEND', Buffer.alloc(0))]); }

// Raw RGB rows filtered by each filter type in turn, as another writer would write them.
function filteredRGB(w, h, pixel) {
  const bpp = 3, stride = w * bpp;
  const img = Buffer.alloc(stride * h);
  for (let y = 0; y < h; y++) for (let x = 0; x < w; x++) pixel(x, y).forEach((v, c) => { img[y * stride + x * bpp + c] = v; });
  const raw = Buffer.alloc((stride + 1) * h);
  for (let y = 0; y < h; y++) {
    const f = y % 5;
    raw[y * (stride + 1)] = f;
    for (let i = 0; i < stride; i++) {
      const x = img[y * stride + i];
      const a = i >= bpp ? img[y * stride + i - bpp] : 0;
      const b = y > 0 ? img[(y - 1) * stride + i] : 0;
      const c = y > 0 && i >= bpp ? img[(y - 1) * stride + i - bpp] : 0;
      const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const pred = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][f];
      raw[y * (stride + 1) + 1 + i] = (x - pred) & 0xff;
    }
  }
  return { raw, img };
}

const DAMAGED = [
  ['no signature', Buffer.from('GIF89a'), 'not a PNG'],
  ['cut in a chunk', png(ihdr(2, 2, 8, 6)).subarray(0, 30), 'more than the file holds'],
  ['cut between chunks', png(ihdr(2, 2, 8, 6)).subarray(0, 36), 'cut short at byte 33'],
  ['16-bit', png(ihdr(2, 2, 16, 2), chunk('IDAT', zlib.deflateSync(Buffer.alloc(2 * 13)))), 'bit depth 16'],
  ['palette', png(ihdr(2, 2, 8, 3), chunk('IDAT', zlib.deflateSync(Buffer.alloc(6)))), 'colour type 3'],
  ['interlaced', png(ihdr(2, 2, 8, 2, 1), chunk('IDAT', zlib.deflateSync(Buffer.alloc(14)))), 'interlaced'],
  ['too few bytes', png(ihdr(4, 4, 8, 2), chunk('IDAT', zlib.deflateSync(Buffer.alloc(20)))), 'not the 52'],
  ['too many bytes', png(ihdr(1, 1, 8, 2), chunk('IDAT', zlib.deflateSync(Buffer.alloc(5000)))), 'more than the 4 bytes'],
  ['bad filter', png(ihdr(1, 1, 8, 2), chunk('IDAT', zlib.deflateSync(Buffer.from([7, 1, 2, 3])))), 'unknown filter 7'],
  ['huge', png(ihdr(100000, 100000, 8, 6)), 'too large'],
  ['no data', png(ihdr(1, 1, 8, 2)), 'no image data'],
  ['bad crc', (() => { const b = png(ihdr(1, 1, 8, 2), chunk('IDAT', zlib.deflateSync(Buffer.alloc(4)))); b[20] ^= 1; return b; })(), 'wrong CRC'],
  ['lying length', (() => { const b = png(ihdr(1, 1, 8, 2)); b.writeUInt32BE(0x7fffffff, 8); return b; })(), 'more than the file holds'],
  ['unknown critical', png(ihdr(1, 1, 8, 2), chunk('ABCD', Buffer.alloc(1)), chunk('IDAT', zlib.deflateSync(Buffer.alloc(4)))), 'critical chunk'],
];

let passed = 0, failed = 0;
function check(name, fn) {
  try { fn(); passed++; console.log(`PASS png/${name}`); } catch (e) { failed++; console.log(`FAIL png/${name}: ${e.message}`); }
}

check('round trip', () => {
  const rgba = Buffer.alloc(7 * 5 * 4);
  for (let i = 0; i < rgba.length; i++) rgba[i] = (i * 37) & 0xff;
  const back = decodePNG(encodePNG({ width: 7, height: 5, rgba }));
  assert(back.width === 7 && back.height === 5 && back.rgba.equals(rgba), 'a written picture reads back otherwise');
  const other = Buffer.from(rgba); other[4 * 9 + 2] ^= 0xff; other[4 * 30] ^= 1;
  const cmp = comparePictures({ width: 7, height: 5, rgba: other }, back);
  assert(cmp.differing === 2 && cmp.first[0].x === 2 && cmp.first[0].y === 1 && cmp.first[1].x === 2 && cmp.first[1].y === 4, cmp.text);
  assert(comparePictures({ width: 5, height: 7, rgba }, back).sizeDiffers, 'different sizes compare');
});

check('filters', () => {
  const { raw, img } = filteredRGB(9, 10, (x, y) => [x * 29 & 0xff, y * 23 & 0xff, (x * y * 7) & 0xff]);
  const pic = decodePNG(png(ihdr(9, 10, 8, 2), chunk('IDAT', zlib.deflateSync(raw).subarray(0, 20)),
    chunk('IDAT', zlib.deflateSync(raw).subarray(20))));
  for (let p = 0; p < 90; p++) {
    for (let c = 0; c < 3; c++) assert(pic.rgba[p * 4 + c] === img[p * 3 + c], `pixel ${p} channel ${c}`);
    assert(pic.rgba[p * 4 + 3] === 255, 'RGB is not opaque');
  }
});

check('damaged files', () => {
  for (const [name, bytes, reason] of DAMAGED) {
    let message = null;
    try { decodePNG(bytes); } catch (e) { message = e.message; }
    assert(message !== null && message.includes(reason), `${name}: ${message === null ? 'read' : JSON.stringify(message)}, not ${JSON.stringify(reason)}`);
  }
});

if (quelmar) {
  check('native snapshot', () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qm-png-'));
    try {
      const file = path.join(dir, 'line.png');
      execFileSync(quelmar, ['--seconds', '1', '--snapshot', file, 'eval', 'ht pu setpos [-100 0] pd fd 50'], { stdio: 'pipe', env: { ...process.env, QUELMAR_BACKEND: 'headless', QUELMAR_AUDIO: 'null' } });
      const pic = decodePNG(fs.readFileSync(file));
      assert(pic.width === 796 && pic.height === 499, `the page is ${pic.width} x ${pic.height}`);
      // The line goes up 50 pixels from 100 pixels left of the centre (turtle hidden); far from it, white.
      const at = (x, y) => Array.from(pic.rgba.subarray((y * pic.width + x) * 4, (y * pic.width + x) * 4 + 4));
      const cx = Math.floor(pic.width / 2) - 100, cy = Math.floor(pic.height / 2);
      let dark = 0;
      for (let y = cy - 45; y < cy - 5; y++) for (let x = cx - 2; x <= cx + 2; x++) if (at(x, y)[0] < 100) { dark++; break; }
      assert(dark === 40, `the line shows on ${dark} of 40 rows near x ${cx}`);
      assert(JSON.stringify(at(700, 50)) === '[255,255,255,255]', `the page away from the line is ${at(700, 50)}`);
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
}

check(`random damage (${mutations})`, () => {
  const rgba = Buffer.alloc(16 * 12 * 4);
  for (let i = 0; i < rgba.length; i++) rgba[i] = (i * 13) ^ (i >> 3);
  const good = [encodePNG({ width: 16, height: 12, rgba }), png(ihdr(9, 10, 8, 2), chunk('IDAT', zlib.deflateSync(filteredRGB(9, 10, (x, y) => [x, y, x ^ y]).raw)))];
  let x = 12345;
  const rnd = (n) => { x ^= x << 13; x >>>= 0; x ^= x >>> 17; x ^= x << 5; x >>>= 0; return x % n; };
  let read = 0;
  for (let i = 0; i < mutations; i++) {
    const b = Buffer.from(good[i % 2]);
    const kind = rnd(3);
    if (kind === 0) for (let k = 1 + rnd(4); k > 0; k--) b[rnd(b.length)] = rnd(256);
    const bytes = kind === 1 ? b.subarray(0, rnd(b.length)) : b;
    if (kind === 2) { b.writeUInt32BE(rnd(0xffffffff), 8 + rnd(2) * 4 + 8); }
    try {
      const pic = decodePNG(bytes);
      assert(pic.rgba.length === pic.width * pic.height * 4, `mutation ${i}: a picture of the wrong size`);
      read++;
    } catch (e) {
      assert(e instanceof Error && e.message.length > 0, `mutation ${i}: threw ${e}`);
      if (e.message.startsWith('mutation')) throw e;
    }
  }
  console.log(`  ${read} of ${mutations} damaged files still read (damage outside what is checked)`);
});

console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
