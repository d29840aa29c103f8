#!/usr/bin/env node
// The engine's web build in headless Chromium against the native engine: the demo projects of
// examples/ (packed by the native quelmar here) show on the page's canvas exactly the pixels the
// native engine's snapshot of the same moment has; keys typed on the canvas and clicks on it reach
// the project as a person's do (readchar, a key menu, a switch and a button); text a project copies
// reaches the browser's clipboard, and Ctrl+V pastes the browser's into a text box; the wheel scrolls
// a text box as natively; recursion goes as deep in a page as the web player promises, and deeper
// is Logo's error, not the engine's end; an old page with two plug-in boxes runs two projects, each
// in an engine of its own at its box's size.
//   node tests/webplayer/engine_test.js PLAYER_DIR QUELMAR
// PLAYER_DIR is a built player folder (build-web/player); the stand-in engine is passed over (77).
//
// The engine runs embedded, as `exeQuelmar 1 /project/NAME` does, in a window of the canvas's size;
// the native reference is `quelmar run NAME --snapshot`, headless, which writes the page alone
// (796 x 499 for the demos). The page sits in the middle of a larger window, with the window's face
// colour around it, so the page's part of the canvas is compared, and the rest must be that one
// colour.
'use strict';
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { Browser, runCases, assert, REPO } = require('./lib/harness');
const { encodePNG, decodePNG, comparePictures, cropPicture, differencePicture } = require('./lib/png');
const { environment, commandLine, SKIP } = require('./lib/setup');

const args = commandLine('engine_test.js');
const LOG = 'document.getElementById("log").textContent';
const HANDLE = 'document.querySelector("#player").quelmarPlayer';
const STATE = `({state: document.querySelector("#player").dataset.quelmarState, log: ${LOG}})`;

// Runs the native quelmar headless on a project, with an input script's lines when given; returns
// the snapshot taken when the run has ended (unless `picture` is false) and what it printed.
function nativeRun(work, quelmar, project, name, scriptLines = null, picture = true) {
  const snapshot = path.join(work, `${name}.png`);
  const options = ['--seconds', '60', ...(picture ? ['--snapshot', snapshot] : [])];
  if (scriptLines) {
    const script = path.join(work, `${name}.script`);
    fs.writeFileSync(script, scriptLines.join('\n') + '\n');
    options.push('--input', script);
  }
  const env = { ...process.env, QUELMAR_BACKEND: 'headless' };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const out = execFileSync(quelmar, [...options, 'run', project], { cwd: work, env, stdio: ['ignore', 'pipe', 'pipe'] });
  return { picture: picture ? decodePNG(fs.readFileSync(snapshot)) : null, printed: out.toString('utf8') };
}

// Where the engine puts a page of `page`'s size in a window of the canvas's size: in the middle,
// halves rounded toward zero, at the top-left corner when the window is smaller.
function pagePlace(canvas, page) {
  return { x: Math.max(0, Math.floor((canvas.width - page.width) / 2)), y: Math.max(0, Math.floor((canvas.height - page.height) / 2)) };
}

// Waits until the canvas shows the native picture in its page's place and checks that the rest of
// the canvas is one colour; on a difference, the canvas, the reference and where they differ are
// saved and the Error says how many pixels differ and the first of them.
async function expectPage(ctx, selector, reference, name) {
  const { browser, save } = ctx;
  const size = await browser.execute('const c = document.querySelector(arguments[0]); return [c.width, c.height];', selector);
  const canvasSize = { width: size[0], height: size[1] };
  const w = Math.min(reference.width, canvasSize.width), h = Math.min(reference.height, canvasSize.height);
  const expected = w === reference.width && h === reference.height ? reference : cropPicture(reference, 0, 0, w, h);
  const at = pagePlace(canvasSize, reference);
  try {
    await browser.waitForPicture(selector, expected, { x: at.x, y: at.y, timeout: 20000, what: `${name} as the native engine shows it` });
  } catch (e) {
    if (e.canvas) {
      save(`${name}-canvas.png`, encodePNG(e.canvas));
      save(`${name}-native.png`, encodePNG(expected));
      const shown = cropPicture(e.canvas, at.x, at.y, w, h);
      save(`${name}-difference.png`, encodePNG(differencePicture(shown, expected)));
      throw new Error(`${name}: ${comparePictures(shown, expected).text} (the page at (${at.x},${at.y}) of the canvas)`);
    }
    throw e;
  }
  const canvas = await browser.canvasPixels(selector);
  save(`${name}.png`, encodePNG(canvas));
  // Around the page: the window's face, one colour.
  const face = canvas.rgba.readUInt32BE(0);
  for (let y = 0; y < canvas.height; y++) {
    for (let x = 0; x < canvas.width; x++) {
      if (x >= at.x && x < at.x + w && y >= at.y && y < at.y + h) continue;
      const c = canvas.rgba.readUInt32BE((y * canvas.width + x) * 4);
      assert(c === face, `${name}: around the page the canvas is not one colour: (${x},${y}) is ${c.toString(16)}, (0,0) ${face.toString(16)}`);
    }
  }
  return { canvas, at };
}

