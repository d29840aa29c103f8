#!/usr/bin/env node
// Sound in the page: a package that asks for sound, waits for a key and then plays two organ notes
// with a rest between and a wave file, run by player.html in headless Chromium. The player's sound
// button is clicked as a person would; the audio worklet posts back a copy of all it plays
// (Module.qmRecordAudio), whose loudness in 50 ms windows must show the two notes and the wave
// where they belong, silence before, between and after. And a wave keeps its time when nothing
// plays the sound: before the click, and after the page has suspended its audio.
//   node tests/webplayer/sound_test.js PLAYER_DIR QUELMAR
// (QUELMAR packs the project; a native build's or the web build's Node.js one.)
'use strict';
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { runCases, assert, REPO } = require('./lib/harness');
const { environment, commandLine, SKIP } = require('./lib/setup');

const args = commandLine('sound_test.js');
if (!args.quelmar || !fs.existsSync(args.quelmar)) {
  console.log('skipped: no quelmar to pack the project with was given');
  process.exit(SKIP);
}
if (fs.readFileSync(path.join(args.playerDir, 'quelmar-engine.js'), 'utf8').includes('fakeSeen')) {
  console.log('skipped: the stand-in engine makes no sound');
  process.exit(SKIP);
}

// Note 72 for 400 ms, 600 ms of rest, note 79 for 400 ms, 800 ms of rest, then short.wav (200 ms).
const PROJECT = `; The web player's sound test.
new "page [name page1]

to startup
rest 1
print "waiting
make "k readchar
setinstrument 19
note 72 400
rest 600
note 79 400
rest 800
playwave "short
print "played
end
`;
// What each sound lasts and when it starts after the one before, in ms.
const SOUNDS = [
  { name: 'note 72', length: 400, after: 0 },
  { name: 'note 79', length: 400, after: 1000 },
  { name: 'short.wav', length: 200, after: 1200 },
];
const WINDOW_MS = 50;
const LOUD = 0.01;    // -40 dB of full scale: a window where something sounds
const SILENT = 0.001; // -60 dB: a window of silence

// Three plays of short.wav timed before the click, then, after a key, again: playwave waits for
// every wave but the last, 400 ms.
const TIMED_PROJECT = `; The web player's sound test: waves timed without the page's audio.
new "page [name page1]

to startup
resettimer
(playwave "short "short "short)
print se "before timer
make "k readchar
resettimer
(playwave "short "short "short)
print se "suspended timer
end
`;

