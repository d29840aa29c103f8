#!/usr/bin/env node
// player.html in headless Chromium: the picture on the canvas pixel for pixel, the command line the
// engine gets, keys reaching a focused canvas, the progress bar while a project arrives (with and
// without a length), the texts of every failure, the sound button and the end of a run.
//   node tests/webplayer/player_test.js PLAYER_DIR [QUELMAR]
'use strict';
const { runCases, assert } = require('./lib/harness');
const { encodePNG, comparePictures } = require('./lib/png');
const { fakePicture } = require('./lib/fake_picture');
const { environment, commandLine } = require('./lib/setup');

const args = commandLine('player_test.js');
const FIRST_FRAME = 'window.quelmarFirstFrame > 0';
const STATE = '({state: document.querySelector("#player").dataset.quelmarState, text: document.querySelector("#player").innerText})';
const HANDLE = 'document.querySelector("#player").quelmarPlayer';

async function firstFrame(browser, what) {
  await browser.waitFor(FIRST_FRAME, { timeout: 30000, what: `the first frame of ${what}`, show: STATE });
}

// The error text the box shows for each failure, by what it must say.
const FAILURES = [
  ['missing project', (env) => `${env.server.url}player.html?project=projects/none.imp`,
    ['could not be loaded: HTTP 404', 'projects/none.imp']],
  ['no project', (env) => `${env.server.url}player.html`, ['No project was given']],
  ['server gone', (env) => `${env.server.url}player.html?project=${encodeURIComponent(env.closedUrl + 'a.imp')}`,
    ['network error', 'another site']],
  ['not isolated', (env) => `${env.plainServer.url}player.html?project=projects/demo.imp`,
    ['not cross-origin isolated', 'Cross-Origin-Opener-Policy: same-origin', 'Cross-Origin-Embedder-Policy: require-corp']],
];