// player.html with the project, its printing shown in the page's log; waits for the first frame
// and for `ready` in what the project printed.
async function openProject(browser, server, file, ready) {
  await browser.go(`${server.url}player.html?project=projects/${file}&log=1`);
  await browser.waitFor('window.quelmarFirstFrame > 0', { timeout: 60000, what: `the first frame of ${file}`, show: STATE });
  await printed(browser, ready);
}

// The lines a project printed, without the engine's own messages ("quelmar: ...", which the page's
// log shows among them and a native run writes to its standard error).
function printedLines(text) {
  return text.split('\n').filter((line) => line !== '' && !line.startsWith('quelmar: '));
}

// Waits until the project has printed `text` (`times` times).
function printed(browser, text, times = 1) {
  return browser.waitFor(`${LOG}.split(${JSON.stringify(text)}).length > ${times}`,
    { timeout: 20000, what: `${JSON.stringify(text)} printed ${times} time(s)`, show: STATE });
}

// The way through the maze to one step above the goal: a bump into the wall at the start, fifteen
// steps, and a bump into the wall on the right at the end (its print says every key has been taken).
const MAZE_KEYS = ['up', 'right', 'right', 'down', 'down', 'right', 'right', 'up', 'up', 'right', 'right', 'right',
  'right', 'down', 'down', 'down', 'right'];
// Typed on the typing project: five keys, with shift, a digit, a letter with an accent.
const TYPED = ['a', 'Z', '5', 'é', '?'];

