// The Quelmar web player: runs a project (.imp) or a package (.iip) in a box of a web page.
//
//   QuelmarPlayer.mount(element, {project, params, width, height, engineBase, log, onFirstFrame})
//     -> Promise<handle>
//
// The project is fetched with a progress bar drawn in the box, then the engine (quelmar-engine.js
// and its files, from engineBase: by default the folder this script came from) starts on a canvas
// of width x height CSS pixels. The handle has {element, canvas, Module, projectUrl, fileName}.
// Every failure is written as plain text in the box, and the promise is rejected with it.
// The box sends "quelmar-first-frame" (detail {time, handle}: performance.now() when the engine had
// presented its first frame) and "quelmar-exit" (detail {status, handle}); both bubble.
(function (global) {
  'use strict';

  const scriptUrl = document.currentScript && document.currentScript.src
    ? document.currentScript.src : document.baseURI;
  const defaultBase = new URL('.', scriptUrl).href;
  const PACKAGE_TYPES = new Set(['application/x-quelmarlogo-package']);
  let engineScript = null; // one load of quelmar-engine.js per page: {base, promise}

  const STYLE = `
.quelmar-player { position: relative; display: inline-block; overflow: hidden; background: #fff;
  vertical-align: top; box-sizing: content-box; }
.quelmar-player > canvas { display: block; outline: none; image-rendering: pixelated; }
.quelmar-player .quelmar-status { position: absolute; inset: 0; display: flex; flex-direction: column;
  align-items: center; justify-content: center; gap: 8px; padding: 8px; box-sizing: border-box;
  font: 13px/1.35 system-ui, sans-serif; color: #222; background: #f4f4f4; text-align: center; }
.quelmar-player .quelmar-status[hidden] { display: none; }
.quelmar-player .quelmar-status progress { width: min(80%, 320px); height: 14px; }
.quelmar-player .quelmar-error { color: #a00000; text-align: left; white-space: pre-wrap; overflow: auto; max-height: 100%; }
.quelmar-player .quelmar-sound { position: absolute; top: 8px; left: 50%; transform: translateX(-50%);
  font: 13px system-ui, sans-serif; padding: 6px 14px; border: 1px solid #555; border-radius: 14px;
  background: rgba(255, 255, 255, 0.92); color: #111; cursor: pointer; }
`;
  function addStyle() {
    if (document.getElementById('quelmar-player-style')) return;
    const s = document.createElement('style');
    s.id = 'quelmar-player-style';
    s.textContent = STYLE;
    (document.head || document.documentElement).appendChild(s);
  }

  // The name the project keeps in the engine's file system: the last part of the URL's path,
  // decoded, with nothing in it that could name another folder; ".imp" (or ".iip" for a package
  // type) when the URL gives no usable extension.
  function projectFileName(url, type) {
    let name = '';
    try {
      const u = new URL(url, document.baseURI);
      name = u.pathname.slice(u.pathname.lastIndexOf('/') + 1);
      try { name = decodeURIComponent(name); } catch (e) { /* kept as sent */ }
    } catch (e) { /* no name */ }
    name = name.replace(/[\/\\\u0000-\u001f]/g, '_');
    if (name.length > 200) name = name.slice(-200);
    if (name === '' || name === '.' || name === '..') name = 'project';
    if (!/\.(imp|iip)$/i.test(name)) {
      name += PACKAGE_TYPES.has(String(type || '').toLowerCase()) ? '.iip' : '.imp';
    }
    return name;
  }

  function toPixels(value, fallback) {
    const n = Math.floor(Number(value));
    return Number.isFinite(n) && n > 0 ? Math.min(n, 16384) : fallback;
  }

  // The engine's factory, from quelmar-engine.js of `base`; one page holds one engine script, and a
  // page that loaded it itself is taken at its word.
  function loadEngineScript(base) {
    if (!engineScript && typeof global.QuelmarEngine === 'function') return Promise.resolve(global.QuelmarEngine);
    if (engineScript) {
      if (engineScript.base !== base) {
        return Promise.reject(new Error(
          `The engine is already loaded from ${engineScript.base}; a page can use the engine of one folder only.`));
      }
      return engineScript.promise;
    }
    const url = base + 'quelmar-engine.js';
    const promise = new Promise((resolve, reject) => {
      const s = document.createElement('script');
      s.src = url;
      s.async = true;
      s.onload = () => typeof global.QuelmarEngine === 'function' ? resolve(global.QuelmarEngine)
        : reject(new Error(`${url} loaded but did not define the engine (QuelmarEngine).`));
      s.onerror = () => reject(new Error(`The player's engine could not be loaded from ${url}.`));
      document.head.appendChild(s);
    });
    engineScript = { base, promise };
    promise.catch(() => { if (engineScript && engineScript.promise === promise) engineScript = null; });
    return promise;
  }

  function describeFetchFailure(url, err) {
    const where = new URL(url, document.baseURI);
    const crossSite = where.origin !== location.origin;
    return `The project ${url} could not be loaded: network error (${err && err.message || err}).\n` +
      (crossSite ? 'The server could not be reached, or, as the project is on another site, that site did not ' +
        'allow this page to read it: it must send the project with CORS headers (Access-Control-Allow-Origin).'
        : 'The server could not be reached, or the connection broke.');
  }

  // Fetches url, telling progress(received, total) as bytes arrive (total null when unknown).
  async function fetchProject(url, progress) {
    let response;
    try {
      response = await fetch(url, { credentials: 'same-origin' });
    } catch (err) {
      throw new Error(describeFetchFailure(url, err));
    }
    if (!response.ok) {
      throw new Error(`The project ${url} could not be loaded: HTTP ${response.status}` +
        (response.statusText ? ` ${response.statusText}` : '') + '.');
    }
    // A length is only believed when the body arrives as it was sent (not decompressed on the way)
    // and while the bytes do not pass it.
    const encoding = (response.headers.get('Content-Encoding') || 'identity').toLowerCase();
    const lengthText = response.headers.get('Content-Length');
    let total = encoding === 'identity' && lengthText !== null && /^\d+$/.test(lengthText.trim())
      ? Number(lengthText) : null;
    if (total !== null && !Number.isSafeInteger(total)) total = null;
    const type = (response.headers.get('Content-Type') || '').split(';')[0].trim().toLowerCase();
    progress(0, total);
    if (!response.body || !response.body.getReader) {
      const bytes = new Uint8Array(await response.arrayBuffer());
      progress(bytes.length, bytes.length);
      return { bytes, type };
    }
    const reader = response.body.getReader();
    const chunks = [];
    let received = 0;
    for (;;) {
      let step;
      try {
        step = await reader.read();
      } catch (err) {
        throw new Error(`The project ${url} could not be loaded: the download broke off after ${received} bytes (${err && err.message || err}).`);
      }
      if (step.done) break;
      chunks.push(step.value);
      received += step.value.length;
      if (total !== null && received > total) total = null;
      progress(received, total);
    }
    if (total !== null && received < total) {
      throw new Error(`The project ${url} could not be loaded: ${received} of ${total} bytes arrived.`);
    }
    const bytes = new Uint8Array(received);
    let at = 0;
    for (const c of chunks) { bytes.set(c, at); at += c.length; }
    return { bytes, type };
  }

  function isolationProblem() {
    if (global.crossOriginIsolated === true && typeof SharedArrayBuffer === 'function') return null;
    return 'This page is not cross-origin isolated, so the player cannot run here: its engine needs ' +
      'SharedArrayBuffer for its threads.\nThe web server must send the page with these two headers:\n' +
      '  Cross-Origin-Opener-Policy: same-origin\n' +
      '  Cross-Origin-Embedder-Policy: require-corp\n' +
      '(and the page must come over https, or from localhost).';
  }

  function mount(element, options) {
    options = options || {};
    addStyle();
    const width = toPixels(options.width, 300);
    const height = toPixels(options.height, 150);
    const engineBase = new URL(options.engineBase || defaultBase, document.baseURI).href.replace(/\/?$/, '/');
    const logElement = options.log || null;

    element.classList.add('quelmar-player');
    element.style.width = width + 'px';
    element.style.height = height + 'px';
    element.textContent = '';
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    canvas.style.width = width + 'px';
    canvas.style.height = height + 'px';
    canvas.tabIndex = 0;
    canvas.addEventListener('mousedown', () => canvas.focus());
    canvas.addEventListener('contextmenu', (e) => e.preventDefault());
    const status = document.createElement('div');
    status.className = 'quelmar-status';
    element.append(canvas, status);

    const handle = { element, canvas, Module: null, projectUrl: null, fileName: null, state: 'loading' };
    element.quelmarPlayer = handle;

    function setState(state) {
      handle.state = state;
      element.dataset.quelmarState = state;
    }
    function showError(message) {
      setState('error');
      status.textContent = '';
      const p = document.createElement('div');
      p.className = 'quelmar-error';
      p.setAttribute('role', 'alert');
      p.textContent = message;
      status.appendChild(p);
      status.hidden = false;
      console.error('Quelmar player: ' + message);
    }
    const lastErrors = [];
    function logLine(text, isError) {
      (isError ? console.error : console.log)(text);
      if (isError) {
        lastErrors.push(String(text));
        if (lastErrors.length > 5) lastErrors.shift();
      }
      if (logElement) {
        logElement.append(document.createTextNode(text + '\n'));
      }
    }
    setState('loading');

    const run = (async () => {
      const problem = isolationProblem();
      if (problem) throw new Error(problem);
      if (!options.project) throw new Error('No project was given to the player.');
      const projectUrl = new URL(options.project, document.baseURI).href;
      handle.projectUrl = projectUrl;

      const label = document.createElement('div');
      const bar = document.createElement('progress');
      status.append(label, bar);
      let shownName = projectFileName(projectUrl, options.type);
      label.textContent = `Loading ${shownName}…`;
      const enginePromise = loadEngineScript(engineBase);
      enginePromise.catch(() => {}); // reported below, once the project has arrived
      const { bytes, type } = await fetchProject(projectUrl, (received, total) => {
        if (total === null) {
          bar.removeAttribute('value');
          bar.removeAttribute('max');
          bar.title = `${received} bytes`;
        } else {
          bar.max = Math.max(total, 1);
          bar.value = Math.min(received, total);
          bar.title = `${received} of ${total} bytes`;
        }
      });
      const fileName = projectFileName(projectUrl, options.type || type);
      handle.fileName = fileName;
      label.textContent = `Starting ${fileName}…`;
      bar.removeAttribute('value');
      setState('starting');

      const factory = await enginePromise;
      const args = ['1', '/project/' + fileName];
      if (options.params !== undefined && options.params !== null && String(options.params) !== '') {
        args.push(String(options.params));
      }
      let firstFrameSeen = false;
      const overrides = {
        canvas,
        arguments: args,
        preRun: [function (Module) {
          const M = Module || overrides;
          M.FS.mkdir('/project');
          M.FS.writeFile('/project/' + fileName, bytes);
        }],
        print: (text) => logLine(text, false),
        printErr: (text) => logLine(text, true),
        locateFile: (f) => engineBase + f,
        mainScriptUrlOrBlob: engineBase + 'quelmar-engine.js',
        qmWantsSound: () => showSoundButton(overrides),
      };
      let Module;
      try {
        Module = await factory(overrides);
      } catch (err) {
        throw new Error(`The player's engine could not start: ${err && err.message || err}`);
      }
      handle.Module = Module;
      setState('running');
      watch();
      return handle;

      function watch() {
        if (!firstFrameSeen && Module.qmFrames >= 1) {
          firstFrameSeen = true;
          status.hidden = true;
          const time = performance.now();
          handle.firstFrameTime = time;
          if (typeof options.onFirstFrame === 'function') {
            try { options.onFirstFrame(time, handle); } catch (e) { console.error(e); }
          }
          element.dispatchEvent(new CustomEvent('quelmar-first-frame', { bubbles: true, detail: { time, handle } }));
        }
        if (Module.qmExited !== undefined) {
          if (!firstFrameSeen) {
            showError(`${fileName} could not be run: the engine ended (status ${Module.qmExited}) before showing it.` +
              (lastErrors.length ? '\n' + lastErrors.join('\n') : ''));
          }
          setState(firstFrameSeen ? 'ended' : 'error');
          element.dispatchEvent(new CustomEvent('quelmar-exit', { bubbles: true, detail: { status: Module.qmExited, handle } }));
          return;
        }
        if (firstFrameSeen) setTimeout(watch, 250);
        else requestAnimationFrame(watch);
      }
    })();

    // The engine's Module is the object of overrides given to the factory, which may ask for
    // sound before the factory's promise has settled.
    function showSoundButton(Module) {
      if (element.querySelector('.quelmar-sound')) return;
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'quelmar-sound';
      button.textContent = 'Click for sound';
      button.addEventListener('click', () => {
        const M = handle.Module || Module;
        if (M && typeof M.qmStartAudio === 'function') M.qmStartAudio();
        button.remove();
        canvas.focus();
      });
      element.appendChild(button);
    }

    return run.catch((err) => {
      showError(err && err.message ? err.message : String(err));
      throw err;
    });
  }

  global.QuelmarPlayer = { mount, projectFileName };
})(typeof window !== 'undefined' ? window : globalThis);
