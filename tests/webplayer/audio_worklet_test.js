#!/usr/bin/env node
// web/quelmar-audio-worklet.js under Node.js, with the AudioWorklet's globals stood in for: what
// it plays from the engine's ring (values, channels, wrapping round the ring's end), silence and
// the underrun count when the ring runs dry, the read index and its wake-up, a read index the
// ring does not believe, resampling for a context of another rate, the end once the engine has
// closed the ring, and the recorded copies.
//   node tests/webplayer/audio_worklet_test.js
'use strict';
const fs = require('fs');
const path = require('path');
const vm = require('vm');
const { assert } = require('./lib/harness');

const SOURCE = fs.readFileSync(path.join(__dirname, '../../web/quelmar-audio-worklet.js'), 'utf8');
const WRITTEN = 0, READ = 1, QUANTA = 2, UNDERRUN = 3, CLOSED = 4, CAPACITY = 5, RATE = 6;

// A ring as web_audio.cpp lays it out, at byte 64 of a shared buffer, and a processor on it made
// as the page makes it, in a context of `rate` frames a second.
function setup({ capacity = 16, rate = 44100, record = false } = {}) {
  const memory = new SharedArrayBuffer(64 + 32 + capacity * 4 + 64);
  const words = new Int32Array(memory, 64, 8);
  const frames = new Int16Array(memory, 96, capacity * 2);
  words[CAPACITY] = capacity;
  words[RATE] = 44100;
  const posted = [];
  let Processor = null;
  const context = {
    sampleRate: rate,
    AudioWorkletProcessor: class { constructor() { this.port = { postMessage: (m) => posted.push(m) }; } },
    registerProcessor: (name, cls) => { assert(name === 'quelmar-sound', `registered as ${name}`); Processor = cls; },
    Atomics, Int16Array, Int32Array, Float32Array, Math,
  };
  vm.runInNewContext(SOURCE, context);
  const processor = new Processor({ processorOptions: { memory, ring: 64, record } });
  let written = 0;
  return {
    words, posted, processor,
    // Writes stereo frames [[l, r], ...] as the mixer's thread does.
    write(list) {
      for (const [l, r] of list) {
        const at = (written % capacity) * 2;
        frames[at] = l;
        frames[at + 1] = r;
        written++;
      }
      Atomics.store(words, WRITTEN, written | 0);
    },
    // One render quantum of `n` frames: [left, right, keepAlive].
    render(n) {
      const out = [new Float32Array(n), new Float32Array(n)];
      out[0].fill(9); out[1].fill(9); // what a browser's buffers held before
      const alive = processor.process([], [out]);
      return [Array.from(out[0]), Array.from(out[1]), alive];
    },
  };
}

function near(a, b, what) {
  assert(a.length === b.length && a.every((v, i) => Math.abs(v - b[i]) < 1e-6),
    `${what}: ${JSON.stringify(a)}, not ${JSON.stringify(b)}`);
}

