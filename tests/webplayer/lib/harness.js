// The web player's browser harness: serves a folder with tools/serve-web, drives headless Chromium
// through chromedriver with the W3C WebDriver protocol (plain fetch), waits for conditions inside
// the page, sends keys and clicks as a person would, and reads a canvas's exact pixels.
//
//   const { Browser, startServer } = require('./harness');
//   const server = await startServer(dir, ['--throttle', '65536']);
//   const browser = await Browser.start({ width: 1000, height: 700 });
//   await browser.go(server.url + 'player.html?project=a.imp');
//   await browser.waitFor('window.quelmarPlayer && ...', { timeout: 20000, what: 'the first frame' });
//   const picture = await browser.canvasPixels('#player canvas');
//   await browser.close(); server.stop();
'use strict';
const { spawn, execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const REPO = path.resolve(__dirname, '../../..');
const SERVE_WEB = path.join(REPO, 'tools/serve-web');

function firstExisting(paths) {
  return paths.find((p) => p && fs.existsSync(p)) || null;
}
// The browser itself (not Debian's launcher script, which prints its own warnings) and the driver.
function findChromium() {
  return firstExisting([process.env.QM_CHROMIUM, '/usr/lib/chromium/chromium', '/usr/bin/chromium']);
}
function findChromedriver() {
  return firstExisting([process.env.QM_CHROMEDRIVER, '/usr/bin/chromedriver', '/usr/lib/chromium/chromedriver']);
}

// Starts a process and resolves with the first match of `pattern` in its output, or rejects with
// what it printed when it ends first or says nothing in `timeout` ms.
function startAndRead(command, args, pattern, what, timeout = 20000) {
  return new Promise((resolve, reject) => {
    const child = spawn(command, args, { stdio: ['ignore', 'pipe', 'pipe'] });
    let output = '';
    let done = false;
    const timer = setTimeout(() => finish(new Error(`${what} said nothing useful in ${timeout} ms: ${output}`)), timeout);
    function finish(err, match) {
      if (done) return;
      done = true;
      clearTimeout(timer);
      if (err) {
        child.kill('SIGTERM');
        reject(err);
      } else {
        resolve({ child, match });
      }
    }
    const onData = (d) => {
      output += d;
      if (output.length > 100000) output = output.slice(-100000);
      const m = pattern.exec(output);
      if (m) finish(null, m);
    };
    child.stdout.on('data', onData);
    child.stderr.on('data', (d) => { if (!done) onData(d); else if (process.env.QM_WEB_VERBOSE) process.stderr.write(d); });
    child.on('error', (e) => finish(new Error(`${what} could not start: ${e.message}`)));
    child.on('exit', (code, signal) => finish(new Error(`${what} ended (${signal || code}) before it was ready: ${output}`)));
  });
}

// tools/serve-web on a free port of 127.0.0.1: {url (ending in "/"), stop()}.
async function startServer(dir, extraArgs = []) {
  const { child, match } = await startAndRead(process.execPath, [SERVE_WEB, dir, '0', '--quiet', ...extraArgs],
    /Serving .* at (http:\/\/\S+\/)\n/, 'serve-web');
  return { url: match[1], child, stop: () => child.kill('SIGTERM') };
}

class WebDriverError extends Error {}
// The key of a web element reference in the W3C protocol.
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

class Browser {
  // options: width, height (the window's inner size is set to these), autoplay (no user gesture
  // needed for sound), args (more browser flags).
  static async start(options = {}) {
    const chromium = findChromium();
    const driverPath = findChromedriver();
    if (!chromium || !driverPath) throw new Error('chromium and chromedriver are needed (apt-get install chromium chromium-driver)');
    const { child, match } = await startAndRead(driverPath, ['--port=0'], /started successfully on port (\d+)/, 'chromedriver');
    const b = new Browser(`http://127.0.0.1:${match[1]}`, child);
    const width = options.width || 1000;
    const height = options.height || 700;
    b.profile = fs.mkdtempSync(path.join(os.tmpdir(), 'qm-webplayer-profile-'));
    const args = ['--headless=new', `--window-size=${width},${height}`, '--force-device-scale-factor=1',
      '--no-first-run', '--no-default-browser-check', '--disable-gpu', '--disable-dev-shm-usage',
      '--disable-extensions', '--hide-scrollbars', '--mute-audio', `--user-data-dir=${b.profile}`];
    if (typeof process.getuid === 'function' && process.getuid() === 0) args.push('--no-sandbox');
    if (options.autoplay) args.push('--autoplay-policy=no-user-gesture-required');
    args.push(...(options.args || []));
    try {
      const session = await b.request('POST', '/session', {
        capabilities: { alwaysMatch: {
          browserName: 'chrome',
          'goog:chromeOptions': { binary: chromium, args },
          'goog:loggingPrefs': { browser: 'ALL' },
          timeouts: { script: 120000, pageLoad: 60000 },
        } },
      }, false);
      b.session = session.sessionId;
      // --window-size sets the outer size; the page's viewport is made exactly width x height.
      const inner = await b.execute('return [window.innerWidth, window.innerHeight, window.outerWidth, window.outerHeight]');
      if (inner[0] !== width || inner[1] !== height) {
        await b.request('POST', '/window/rect', { width: width + inner[2] - inner[0], height: height + inner[3] - inner[1] });
      }
    } catch (e) {
      await b.close();
      throw e;
    }
    return b;
  }

  constructor(base, driver) {
    this.base = base;
    this.driver = driver;
    this.session = null;
  }

  async request(method, route, body, inSession = true) {
    const url = this.base + (inSession ? `/session/${this.session}` : '') + route;
    const response = await fetch(url, {
      method,
      headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await response.json().catch(() => ({}));
    if (!response.ok) {
      const v = json.value || {};
      throw new WebDriverError(`WebDriver ${method} ${route}: ${v.error || response.status}: ${(v.message || '').split('\n')[0]}`);
    }
    return json.value;
  }

  async go(url) { await this.request('POST', '/url', { url }); }

  // Runs `script` (a function body; `arguments` holds args) in the page and returns its value.
  async execute(script, ...args) { return this.request('POST', '/execute/sync', { script, args }); }

  // Runs an async function body whose promise's value comes back.
  async evaluate(asyncBody, ...args) {
    return this.request('POST', '/execute/async', {
      script: `const done = arguments[arguments.length - 1];
        (async function () { ${asyncBody} }).apply(null, Array.prototype.slice.call(arguments, 0, -1))
          .then((v) => done({ ok: v }), (e) => done({ error: String(e && e.stack || e) }));`,
      args,
    }).then((r) => {
      if (r && 'error' in r) throw new Error(`in the page: ${r.error}`);
      return r && r.ok;
    });
  }

  // Waits in the page until `expression` is truthy (checked at every animation frame and every
  // 20 ms) and returns its value; after `timeout` ms throws an Error saying what was awaited and
  // what `show` (an expression describing the page's state) gave then.
  async waitFor(expression, { timeout = 20000, what = expression, show = null } = {}) {
    const r = await this.evaluate(`
      const test = () => { try { return (${expression}); } catch (e) { return undefined; } };
      const end = performance.now() + ${Number(timeout)};
      for (;;) {
        const v = test();
        if (v) return { value: v };
        if (performance.now() > end) {
          let state = null;
          try { state = ${show || 'null'}; } catch (e) { state = 'cannot tell: ' + e; }
          return { timedOut: true, state: state === undefined ? null : state };
        }
        await new Promise((r) => setTimeout(r, 20));
      }`);
    if (r.timedOut) {
      throw new Error(`timed out after ${timeout} ms waiting for ${what}` + (r.state !== null ? `; page state: ${JSON.stringify(r.state)}` : ''));
    }
    return r.value;
  }

  // The element the CSS selector finds (a WebDriver element reference).
  async find(selector) {
    const v = await this.request('POST', '/element', { using: 'css selector', value: selector });
    if (!v || !v[ELEMENT]) throw new Error(`no element reference for ${selector}: ${JSON.stringify(v)}`);
    return v[ELEMENT];
  }

  async actions(list) {
    await this.request('POST', '/actions', { actions: list });
    await this.request('DELETE', '/actions');
  }

  // A left click at (x, y) of the element's box from its top-left corner (its centre when not given).
  async click(selector, x, y) {
    const id = await this.find(selector);
    let origin = { [ELEMENT]: id };
    let ox = 0, oy = 0;
    if (x !== undefined) {
      const r = await this.execute('const r = arguments[0].getBoundingClientRect(); return [r.left, r.top];', origin);
      origin = 'viewport';
      ox = Math.round(r[0] + x);
      oy = Math.round(r[1] + y);
    }
    await this.actions([{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [
      { type: 'pointerMove', duration: 0, origin, x: ox, y: oy },
      { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 },
    ] }]);
  }

  // Presses and releases keys in turn, to the focused element. Names: a character, or one of KEYS.
  async press(...keys) {
    const list = [];
    for (const k of keys) {
      const value = Browser.KEYS[k] || k;
      list.push({ type: 'keyDown', value }, { type: 'keyUp', value });
    }
    await this.actions([{ type: 'key', id: 'keyboard', actions: list }]);
  }

  // The canvas's pixels exactly as it holds them: {width, height, rgba (Buffer)}.
  async canvasPixels(selector) {
    const r = await this.execute(`
      const c = document.querySelector(arguments[0]);
      if (!c) return null;
      const g = c.getContext('2d', { willReadFrequently: true }) || null;
      let data;
      if (g) {
        data = g.getImageData(0, 0, c.width, c.height).data;
      } else {
        // A WebGL canvas: copied onto a 2D one (kept pixels need preserveDrawingBuffer).
        const copy = document.createElement('canvas');
        copy.width = c.width; copy.height = c.height;
        const cg = copy.getContext('2d');
        cg.drawImage(c, 0, 0);
        data = cg.getImageData(0, 0, c.width, c.height).data;
      }
      let s = '';
      for (let i = 0; i < data.length; i += 0x8000) s += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
      return { width: c.width, height: c.height, base64: btoa(s) };`, selector);
    if (!r) throw new Error(`no canvas ${selector} in the page`);
    return { width: r.width, height: r.height, rgba: Buffer.from(r.base64, 'base64') };
  }

  // Waits until the canvas shows `picture` ({width, height, rgba}) exactly at (x, y) of it, compared
  // in the page at every animation frame and every 20 ms. On timeout the Error says what was awaited
  // and carries the canvas's pixels then (error.canvas) for a look at the difference.
  async waitForPicture(selector, picture, { x = 0, y = 0, timeout = 20000, what = 'the expected picture' } = {}) {
    const key = `p${Browser.pictureCount = (Browser.pictureCount || 0) + 1}`;
    await this.execute(`const s = atob(arguments[1]);
      const rgba = new Uint8Array(s.length);
      for (let i = 0; i < s.length; i++) rgba[i] = s.charCodeAt(i);
      (window.qmPictures = window.qmPictures || {})[arguments[0]] = { width: arguments[2], height: arguments[3], rgba };`,
    key, Buffer.from(picture.rgba).toString('base64'), picture.width, picture.height);
    const shows = `(() => {
      const c = document.querySelector(${JSON.stringify(selector)});
      const p = window.qmPictures[${JSON.stringify(key)}];
      if (!c || c.width < ${x} + p.width || c.height < ${y} + p.height) return false;
      const d = c.getContext('2d').getImageData(${x}, ${y}, p.width, p.height).data;
      for (let i = 0; i < d.length; i++) if (d[i] !== p.rgba[i]) return false;
      return true;
    })()`;
    try {
      await this.waitFor(shows, { timeout, what });
    } catch (e) {
      try { e.canvas = await this.canvasPixels(selector); } catch (err) { /* no canvas */ }
      throw e;
    } finally {
      await this.execute(`if (window.qmPictures) delete window.qmPictures[arguments[0]];`, key).catch(() => {});
    }
  }

  // A PNG of what the page shows (the whole viewport, or one element).
  async screenshot(selector) {
    const b64 = selector
      ? await this.request('GET', `/element/${await this.find(selector)}/screenshot`)
      : await this.request('GET', '/screenshot');
    return Buffer.from(b64, 'base64');
  }

  // The browser's console messages since the last call (for diagnostics).
  async consoleLog() {
    try {
      const entries = await this.request('POST', '/se/log', { type: 'browser' });
      return entries.map((e) => `${e.level}: ${e.message}`);
    } catch (e) {
      return [`(console not available: ${e.message})`];
    }
  }

  async close() {
    if (this.session) {
      try { await this.request('DELETE', ''); } catch (e) { /* already gone */ }
      this.session = null;
    }
    if (this.driver) {
      const driver = this.driver;
      this.driver = null;
      await new Promise((resolve) => {
        if (driver.exitCode !== null || driver.signalCode !== null) return resolve();
        driver.once('exit', resolve);
        driver.kill('SIGTERM');
      });
    }
    if (this.profile) {
      fs.rmSync(this.profile, { recursive: true, force: true });
      this.profile = null;
    }
  }
}
Browser.KEYS = {
  enter: '\uE007', esc: '\uE00C', tab: '\uE004', backspace: '\uE003', left: '\uE012', up: '\uE013',
  right: '\uE014', down: '\uE015', home: '\uE011', end: '\uE010', pageup: '\uE00E', pagedown: '\uE00F',
  delete: '\uE017', insert: '\uE016', shift: '\uE008', control: '\uE009', alt: '\uE00A', space: ' ',
  f1: '\uE031', f2: '\uE032', f3: '\uE033', f4: '\uE034', f5: '\uE035', f6: '\uE036', f7: '\uE037',
  f8: '\uE038', f9: '\uE039', f10: '\uE03A', f11: '\uE03B', f12: '\uE03C',
};

// A serving folder for a test: symbolic links to every file of each source folder (later ones win)
// and to named files, in a fresh temporary folder. Returns {dir, add(name, bytes), remove()}.
function servingFolder(sources, files = {}) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'qm-webplayer-'));
  for (const src of sources) {
    for (const name of fs.readdirSync(src)) {
      const target = path.join(dir, name);
      fs.rmSync(target, { force: true, recursive: true });
      fs.symlinkSync(path.resolve(src, name), target);
    }
  }
  const folder = {
    dir,
    add(name, bytes) {
      const target = path.join(dir, name);
      fs.mkdirSync(path.dirname(target), { recursive: true });
      fs.rmSync(target, { force: true });
      fs.writeFileSync(target, bytes);
      return target;
    },
    link(name, file) {
      const target = path.join(dir, name);
      fs.mkdirSync(path.dirname(target), { recursive: true });
      fs.rmSync(target, { force: true });
      fs.symlinkSync(path.resolve(file), target);
    },
    remove() { fs.rmSync(dir, { recursive: true, force: true }); },
  };
  for (const [name, file] of Object.entries(files)) folder.link(name, file);
  return folder;
}