const cases = [
  ['garden first page', async (ctx) => {
    const { browser, server, refs, log } = ctx;
    await openProject(browser, server, 'garden.imp', 'The garden is ready');
    const { at } = await expectPage(ctx, '#player canvas', refs.gardenStart.picture, 'garden-start');
    const size = await browser.execute(`const c = ${HANDLE}.canvas; return [c.width, c.height, c.clientWidth, c.clientHeight];`);
    assert(size.join() === '1000,700,1000,700', `the canvas is ${size[0]} x ${size[1]} shown at ${size[2]} x ${size[3]}, not the box's 1000 x 700`);
    log(`the page is at (${at.x},${at.y}) of the 1000 x 700 canvas`);
  }],

  ['game after keys', async (ctx) => {
    const { browser, server, refs } = ctx;
    await openProject(browser, server, 'game.imp', 'Find the way to the green square!');
    await expectPage(ctx, '#player canvas', refs.gameStart.picture, 'game-start');
    assert(await browser.execute(`return document.activeElement === ${HANDLE}.canvas`), 'the canvas has not the keyboard focus');
    await browser.press(...MAZE_KEYS);
    await printed(browser, 'Bump!', 2);
    await expectPage(ctx, '#player canvas', refs.gameKeys.picture, 'game-keys');
    const lines = printedLines(await browser.execute(`return ${LOG}`));
    const native = printedLines(refs.gameKeys.printed);
    assert(lines.join('\n') === native.join('\n'), `the game printed ${JSON.stringify(lines)}, natively ${JSON.stringify(native)}`);
  }],

  ['typing', async (ctx) => {
    const { browser, server, refs } = ctx;
    await openProject(browser, server, 'typing.imp', 'ready');
    await browser.click('#player canvas', 500, 350);
    await browser.press(...TYPED);
    await printed(browser, 'typed:');
    const lines = printedLines(await browser.execute(`return ${LOG}`));
    const native = printedLines(refs.typing.printed);
    assert(native.includes(`typed:${TYPED.join('')}`), `natively the project printed ${JSON.stringify(native)}`);
    assert(lines.join('\n') === native.join('\n'), `the project printed ${JSON.stringify(lines)}, natively ${JSON.stringify(native)}`);
  }],

  ['deep recursion', async (ctx) => {
    const { browser, server, refs } = ctx;
    await openProject(browser, server, 'depth.imp', 'still running');
    const lines = printedLines(await browser.execute(`return ${LOG}`));
    const native = printedLines(refs.depth.printed);
    assert(native.join() === 'depth:390,error:195,still running', `natively the project printed ${JSON.stringify(native)}`);
    assert(lines.join('\n') === native.join('\n'), `the project printed ${JSON.stringify(lines)}, natively ${JSON.stringify(native)}`);
  }],

  ['clipboard', async (ctx) => {
    const { browser, server } = ctx;
    for (const name of ['clipboard-read', 'clipboard-write']) {
      await browser.request('POST', '/permissions', { descriptor: { name }, state: 'granted' });
    }
    await openProject(browser, server, 'clip.imp', 'ready');
    await browser.click('#player canvas', 500, 350);
    await browser.press('c');
    await printed(browser, 'copied');
    // What the project copied reaches the browser's clipboard.
    const copied = await browser.evaluate(`
      for (let i = 0; i < 100; i++) {
        const text = await navigator.clipboard.readText();
        if (text !== '') return text;
        await new Promise((r) => setTimeout(r, 50));
      }
      return '';`);
    assert(copied === 'copied by the project é', `the browser's clipboard holds ${JSON.stringify(copied)}`);
    // Ctrl+V in the project's text box pastes the browser's clipboard.
    await browser.evaluate("await navigator.clipboard.writeText('pasted from the page ž'); return true;");
    const c = Browser.KEYS.control;
    await browser.actions([{ type: 'key', id: 'keyboard', actions: [
      { type: 'keyDown', value: c }, { type: 'keyDown', value: 'v' }, { type: 'keyUp', value: 'v' }, { type: 'keyUp', value: c }] }]);
    await printed(browser, 'pasted:');
    const lines = printedLines(await browser.execute(`return ${LOG}`));
    assert(lines.includes('pasted:pasted from the page ž'), `the project printed ${JSON.stringify(lines)}`);
  }],

  ['wheel', async (ctx) => {
    const { browser, server, refs } = ctx;
    await openProject(browser, server, 'wheel.imp', 'ready');
    const size = await browser.execute('const c = document.querySelector("#player canvas"); return [c.width, c.height];');
    const at = pagePlace({ width: size[0], height: size[1] }, refs.wheel.picture);
    const r = await browser.execute('const r = document.querySelector("#player canvas").getBoundingClientRect(); return [r.left, r.top];');
    // 200 pixels of scrolling down: two notches toward the user, as the native run's script turns it.
    await browser.actions([{ type: 'wheel', id: 'wheel', actions: [
      { type: 'scroll', origin: 'viewport', x: Math.round(r[0] + at.x + 120), y: Math.round(r[1] + at.y + 70), deltaX: 0, deltaY: 200 }] }]);
    await expectPage(ctx, '#player canvas', refs.wheel.picture, 'wheel');
  }],

  ['garden clicks', async (ctx) => {
    const { browser, server, refs, log } = ctx;
    await openProject(browser, server, 'garden.imp', 'The garden is ready');
    const { at, canvas: before } = await expectPage(ctx, '#player canvas', refs.gardenStart.picture, 'garden-before-clicks');
    // The Fly switch: the bee leaves its place (the switch stays down).
    await browser.click('#player canvas', at.x + 145, at.y + 17);
    await printed(browser, 'The bee flies');
    const page = cropPicture(before, at.x, at.y, 796, 499);
    await browser.execute(`const s = atob(arguments[0]); window.qmBefore = new Uint8Array(s.length);
      for (let i = 0; i < s.length; i++) window.qmBefore[i] = s.charCodeAt(i);`, page.rgba.toString('base64'));
    await browser.waitFor(`(() => {
        const d = document.querySelector('#player canvas').getContext('2d').getImageData(${at.x}, ${at.y}, 796, 499).data;
        for (let i = 0; i < d.length; i++) if (d[i] !== window.qmBefore[i]) return true;
        return false;
      })()`, { what: 'a garden that changes when the bee flies' });
    // The Pond button: the other page.
    await browser.click('#player canvas', at.x + 49, at.y + 17);
    await expectPage(ctx, '#player canvas', refs.pond.picture, 'pond-after-click');
    log('Fly set the garden moving; Pond showed the pond as natively');
  }],

  ['two projects', async (ctx) => {
    const { browser, server, refs, save } = ctx;
    await browser.go(`${server.url}two-projects.html`);
    const found = await browser.waitFor(`(() => {
        const boxes = [...document.querySelectorAll('.quelmar-player')];
        if (boxes.length !== 2 || !boxes.every((b) => b.quelmarPlayer && b.quelmarPlayer.Module && b.quelmarPlayer.Module.qmFrames > 0)) return null;
        return boxes.map((b) => ({ id: b.id, state: b.dataset.quelmarState, size: [b.quelmarPlayer.canvas.width, b.quelmarPlayer.canvas.height],
          shown: [b.clientWidth, b.clientHeight] }));
      })()`, { timeout: 60000, what: 'two players presenting frames',
      show: `[...document.querySelectorAll('.quelmar-player')].map((b) => [b.id, b.dataset.quelmarState, b.quelmarPlayer && b.quelmarPlayer.Module && b.quelmarPlayer.Module.qmFrames])` });
    const want = { garden: [800, 503], maze: [640, 420] };
    for (const p of found) {
      assert(want[p.id], `a player took the place of #${p.id}`);
      assert(p.state === 'running', `#${p.id} is ${p.state}`);
      assert(p.size.join() === want[p.id].join() && p.shown.join() === want[p.id].join(),
        `#${p.id} is ${p.size.join(' x ')} (shown ${p.shown.join(' x ')}), not its box's ${want[p.id].join(' x ')}`);
    }
    assert(await browser.execute(`const [a, b] = document.querySelectorAll('.quelmar-player');
      return a.quelmarPlayer.Module !== b.quelmarPlayer.Module;`), 'the two players share an engine');
    await expectPage(ctx, '#garden canvas', refs.gardenStart.picture, 'two-projects-garden');
    // The maze's box is smaller than its page: the page's top-left part shows.
    await expectPage(ctx, '#maze canvas', refs.gameStart.picture, 'two-projects-maze');
    save('two-projects-page.png', await browser.screenshot());
  }],
];