const cases = [
  ['plays the frames as floats, left and right', () => {
    const r = setup();
    r.write([[16384, -32768], [-16384, 32767], [0, 1]]);
    const [l, rt, alive] = r.render(3);
    near(l, [0.5, -0.5, 0], 'left');
    near(rt, [-1, 32767 / 32768, 1 / 32768], 'right');
    assert(alive, 'the processor gave up while the engine runs');
    assert(r.words[READ] === 3 && r.words[QUANTA] === 1, `read ${r.words[READ]}, quanta ${r.words[QUANTA]}`);
  }],

  ['wraps round the end of the ring', () => {
    const r = setup({ capacity: 16 });
    const seen = [];
    for (let round = 0; round < 5; round++) {
      const list = [];
      for (let i = 0; i < 7; i++) list.push([(round * 7 + i) * 100, -(round * 7 + i) * 100]);
      r.write(list);
      const [l, rt] = r.render(7);
      seen.push(...l.map((v, i) => [v, rt[i]]));
    }
    seen.forEach(([l, rt], i) => {
      assert(Math.abs(l - i * 100 / 32768) < 1e-6 && Math.abs(rt + i * 100 / 32768) < 1e-6, `frame ${i}: ${l}, ${rt}`);
    });
    assert(r.words[UNDERRUN] === 0, `underruns counted: ${r.words[UNDERRUN]}`);
  }],

  ['silence and underruns when the ring runs dry, none before the first sound', () => {
    const r = setup();
    let [l, rt] = r.render(4);
    near(l, [0, 0, 0, 0], 'left before any sound');
    near(rt, [0, 0, 0, 0], 'right before any sound');
    assert(r.words[UNDERRUN] === 0, 'silence before the first sound counted as underrun');
    r.write([[3276, 3276], [3276, 3276]]);
    [l] = r.render(4);
    near(l, [3276 / 32768, 3276 / 32768, 0, 0], 'left, two frames and then silence');
    assert(r.words[UNDERRUN] === 2, `underrun ${r.words[UNDERRUN]}, not the 2 frames missing`);
    r.render(4);
    assert(r.words[UNDERRUN] === 6, `underrun ${r.words[UNDERRUN]}, not 6`);
  }],

  ['a read index past what was written reads nothing', () => {
    const r = setup({ capacity: 16 });
    r.write([[1000, 1000]]);
    Atomics.store(r.words, READ, 5); // a torn or broken index: 1 - 5 is "4 billion frames"
    const [l] = r.render(2);
    near(l, [0, 0], 'left');
    assert(r.words[READ] === 5, `the read index moved to ${r.words[READ]}`);
  }],

  ['indices past 2^31 and round 2^32', () => {
    const r = setup({ capacity: 16 });
    Atomics.store(r.words, READ, -3); // 2^32 - 3 as the engine's uint32
    Atomics.store(r.words, WRITTEN, -3);
    const frames = new Int16Array(r.words.buffer, 96, 32);
    for (let k = 0; k < 6; k++) {
      const at = (((0x100000000 - 3 + k) >>> 0) & 15) * 2;
      frames[at] = (k + 1) * 1000;
      frames[at + 1] = 0;
    }
    Atomics.store(r.words, WRITTEN, 3);
    const [l] = r.render(6);
    near(l, [1, 2, 3, 4, 5, 6].map((k) => k * 1000 / 32768), 'left across 2^32');
    assert(r.words[READ] === 3, `read index ${r.words[READ]}, not 3`);
  }],

  ['wakes the engine waiting on the read index', async () => {
    const r = setup();
    r.write([[1, 1], [2, 2]]);
    // A thread waiting as web_audio.cpp's write() waits: on the read index while it holds 0.
    const code = `const { workerData, parentPort } = require('worker_threads');
      const w = new Int32Array(workerData, 64, 8);
      parentPort.postMessage('waiting');
      parentPort.postMessage(Atomics.wait(w, 1, 0, 10000));`;
    const { Worker } = require('worker_threads');
    const worker = new Worker(code, { eval: true, workerData: r.words.buffer });
    const result = await new Promise((resolve, reject) => {
      worker.on('message', (m) => {
        if (m === 'waiting') setTimeout(() => r.render(2), 50);
        else resolve(m);
      });
      worker.on('error', reject);
    });
    await worker.terminate();
    assert(result === 'ok', `the waiting thread ended with ${result}, not woken`);
  }],

  ['resamples for a context of 48 kHz', () => {
    const r = setup({ capacity: 1024, rate: 48000 });
    // A ramp: straight lines between neighbours keep it a ramp at 44100/48000 of the step, one
    // frame late (the line starts from a silent frame before the first).
    const list = [];
    for (let i = 0; i < 600; i++) list.push([i * 10, -i * 10]);
    r.write(list);
    const [l, rt] = r.render(512);
    const step = 44100 / 48000;
    for (let i = 1; i < 512; i++) {
      const want = Math.max(0, i * step - 1) * 10 / 32768;
      assert(Math.abs(l[i] - want) < 1e-5 && Math.abs(rt[i] + want) < 1e-5, `frame ${i}: ${l[i]}, not ${want}`);
    }
    const read = r.words[READ];
    assert(Math.abs(read - 512 * step) <= 2, `read ${read} ring frames for 512 at 48 kHz`);
  }],

  ['stops once the engine has closed the ring and it is empty', () => {
    const r = setup();
    r.write([[100, 100]]);
    Atomics.store(r.words, CLOSED, 1);
    let alive = r.render(4)[2];
    assert(alive, 'stopped with sound still in the ring');
    alive = r.render(4)[2];
    assert(!alive, 'went on after the engine closed the ring and it was played');
  }],

  ['posts copies of what it plays when recording', () => {
    const r = setup({ capacity: 8192, record: true });
    const list = [];
    for (let i = 0; i < 4096 + 128; i++) list.push([i % 1000, 7]);
    r.write(list);
    for (let q = 0; q < 33; q++) r.render(128);
    assert(r.posted.length === 1, `${r.posted.length} blocks posted, not 1`);
    const { left, right } = r.posted[0];
    assert(left.length === 4096 && right.length === 4096, `a block of ${left.length}`);
    assert(Math.abs(left[999] - 999 / 32768) < 1e-6 && Math.abs(right[4095] - 7 / 32768) < 1e-6, 'the copy differs');
  }],
];

(async () => {
  let failed = 0;
  for (const [name, fn] of cases) {
    try {
      await fn();
      console.log(`PASS audio_worklet/${name}`);
    } catch (e) {
      console.log(`FAIL audio_worklet/${name}: ${e.message}`);
      failed++;
    }
  }
  console.log(`${cases.length - failed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
})();