function pack(text) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qm-webplayer-sound-'));
  try {
    fs.writeFileSync(path.join(dir, 'sound.lgo'), text);
    const wave = path.join(REPO, 'tests/logo/sound/short.wav');
    execFileSync(args.quelmar, ['pack', '--file', wave, '-o', path.join(dir, 'sound.iip'), path.join(dir, 'sound.lgo')],
      { stdio: 'pipe' });
    return fs.readFileSync(path.join(dir, 'sound.iip'));
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

const HANDLE = 'document.querySelector("#player").quelmarPlayer';
const LOG = 'document.querySelector("#log").textContent';
const STATE = `({state: document.querySelector("#player").dataset.quelmarState, log: ${LOG},
  recorded: ${HANDLE} && ${HANDLE}.Module && ${HANDLE}.Module.qmRecordedAudio && ${HANDLE}.Module.qmRecordedAudio.frames})`;

// Runs of loud windows: [{start, end}] in window numbers, end exclusive.
function loudRuns(rms) {
  const runs = [];
  for (let i = 0; i < rms.length; i++) {
    if (rms[i] < LOUD) continue;
    const last = runs[runs.length - 1];
    if (last && last.end === i) last.end = i + 1;
    else runs.push({ start: i, end: i + 1 });
  }
  return runs;
}

const cases = [
  ['melody and wave reach the worklet', async ({ browser, server, folder, log }) => {
    folder.add('projects/sound.iip', pack(PROJECT));
    await browser.go(`${server.url}player.html?project=projects/sound.iip&log=1`);
    // The project asks for sound at once: the player shows its button.
    await browser.waitFor(`${HANDLE} && ${HANDLE}.Module && document.querySelector('#player .quelmar-sound')`,
      { timeout: 60000, what: 'the sound button', show: STATE });
    await browser.execute(`${HANDLE}.Module.qmRecordAudio = true;`);
    await browser.click('#player .quelmar-sound');
    const rate = await browser.waitFor(`(() => { const r = ${HANDLE}.Module.qmRecordedAudio;
        return r && r.frames >= r.sampleRate / 2 && r.sampleRate; })()`,
      { timeout: 20000, what: 'half a second played by the worklet', show: STATE });
    log(`the page's AudioContext runs at ${rate} Hz`);
    assert(rate === 44100, `the AudioContext runs at ${rate} Hz, not 44100`);
    await browser.waitFor(`${LOG}.includes('waiting')`, { what: 'the project waiting for a key', show: STATE });
    // The button's click gave the canvas the keyboard: the key starts the melody.
    await browser.press('a');
    await browser.waitFor(`${LOG}.includes('played')`, { timeout: 20000, what: 'the melody played', show: STATE });
    const until = await browser.execute(`return ${HANDLE}.Module.qmRecordedAudio.frames`) + rate * 1.5;
    await browser.waitFor(`${HANDLE}.Module.qmRecordedAudio.frames >= ${until}`,
      { timeout: 20000, what: 'one and a half seconds after the melody', show: STATE });

    // Loudness of the two channels together in 50 ms windows.
    const rms = await browser.execute(`
      const r = ${HANDLE}.Module.qmRecordedAudio;
      const per = Math.round(r.sampleRate * ${WINDOW_MS} / 1000);
      const out = [];
      let sum = 0, n = 0;
      for (const [left, right] of r.blocks) {
        for (let i = 0; i < left.length; i++) {
          sum += left[i] * left[i] + right[i] * right[i];
          n += 2;
          if (n === per * 2) { out.push(Math.sqrt(sum / n)); sum = 0; n = 0; }
        }
      }
      return out;`);
    const lines = [];
    for (let i = 0; i < rms.length; i += 10) {
      lines.push(`${(i * WINDOW_MS / 1000).toFixed(1)}s: ` + rms.slice(i, i + 10).map((v) => v.toFixed(4)).join(' '));
    }
    log(`RMS of each 50 ms window from the start of sound:\n    ${lines.join('\n    ')}`);
    const runs = loudRuns(rms);
    log(`loud runs (windows): ${JSON.stringify(runs)}`);
    assert(runs.length === SOUNDS.length,
      `${runs.length} sounds heard, not ${SOUNDS.length}: ${JSON.stringify(runs)}`);
    const silentIn = (from, to) => rms.slice(Math.max(0, from), to).every((v) => v < SILENT);
    const ms = (windows) => windows * WINDOW_MS;
    assert(runs[0].start >= 11 && silentIn(0, runs[0].start - 1),
      `no silence for the half second before the first note (sound from ${ms(runs[0].start)} ms)`);
    runs.forEach((run, i) => {
      const s = SOUNDS[i];
      const length = ms(run.end - run.start);
      // A note's window is its time and a release; the windows at each end may be partly sound.
      assert(length >= s.length - WINDOW_MS && length <= s.length + 400,
        `${s.name} sounds for ${length} ms, not about ${s.length}`);
      const peak = Math.max(...rms.slice(run.start, run.end));
      log(`${s.name}: ${ms(run.start)}-${ms(run.end)} ms, peak RMS ${peak.toFixed(4)}`);
      if (i === 0) return;
      const gap = ms(run.start - runs[i - 1].start);
      assert(Math.abs(gap - s.after) <= 100, `${s.name} starts ${gap} ms after the sound before, not ${s.after}`);
      // Silence before it: after the last sound's release, until the window before it starts.
      assert(silentIn(runs[i - 1].end + 6, run.start - 1),
        `no silence between ${SOUNDS[i - 1].name} and ${s.name}: ${rms.slice(runs[i - 1].end, run.start).map((v) => v.toFixed(4))}`);
    });
    const last = runs[runs.length - 1];
    assert(rms.length - last.end >= 20 && silentIn(last.end + 6, rms.length),
      `no silence after the wave: ${rms.slice(last.end).map((v) => v.toFixed(4))}`);
  }],

  ['waves keep their time while the page plays no sound', async ({ browser, server, folder, log }) => {
    folder.add('projects/timed.iip', pack(TIMED_PROJECT));
    await browser.go(`${server.url}player.html?project=projects/timed.iip&log=1`);
    const timeOf = async (label) => {
      const text = await browser.waitFor(`(${LOG}.match(/${label} (\\d+)/) || [])[1]`,
        { timeout: 60000, what: `the project's time ${label}`, show: STATE });
      return Number(text);
    };
    // No click yet: the blocks are dropped at the clock's pace.
    const before = await timeOf('before');
    log(`three plays of short.wav before the click took ${before} ms`);
    assert(before >= 380 && before <= 1500, `three plays of a 200 ms wave took ${before} ms before the click`);
    await browser.click('#player .quelmar-sound');
    await browser.waitFor(`${HANDLE}.Module.qmAudio.node && ${HANDLE}.Module.qmAudio.context.state === 'running'`,
      { timeout: 20000, what: 'the page playing sound', show: STATE });
    // The page stops taking sound: the engine must not wait for it for ever.
    await browser.evaluate(`await ${HANDLE}.Module.qmAudio.context.suspend();`);
    await browser.press('a');
    const suspended = await timeOf('suspended');
    log(`three plays of short.wav with the page's audio suspended took ${suspended} ms`);
    assert(suspended >= 380 && suspended <= 1500, `three plays of a 200 ms wave took ${suspended} ms with the audio suspended`);
  }],
];

runCases('sound', cases, () => environment(args)).then((code) => process.exit(code));
