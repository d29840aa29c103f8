// PNG files for the web player's tests: writing RGBA pictures, reading the 8-bit RGB and RGBA
// non-interlaced ones that the engine's snapshots are, and comparing two pictures pixel by pixel.
// The reader checks everything it reads (chunk lengths and CRCs, the header, the filters and the
// amount of data) and throws an Error that says what is wrong.
'use strict';
const zlib = require('zlib');

const SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
const MAX_PIXELS = 1 << 26; // 64 M pixels: larger than any page, small enough to hold in memory

const CRC_TABLE = (() => {
  const t = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    t[n] = c >>> 0;
  }
  return t;
})();
function crc32(buf) {
  let c = 0xffffffff;
  for (let i = 0; i < buf.length; i++) c = CRC_TABLE[(c ^ buf[i]) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'ascii');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

// {width, height, rgba} -> PNG bytes (8-bit RGBA, no filter).
function encodePNG({ width, height, rgba }) {
  if (!(width > 0 && height > 0) || rgba.length !== width * height * 4) {
    throw new Error(`encodePNG: ${rgba.length} bytes are not ${width} x ${height} RGBA pixels`);
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 6; // RGBA
  const stride = width * 4;
  const raw = Buffer.alloc((stride + 1) * height);
  for (let y = 0; y < height; y++) {
    raw[y * (stride + 1)] = 0;
    Buffer.from(rgba.buffer, rgba.byteOffset + y * stride, stride).copy(raw, y * (stride + 1) + 1);
  }
  return Buffer.concat([SIGNATURE, chunk('IHDR', ihdr), chunk('IDAT', zlib.deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}

function paeth(a, b, c) {
  const p = a + b - c;
  const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// PNG bytes -> {width, height, rgba} (RGB is given alpha 255).
function decodePNG(buf) {
  if (!Buffer.isBuffer(buf)) buf = Buffer.from(buf);
  if (buf.length < 8 || !buf.subarray(0, 8).equals(SIGNATURE)) throw new Error('not a PNG file (no signature)');
  let at = 8;
  let header = null;
  const idat = [];
  let ended = false;
  while (!ended) {
    if (at + 12 > buf.length) throw new Error(`PNG cut short at byte ${at}`);
    const length = buf.readUInt32BE(at);
    const type = buf.toString('latin1', at + 4, at + 8);
    if (length > buf.length - at - 12) throw new Error(`PNG chunk ${JSON.stringify(type)} claims ${length} bytes, more than the file holds`);
    const data = buf.subarray(at + 8, at + 8 + length);
    const crc = buf.readUInt32BE(at + 8 + length);
    if (crc32(buf.subarray(at + 4, at + 8 + length)) !== crc) throw new Error(`PNG chunk ${JSON.stringify(type)} has a wrong CRC`);
    at += 12 + length;
    if (!header && type !== 'IHDR') throw new Error('PNG does not begin with IHDR');
    if (type === 'IHDR') {
      if (header) throw new Error('PNG has two IHDR chunks');
      if (length !== 13) throw new Error('PNG IHDR is not 13 bytes');
      header = {
        width: data.readUInt32BE(0), height: data.readUInt32BE(4), depth: data[8], color: data[9],
        compression: data[10], filter: data[11], interlace: data[12],
      };
      if (header.width === 0 || header.height === 0) throw new Error('PNG has no pixels');
      if (header.width * header.height > MAX_PIXELS) throw new Error(`PNG of ${header.width} x ${header.height} is too large`);
      if (header.depth !== 8 || (header.color !== 2 && header.color !== 6)) {
        throw new Error(`PNG of bit depth ${header.depth} and colour type ${header.color}: only 8-bit RGB (2) and RGBA (6) are read`);
      }
      if (header.compression !== 0 || header.filter !== 0) throw new Error('PNG with an unknown compression or filter method');
      if (header.interlace !== 0) throw new Error('interlaced PNG is not read');
    } else if (type === 'IDAT') {
      idat.push(data);
    } else if (type === 'IEND') {
      ended = true;
    } else if (type === 'PLTE') {
      // allowed (a suggested palette) and not needed for RGB
    } else if (!(type.charCodeAt(0) & 0x20)) {
      throw new Error(`PNG has a critical chunk ${JSON.stringify(type)} this reader does not know`);
    }
  }
  if (idat.length === 0) throw new Error('PNG has no image data');
  const { width, height, color } = header;
  const channels = color === 6 ? 4 : 3;
  const stride = width * channels;
  const expected = (stride + 1) * height;
  let raw;
  try {
    raw = zlib.inflateSync(Buffer.concat(idat), { maxOutputLength: expected + 1 });
  } catch (e) {
    if (e.code === 'ERR_BUFFER_TOO_LARGE') throw new Error(`PNG image data is more than the ${expected} bytes of ${width} x ${height}`);
    throw new Error(`PNG image data does not inflate: ${e.message}`);
  }
  if (raw.length !== expected) throw new Error(`PNG image data is ${raw.length} bytes, not the ${expected} of ${width} x ${height}`);
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = y * stride;
    const up = out - stride;
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? pixels[out + i - channels] : 0;
      const b = y > 0 ? pixels[up + i] : 0;
      const c = y > 0 && i >= channels ? pixels[up + i - channels] : 0;
      let v;
      switch (filter) {
        case 0: v = line[i]; break;
        case 1: v = line[i] + a; break;
        case 2: v = line[i] + b; break;
        case 3: v = line[i] + ((a + b) >> 1); break;
        case 4: v = line[i] + paeth(a, b, c); break;
        default: throw new Error(`PNG line ${y} has an unknown filter ${filter}`);
      }
      pixels[out + i] = v & 0xff;
    }
  }
  if (channels === 4) return { width, height, rgba: pixels };
  const rgba = Buffer.alloc(width * height * 4);
  for (let p = 0, q = 0; p < pixels.length; p += 3, q += 4) {
    rgba[q] = pixels[p]; rgba[q + 1] = pixels[p + 1]; rgba[q + 2] = pixels[p + 2]; rgba[q + 3] = 255;
  }
  return { width, height, rgba };
}

// Compares two pictures: {same, sizeDiffers, differing, first: [{x, y, actual, expected}]}.
function comparePictures(actual, expected, firstCount = 5) {
  if (actual.width !== expected.width || actual.height !== expected.height) {
    return { same: false, sizeDiffers: true, differing: -1, first: [],
      text: `sizes differ: ${actual.width} x ${actual.height} against ${expected.width} x ${expected.height}` };
  }
  let differing = 0;
  const first = [];
  const a = actual.rgba, e = expected.rgba;
  for (let i = 0; i < a.length; i += 4) {
    if (a[i] !== e[i] || a[i + 1] !== e[i + 1] || a[i + 2] !== e[i + 2] || a[i + 3] !== e[i + 3]) {
      if (first.length < firstCount) {
        const p = i / 4;
        first.push({ x: p % actual.width, y: Math.floor(p / actual.width),
          actual: Array.from(a.subarray(i, i + 4)), expected: Array.from(e.subarray(i, i + 4)) });
      }
      differing++;
    }
  }
  const text = differing === 0 ? 'the pictures are the same'
    : `${differing} pixels differ; first: ` +
      first.map((d) => `(${d.x},${d.y}) rgba(${d.actual}) != rgba(${d.expected})`).join(', ');
  return { same: differing === 0, sizeDiffers: false, differing, first, text };
}

// The part of a picture at (x, y), w x h (which must lie inside it).
function cropPicture(picture, x, y, w, h) {
  if (!(x >= 0 && y >= 0 && w > 0 && h > 0 && x + w <= picture.width && y + h <= picture.height)) {
    throw new Error(`cropPicture: ${w} x ${h} at (${x},${y}) is not inside ${picture.width} x ${picture.height}`);
  }
  const rgba = Buffer.alloc(w * h * 4);
  for (let row = 0; row < h; row++) {
    const from = ((y + row) * picture.width + x) * 4;
    picture.rgba.copy(rgba, row * w * 4, from, from + w * 4);
  }
  return { width: w, height: h, rgba };
}

// A picture of where two of one size differ: the expected picture faded, differing pixels in red.
function differencePicture(actual, expected) {
  const rgba = Buffer.alloc(expected.rgba.length);
  for (let i = 0; i < rgba.length; i += 4) {
    const same = actual.rgba[i] === expected.rgba[i] && actual.rgba[i + 1] === expected.rgba[i + 1] &&
      actual.rgba[i + 2] === expected.rgba[i + 2] && actual.rgba[i + 3] === expected.rgba[i + 3];
    for (let c = 0; c < 3; c++) rgba[i + c] = same ? 192 + (expected.rgba[i + c] >> 2) : c === 0 ? 255 : 0;
    rgba[i + 3] = 255;
  }
  return { width: expected.width, height: expected.height, rgba };
}

module.exports = { encodePNG, decodePNG, comparePictures, cropPicture, differencePicture, crc32 };
