// What the web player's browser tests share: the serving folder (the player's files, the pages of
// tests/webplayer/pages/ and the project files under projects/), a server and a browser.
'use strict';
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { Browser, startServer, servingFolder, findChromium, findChromedriver, REPO } = require('./harness');

const SKIP = 77;

// Bytes that look like nothing in particular, the same on every run.
function filler(length, seed) {
  const b = Buffer.alloc(length);
  let x = seed >>> 0 || 1;
  for (let i = 0; i < length; i++) {
    x ^= x << 13; x >>>= 0; x ^= x >>> 17; x ^= x << 5; x >>>= 0;
    b[i] = x & 0xff;
  }
  return b;
}

// The project files: demo.imp and demo.iip packed by quelmar from tests/projects/demo when it is
// given (so that a real engine has real projects), else filler bytes; big.imp (400,000 bytes) for
// watching a download.
function projectFiles(quelmar) {
  const files = {};
  if (quelmar && fs.existsSync(quelmar)) {
    const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'qm-webplayer-pack-'));
    const source = path.join(REPO, 'tests/projects/demo/demo.lgo');
    for (const ext of ['imp', 'iip']) {
      execFileSync(quelmar, ['pack', '-o', path.join(tmp, `demo.${ext}`), source], { stdio: 'pipe' });
      files[`demo.${ext}`] = fs.readFileSync(path.join(tmp, `demo.${ext}`));
    }
    fs.rmSync(tmp, { recursive: true, force: true });
  } else {
    files['demo.imp'] = filler(12345, 1);
    files['demo.iip'] = filler(23456, 2);
  }
  files['Demo.IMP'] = files['demo.imp'];
  files['big.imp'] = filler(400000, 3);
  return files;
}

// Parses "TEST PLAYER_DIR [QUELMAR]" and exits 77 when the browser is missing.
function commandLine(usage) {
  const [playerDir, quelmar] = process.argv.slice(2);
  if (!playerDir || !fs.existsSync(path.join(playerDir, 'quelmar-engine.js'))) {
    console.error(`usage: ${usage} PLAYER_DIR [QUELMAR] (PLAYER_DIR holds quelmar-engine.js and the page files)`);
    process.exit(2);
  }
  if (!findChromium() || !findChromedriver()) {
    console.log('skipped: chromium and chromedriver are not installed');
    process.exit(SKIP);
  }
  return { playerDir: path.resolve(playerDir), quelmar };
}

// A serving folder and a browser (1000 x 700) for a test file; teardown() ends both.
async function environment({ playerDir, quelmar }, browserOptions = {}) {
  // The page files of web/ over those the player folder was built with, so that they are tested as
  // they are now.
  const folder = servingFolder([playerDir, path.join(REPO, 'web'), path.join(__dirname, '../pages')]);
  const projects = projectFiles(quelmar);
  for (const [name, bytes] of Object.entries(projects)) folder.add(`projects/${name}`, bytes);
  const servers = [];
  const serve = async (args = []) => {
    const s = await startServer(folder.dir, args);
    servers.push(s);
    return s;
  };
  const server = await serve();
  const browser = await Browser.start({ width: 1000, height: 700, ...browserOptions });
  // The stand-in engine's own record of what it was given; a real engine has none.
  const fake = fs.readFileSync(path.join(playerDir, 'quelmar-engine.js'), 'utf8').includes('fakeSeen');
  return {
    folder, projects, server, serve, browser, fake,
    teardown: async () => {
      await browser.close();
      servers.forEach((s) => s.stop());
      folder.remove();
    },
  };
}

module.exports = { environment, commandLine, projectFiles, filler, SKIP };