// Runs the named cases of a test file in turn, each with a fresh page of one browser, and prints
// "N passed, N failed". A case is async (ctx) => {...}; ctx has browser, log(text), save(name, png).
async function runCases(title, cases, setup) {
  const outDir = process.env.QM_WEB_OUT || fs.mkdtempSync(path.join(os.tmpdir(), 'qm-webplayer-out-'));
  fs.mkdirSync(outDir, { recursive: true });
  let passed = 0, failed = 0;
  let env;
  try {
    env = await setup();
  } catch (e) {
    console.log(`${title}: setting up failed: ${e.stack || e}`);
    console.log('0 passed, 1 failed');
    return 1;
  }
  for (const [name, fn] of cases) {
    const ctx = {
      ...env,
      log: (t) => console.log(`  ${name}: ${t}`),
      save: (file, png) => { const p = path.join(outDir, file); fs.writeFileSync(p, png); console.log(`  ${name}: wrote ${p}`); },
    };
    try {
      await fn(ctx);
      console.log(`PASS ${title}/${name}`);
      passed++;
    } catch (e) {
      console.log(`FAIL ${title}/${name}: ${e.message}`);
      if (env.browser) {
        for (const line of (await env.browser.consoleLog()).slice(-15)) console.log(`    console ${line}`);
        try { ctx.save(`${name}-failure.png`, await env.browser.screenshot()); } catch (err) { /* no page */ }
      }
      failed++;
    }
  }
  try { await env.teardown(); } catch (e) { console.log(`teardown: ${e.message}`); }
  console.log(`${passed} passed, ${failed} failed`);
  return failed === 0 ? 0 : 1;
}

function assert(cond, message) {
  if (!cond) throw new Error(message);
}

module.exports = { Browser, startServer, servingFolder, runCases, assert, findChromium, findChromedriver, REPO };