(async () => {
  if (fs.readFileSync(path.join(args.playerDir, 'quelmar-engine.js'), 'utf8').includes('fakeSeen')) {
    console.log('skipped: the stand-in engine draws no projects');
    process.exit(SKIP);
  }
  if (!args.quelmar || !fs.existsSync(args.quelmar)) {
    console.error('usage: engine_test.js PLAYER_DIR QUELMAR (the native quelmar, for the projects and the references)');
    process.exit(2);
  }
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'qm-webplayer-engine-'));
  const code = await runCases('webplayer/engine', cases, async () => {
    const env = await environment(args);
    const q = path.resolve(args.quelmar);
    const project = (name, source) => {
      const file = path.join(work, name);
      execFileSync(q, ['pack', '-o', file, source], { stdio: 'pipe' });
      env.folder.add(`projects/${name}`, fs.readFileSync(file));
      return file;
    };
    const garden = project('garden.imp', path.join(REPO, 'examples/garden'));
    const game = project('game.imp', path.join(REPO, 'examples/game'));
    const typing = project('typing.imp', path.join(__dirname, 'projects/typing'));
    const depth = project('depth.imp', path.join(__dirname, 'projects/depth'));
    project('clip.imp', path.join(__dirname, 'projects/clip'));
    const wheel = project('wheel.imp', path.join(__dirname, 'projects/wheel'));
    // The native input script runs beside the project's loading: a click before the toolbar is
    // there is lost. A copy of the garden that also sets a variable once it is ready lets the script
    // wait for it; its pages are the garden's, pixel for pixel.
    const readyCopy = path.join(work, 'garden-ready');
    fs.cpSync(path.join(REPO, 'examples/garden'), readyCopy, { recursive: true });
    const text = fs.readFileSync(path.join(readyCopy, 'garden.lgo'), 'utf8');
    const marked = text.replace('print [The garden is ready]\n', 'print [The garden is ready]\nmake "gardenready "yes\n');
    assert(marked !== text, 'the garden no longer prints "The garden is ready" at the end of its startup');
    fs.writeFileSync(path.join(readyCopy, 'garden.lgo'), marked);
    const gardenReady = path.join(work, 'garden-ready.imp');
    execFileSync(q, ['pack', '-o', gardenReady, readyCopy], { stdio: 'pipe' });
    env.refs = {
      gardenStart: nativeRun(work, q, garden, 'garden-start'),
      pond: nativeRun(work, q, gardenReady, 'pond', ['waitfor gardenready yes', 'click 49 17']),
      gameStart: nativeRun(work, q, game, 'game-start'),
      gameKeys: nativeRun(work, q, game, 'game-keys', ['waitfor steps 0', ...MAZE_KEYS.map((k) => `key ${k}`)]),
      typing: nativeRun(work, q, typing, 'typing', ['waitfor state ready', `type ${TYPED.join('')}`], false),
      depth: nativeRun(work, q, depth, 'depth', ['waitfor state done'], false),
      wheel: nativeRun(work, q, wheel, 'wheel', ['waitfor state ready', 'wheel 120 70 -2', 'wait 300']),
    };
    return env;
  });
  fs.rmSync(work, { recursive: true, force: true });
  process.exit(code);
})();