const cases = [
  ['picture', async ({ browser, server, projects, fake, save }) => {
    await browser.go(`${server.url}player.html?project=projects/demo.imp`);
    await firstFrame(browser, 'demo.imp');
    const size = await browser.execute(`const c = ${HANDLE}.canvas;
      return [c.width, c.height, c.clientWidth, c.clientHeight, innerWidth, innerHeight, c.tabIndex];`);
    assert(size[0] === 1000 && size[1] === 700, `the canvas is ${size[0]} x ${size[1]}, not the window's 1000 x 700`);
    assert(size[2] === size[0] && size[3] === size[1], `the canvas is shown at ${size[2]} x ${size[3]} CSS pixels`);
    assert(size[6] === 0, 'the canvas takes no keyboard focus (tabindex)');
    const picture = await browser.canvasPixels('#player canvas');
    save('picture-canvas.png', encodePNG(picture));
    save('picture-page.png', await browser.screenshot());
    if (!fake) return;
    const cmp = comparePictures(picture, fakePicture(1000, 700, projects['demo.imp'].length));
    assert(cmp.same, cmp.text);
    const seen = await browser.execute(`return ${HANDLE}.Module.fakeSeen`);
    assert(JSON.stringify(seen.arguments) === '["1","/project/demo.imp"]', `the engine was given ${JSON.stringify(seen.arguments)}`);
    assert(seen.size === projects['demo.imp'].length, `the engine's file has ${seen.size} bytes`);
    assert(seen.mainScript === `${server.url}quelmar-engine.js` && seen.dataUrl === `${server.url}quelmar-engine.data`,
      `the engine's files are looked for at ${seen.mainScript} and ${seen.dataUrl}`);
  }],

  ['params and keys', async ({ browser, server, fake }) => {
    await browser.go(`${server.url}player.html?project=projects/demo.iip&params=${encodeURIComponent('a b&c=d é')}`);
    await firstFrame(browser, 'demo.iip');
    await browser.click('#player canvas', 40, 40);
    const focused = await browser.execute(`return document.activeElement === ${HANDLE}.canvas`);
    assert(focused, 'a click on the canvas does not give it the keyboard focus');
    if (!fake) return;
    const seen = await browser.execute(`return ${HANDLE}.Module.fakeSeen.arguments`);
    assert(JSON.stringify(seen) === JSON.stringify(['1', '/project/demo.iip', 'a b&c=d é']), `the engine was given ${JSON.stringify(seen)}`);
    await browser.press('a', 'enter', 'left', 'f2');
    const keys = await browser.waitFor(`${HANDLE}.Module.fakeKeys.length >= 4 && ${HANDLE}.Module.fakeKeys`,
      { what: 'four keys on the canvas', show: `${HANDLE}.Module.fakeKeys` });
    assert(JSON.stringify(keys) === '["a","Enter","ArrowLeft","F2"]', `the canvas got ${JSON.stringify(keys)}`);
  }],

  ['progress bar', async ({ browser, serve, projects, save }) => {
    // 100,000 bytes a second: the 400,000 of big.imp take four seconds.
    const slow = await serve(['--throttle', '100000']);
    await browser.go(`${slow.url}player.html?project=projects/big.imp`);
    const bar = await browser.waitFor(`(() => { const p = document.querySelector('#player progress');
        return p && p.hasAttribute('value') && p.value > 0 && p.value < p.max && [p.value, p.max]; })()`,
      { timeout: 20000, what: 'a progress bar part way', show: STATE });
    assert(bar[1] === projects['big.imp'].length, `the bar's end is ${bar[1]}, not the file's ${projects['big.imp'].length} bytes`);
    save('progress.png', await browser.screenshot());
    const label = await browser.execute('return document.querySelector("#player .quelmar-status").innerText');
    assert(/Loading big\.imp/.test(label), `the box says ${JSON.stringify(label)}`);
    await firstFrame(browser, 'big.imp');
    assert(await browser.execute('return document.querySelector("#player .quelmar-status").hidden'), 'the progress bar stays after the first frame');
  }],

  ['progress without a length', async ({ browser, serve, save }) => {
    const slow = await serve(['--throttle', '200000', '--no-length']);
    await browser.go(`${slow.url}player.html?project=projects/big.imp`);
    await browser.waitFor(`(() => { const p = document.querySelector('#player progress');
        return p && !p.hasAttribute('value') && /[1-9]\\d* bytes/.test(p.title); })()`,
      { timeout: 20000, what: 'a bar that does not know the end, with bytes arrived', show: STATE });
    save('progress-no-length.png', await browser.screenshot());
    await firstFrame(browser, 'big.imp without a length');
  }],

  ['failures', async (env) => {
    const { browser, save } = env;
    for (const [name, url, texts] of FAILURES) {
      await browser.go(url(env));
      const text = await browser.waitFor(`document.querySelector('#player .quelmar-error') && document.querySelector('#player .quelmar-error').innerText`,
        { timeout: 20000, what: `the error text for ${name}`, show: STATE });
      for (const t of texts) assert(text.includes(t), `${name}: the error text ${JSON.stringify(text)} does not say ${JSON.stringify(t)}`);
      const state = await browser.execute('return document.querySelector("#player").dataset.quelmarState');
      assert(state === 'error', `${name}: the player's state is ${state}`);
      save(`failure-${name.replace(/ /g, '-')}.png`, await browser.screenshot());
    }
  }],

  ['engine missing', async ({ browser, server }) => {
    const mountText = (engineBase) => browser.evaluate(`
      const box = document.createElement('div');
      document.body.appendChild(box);
      try { await QuelmarPlayer.mount(box, { project: 'projects/demo.imp', width: 200, height: 100, engineBase: arguments[0] }); }
      catch (e) { return box.innerText; }
      return 'no failure';`, engineBase);
    // A page whose engine folder does not exist,
    await browser.go(`${server.url}blank.html`);
    let text = await mountText('nowhere/');
    assert(text.includes(`could not be loaded from ${server.url}nowhere/quelmar-engine.js`), `the box says ${JSON.stringify(text)}`);
    // and a second player that asks for another folder's engine than the first one's.
    await browser.go(`${server.url}player.html?project=projects/demo.imp`);
    await firstFrame(browser, 'demo.imp');
    text = await mountText('nowhere/');
    assert(text.includes(`already loaded from ${server.url}`), `the box says ${JSON.stringify(text)}`);
  }],

  ['engine ends at once', async ({ browser, server, fake }) => {
    if (!fake) return;
    await browser.go(`${server.url}player.html?project=projects/demo.imp&params=fail`);
    const text = await browser.waitFor(`document.querySelector('#player .quelmar-error') && document.querySelector('#player .quelmar-error').innerText`,
      { what: 'the error text of an engine that ended', show: STATE });
    assert(text.includes('demo.imp could not be run') && text.includes('status 1') && text.includes('failing as the params ask'),
      `the box says ${JSON.stringify(text)}`);
  }],

  ['sound button and end', async ({ browser, server, fake, save }) => {
    if (!fake) return;
    await browser.go(`${server.url}player.html?project=projects/demo.imp&params=sound`);
    await firstFrame(browser, 'demo.imp with sound');
    await browser.waitFor('document.querySelector("#player .quelmar-sound")', { what: 'the sound button' });
    save('sound-button.png', await browser.screenshot());
    const before = await browser.execute(`return ${HANDLE}.Module.fakeAudioStarted || null`);
    assert(before === null, 'the sound started before the click');
    await browser.click('#player .quelmar-sound');
    const started = await browser.waitFor(`${HANDLE}.Module.fakeAudioStarted`, { what: 'qmStartAudio called' });
    assert(started.inGesture === true, 'qmStartAudio was not called inside the click');
    assert(!(await browser.execute('return document.querySelector("#player .quelmar-sound")')), 'the sound button stays after its click');
    // A run that ends: the box says so through its event and state. The listener is there before the
    // player starts: the stand-in ends at once, before a listener added after player.html's load
    // would be.
    await browser.go(`${server.url}blank.html`);
    await browser.execute(`document.addEventListener('quelmar-exit', (e) => { window.exitStatus = e.detail.status; });
      const box = document.createElement('div');
      box.id = 'player';
      document.body.appendChild(box);
      QuelmarPlayer.mount(box, { project: 'projects/demo.imp', params: 'exit', width: 200, height: 100 }).catch(() => {});`);
    await browser.waitFor('window.exitStatus === 0 && document.querySelector("#player").dataset.quelmarState === "ended"',
      { what: 'the end of the run', show: STATE });
  }],
];

runCases('webplayer/player', cases, async () => {
  const env = await environment(args);
  // One server that sends no isolation headers, and an address where nobody listens.
  env.plainServer = await env.serve(['--no-isolation']);
  const gone = await env.serve();
  gone.stop();
  env.closedUrl = gone.url;
  await new Promise((resolve) => gone.child.once('exit', resolve));
  return env;
}).then((code) => process.exit(code));
