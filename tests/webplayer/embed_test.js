#!/usr/bin/env node
// Old pages with plug-in tags (tests/webplayer/pages/) under quelmar-embed.js in headless Chromium:
// each tag of the plug-in becomes a player of its size with its params and its own engine; other
// plug-ins' tags stay.
//   node tests/webplayer/embed_test.js PLAYER_DIR [QUELMAR]
'use strict';
const { runCases, assert } = require('./lib/harness');
const { encodePNG, comparePictures } = require('./lib/png');
const { fakePicture } = require('./lib/fake_picture');
const { environment, commandLine } = require('./lib/setup');

const args = commandLine('embed_test.js');

// What every player of the page is once all have shown a frame or failed.
const PLAYERS = `(() => {
  const boxes = [...document.querySelectorAll('.quelmar-player')];
  if (!boxes.every((b) => b.quelmarPlayer && (b.dataset.quelmarState === 'error' ||
      (b.quelmarPlayer.Module && b.quelmarPlayer.Module.qmFrames > 0)))) return null;
  return boxes.map((b) => {
    const h = b.quelmarPlayer, M = h.Module;
    return { id: b.id, state: b.dataset.quelmarState, size: [h.canvas.width, h.canvas.height],
      shown: [b.clientWidth, b.clientHeight], frames: M ? M.qmFrames : 0, file: h.fileName,
      args: M && M.fakeSeen ? M.fakeSeen.arguments : null, text: b.dataset.quelmarState === 'error' ? b.innerText : '' };
  });
})()`;

async function players(browser, count) {
  return browser.waitFor(`(${PLAYERS}) && (${PLAYERS}).length === ${count} && (${PLAYERS})`, {
    timeout: 30000, what: `${count} players running`,
    show: `[...document.querySelectorAll('.quelmar-player')].map((b) => [b.id, b.dataset.quelmarState, b.innerText])`,
  });
}

function expectPlayers(found, expected, fake) {
  assert(found.length === expected.length, `${found.length} players, not ${expected.length}`);
  for (const want of expected) {
    const p = found.find((f) => f.id === want.id);
    assert(p, `no player took the place of #${want.id}`);
    assert(JSON.stringify(p.size) === JSON.stringify(want.size) && JSON.stringify(p.shown) === JSON.stringify(want.size),
      `#${want.id} is ${p.size.join(' x ')} (shown ${p.shown.join(' x ')}), not ${want.size.join(' x ')}`);
    if (want.error) {
      assert(p.state === 'error' && p.text.includes(want.error), `#${want.id} should say ${JSON.stringify(want.error)}: ${p.state} ${JSON.stringify(p.text)}`);
      continue;
    }
    assert(p.state === 'running' && p.frames > 0, `#${want.id} is ${p.state} with ${p.frames} frames: ${p.text}`);
    assert(p.file === want.file, `#${want.id} keeps its project as ${p.file}, not ${want.file}`);
    if (fake) {
      const args = ['1', `/project/${want.file}`].concat(want.params === undefined ? [] : [want.params]);
      assert(JSON.stringify(p.args) === JSON.stringify(args), `#${want.id}'s engine was given ${JSON.stringify(p.args)}, not ${JSON.stringify(args)}`);
    }
  }
}

const cases = [
  ['two embeds', async ({ browser, server, projects, fake, save }) => {
    await browser.go(`${server.url}two-embeds.html`);
    const found = await players(browser, 2);
    expectPlayers(found, [
      { id: 'first', size: [320, 200], file: 'demo.imp' },
      { id: 'second', size: [240, 180], file: 'demo.iip', params: 'level=2 name=Ann' },
    ], fake);
    assert(await browser.execute(`const [a, b] = document.querySelectorAll('.quelmar-player');
      return a.quelmarPlayer.Module !== b.quelmarPlayer.Module && !document.querySelector('embed');`),
      'the players share an engine, or an embed is left');
    save('two-embeds.png', await browser.screenshot());
    if (!fake) return;
    for (const [id, file] of [['first', 'demo.imp'], ['second', 'demo.iip']]) {
      const picture = await browser.canvasPixels(`#${id} canvas`);
      const cmp = comparePictures(picture, fakePicture(picture.width, picture.height, projects[file].length));
      if (!cmp.same) save(`two-embeds-${id}.png`, encodePNG(picture));
      assert(cmp.same, `#${id}: ${cmp.text}`);
    }
  }],

  ['objects', async ({ browser, server, fake, save }) => {
    await browser.go(`${server.url}objects.html`);
    const found = await players(browser, 5);
    expectPlayers(found, [
      { id: 'by-data', size: [200, 120], file: 'demo.imp', params: 'from a param' },
      { id: 'by-movie', size: [150, 100], file: 'Demo.IMP' },
      { id: 'nested', size: [210, 110], file: 'demo.iip', params: 'nested' },
      { id: 'styled', size: [130, 90], file: 'demo.imp' },
      { id: 'no-source', size: [260, 90], error: 'No project was given' },
    ], fake);
    const flash = await browser.execute(`const e = document.getElementById('other-plugin'); return e && e.tagName;`);
    assert(flash === 'EMBED', 'the embed of another plug-in was replaced');
    save('objects.png', await browser.screenshot());
  }],

  ['added later', async ({ browser, server, fake }) => {
    await browser.go(`${server.url}two-embeds.html`);
    await players(browser, 2);
    await browser.execute(`const e = document.createElement('embed');
      e.id = 'third'; e.src = 'projects/demo.imp'; e.width = 90; e.height = 80; e.setAttribute('params', 'late');
      document.body.appendChild(e);`);
    const found = await players(browser, 3);
    expectPlayers(found.filter((p) => p.id === 'third'), [{ id: 'third', size: [90, 80], file: 'demo.imp', params: 'late' }], fake);
  }],
];

runCases('webplayer/embed', cases, () => environment(args)).then((code) => process.exit(code));
