// A stand-in for the web build of the engine, for the web player's own tests only: the same factory
// shape (QuelmarEngine(moduleOverrides) -> Promise<Module>) and the same Module fields, but instead
// of running the project it draws a picture made from the project file's length (fakePicture in
// tests/webplayer/lib/fake_picture.js draws the same one for comparison):
//   the whole canvas in rgb(length % 256, (length >> 8) % 256, 128), a red square of side 10 + length % 50
//   with its top-left corner at (10, 10), and a black 1-pixel frame over both.
// What it was given is kept in Module.fakeSeen; keys pressed on the canvas in Module.fakeKeys.
// Params containing "sound" ask for sound at start; "exit" ends the run after the first frame; "fail"
// ends it at once with status 1, as an engine that cannot open its project does.
(function (global) {
  'use strict';
  function QuelmarEngine(Module) {
    Module = Module || {};
    const files = new Map();
    const dirs = new Set(['/']);
    Module.FS = {
      mkdir(p) { if (dirs.has(p)) throw new Error('EEXIST ' + p); dirs.add(p); },
      writeFile(p, data) {
        const dir = p.slice(0, p.lastIndexOf('/')) || '/';
        if (!dirs.has(dir)) throw new Error('ENOENT ' + dir);
        files.set(p, new Uint8Array(data));
      },
      readFile(p) { if (!files.has(p)) throw new Error('ENOENT ' + p); return files.get(p); },
    };
    Module.qmFrames = 0;
    Module.fakeKeys = [];
    Module.qmStartAudio = () => { Module.fakeAudioStarted = { inGesture: navigator.userActivation.isActive }; };
    const print = Module.print || console.log;
    const printErr = Module.printErr || console.error;
    const locate = (f) => (Module.locateFile ? Module.locateFile(f, '') : f);
    return (async () => {
      // The wasm file must come with application/wasm for streaming compilation, as the real one does.
      const wasm = await WebAssembly.instantiateStreaming(fetch(locate('quelmar-engine.wasm')), {});
      for (const f of [].concat(Module.preRun || [])) f(Module);
      const args = Module.arguments || [];
      const canvas = Module.canvas;
      let size = -1;
      try {
        size = Module.FS.readFile(args[1]).length;
      } catch (e) {
        printErr('fake engine: cannot read ' + args[1] + ': ' + e.message);
      }
      Module.fakeSeen = {
        arguments: args.slice(), size, wasmExports: Object.keys(wasm.instance.exports).length,
        mainScript: String(Module.mainScriptUrlOrBlob), dataUrl: locate('quelmar-engine.data'),
        canvasSize: [canvas.width, canvas.height],
      };
      if (size < 0 || (args[2] || '').includes('fail')) {
        if (size >= 0) printErr('fake engine: failing as the params ask');
        Module.qmExited = 1;
        return Module;
      }
      print('fake engine: ' + args[1] + ' ' + size + ' bytes' + (args.length > 2 ? ' params ' + args[2] : ''));
      canvas.addEventListener('keydown', (e) => Module.fakeKeys.push(e.key));
      const params = args[2] || '';
      if (params.includes('sound') && Module.qmWantsSound) Module.qmWantsSound();
      const g = canvas.getContext('2d');
      const frame = () => {
        g.fillStyle = `rgb(${size % 256},${(size >> 8) % 256},128)`;
        g.fillRect(0, 0, canvas.width, canvas.height);
        const side = 10 + size % 50;
        g.fillStyle = '#f00';
        g.fillRect(10, 10, side, side);
        g.fillStyle = '#000';
        g.fillRect(0, 0, canvas.width, 1);
        g.fillRect(0, canvas.height - 1, canvas.width, 1);
        g.fillRect(0, 0, 1, canvas.height);
        g.fillRect(canvas.width - 1, 0, 1, canvas.height);
        Module.qmFrames++;
        if (params.includes('exit')) { Module.qmExited = 0; return; }
        requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
      return Module;
    })();
  }
  global.QuelmarEngine = QuelmarEngine;
})(typeof window !== 'undefined' ? window : globalThis);
