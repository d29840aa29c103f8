// The Quelmar engine's sound on the page's audio thread: an AudioWorkletProcessor ("quelmar-sound")
// that empties the ring the engine's mixer fills (src/platform/web/web_audio.cpp says why the ring
// is where it is). The page adds this module and makes the node with
//   processorOptions: {memory: <the engine's SharedArrayBuffer>, ring: <the ring's byte address>,
//                      record: <true: post copies of every output block back through the port>}
// The ring: eight 32-bit words (0 written, 1 read, 2 quanta, 3 underrun, 4 closed, 5 capacity,
// 6 rate) and then `capacity` interleaved stereo int16 frames.
// Output: two channels of float, the ring's int16 / 32768; silence when the ring is empty. When the
// context does not run at the ring's rate (a browser that would not make one at 44.1 kHz), frames
// are resampled by straight lines between neighbours: plain, and good enough for a fallback.
'use strict';

const WRITTEN = 0, READ = 1, QUANTA = 2, UNDERRUN = 3, CLOSED = 4, CAPACITY = 5, RATE = 6;
const HEADER_BYTES = 32;
const RECORD_FRAMES = 4096; // frames in each recorded block posted back

class QuelmarSoundProcessor extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const o = (options && options.processorOptions) || {};
    this.words = new Int32Array(o.memory, o.ring, 8);
    const capacity = this.words[CAPACITY];
    this.frames = new Int16Array(o.memory, o.ring + HEADER_BYTES, capacity * 2);
    this.mask = capacity - 1;
    this.step = (this.words[RATE] || 44100) / sampleRate; // ring frames for each output frame
    this.exact = this.step === 1;
    this.frac = 1; // position between `prev` and `next` (1: `next` is still to be read)
    this.prev = [0, 0];
    this.next = [0, 0];
    this.hadSound = false; // silence before the first frame is no underrun
    this.record = o.record ? { left: new Float32Array(RECORD_FRAMES), right: new Float32Array(RECORD_FRAMES), at: 0 } : null;
  }

  // Reads up to `count` ring frames into left/right from `offset`; returns how many it read.
  readExact(left, right, offset, count) {
    const w = this.words;
    const read = Atomics.load(w, READ) >>> 0;
    let available = (Atomics.load(w, WRITTEN) - read) >>> 0;
    if (available > this.mask + 1) available = 0; // never more than the ring: taken for empty
    const n = Math.min(count, available);
    for (let i = 0; i < n; i++) {
      const at = ((read + i) & this.mask) * 2;
      left[offset + i] = this.frames[at] / 32768;
      right[offset + i] = this.frames[at + 1] / 32768;
    }
    if (n > 0) {
      Atomics.store(w, READ, (read + n) | 0);
      Atomics.notify(w, READ);
    }
    return n;
  }

  // One ring frame into `into`; false when the ring is empty.
  readOne(into) {
    const w = this.words;
    const read = Atomics.load(w, READ) >>> 0;
    const available = (Atomics.load(w, WRITTEN) - read) >>> 0;
    if (available === 0 || available > this.mask + 1) return false;
    const at = (read & this.mask) * 2;
    into[0] = this.frames[at] / 32768;
    into[1] = this.frames[at + 1] / 32768;
    Atomics.store(w, READ, (read + 1) | 0);
    return true;
  }

  readResampled(left, right, count) {
    let n = 0;
    for (; n < count; n++) {
      let ok = true;
      while (this.frac >= 1) {
        const t = this.prev; this.prev = this.next; this.next = t;
        if (!this.readOne(this.next)) { ok = false; break; }
        this.frac -= 1;
      }
      if (!ok) {
        // Nothing to go on to: the frame read last is where the next sound starts from.
        const t = this.prev; this.prev = this.next; this.next = t;
        break;
      }
      left[n] = this.prev[0] + (this.next[0] - this.prev[0]) * this.frac;
      right[n] = this.prev[1] + (this.next[1] - this.prev[1]) * this.frac;
      this.frac += this.step;
    }
    Atomics.notify(this.words, READ);
    return n;
  }

  process(inputs, outputs) {
    const out = outputs[0];
    const left = out[0];
    const right = out[1] || new Float32Array(left.length);
    const count = left.length;
    const got = this.exact ? this.readExact(left, right, 0, count) : this.readResampled(left, right, count);
    if (got > 0) this.hadSound = true;
    if (got < count) {
      left.fill(0, got);
      right.fill(0, got);
      if (this.hadSound) Atomics.add(this.words, UNDERRUN, count - got);
    }
    Atomics.add(this.words, QUANTA, 1);
    if (this.record) this.keep(left, right);
    // Once the engine has ended and everything it wrote has been played, the node may go.
    return !(got === 0 && Atomics.load(this.words, CLOSED) === 1);
  }

  keep(left, right) {
    const r = this.record;
    for (let i = 0; i < left.length; i++) {
      r.left[r.at] = left[i];
      r.right[r.at] = right[i];
      if (++r.at === RECORD_FRAMES) {
        this.port.postMessage({ left: r.left, right: r.right }, [r.left.buffer, r.right.buffer]);
        r.left = new Float32Array(RECORD_FRAMES);
        r.right = new Float32Array(RECORD_FRAMES);
        r.at = 0;
      }
    }
  }
}

registerProcessor('quelmar-sound', QuelmarSoundProcessor);
