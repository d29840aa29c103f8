// The page's side of the browser backend (web_backend.cpp): functions the engine calls, each run on
// the page's main thread (the engine's own thread waits for it), where Module.canvas is the <canvas>
// the page gave the engine.
mergeInto(LibraryManager.library, {
  // 1 when the engine runs under Node.js (quelmar and logo_runner of build-web/node), 0 in a browser.
  // Asked on the calling thread: every thread of a run is in the same environment.
  qm_web_is_node: function() {
    return ENVIRONMENT_IS_NODE ? 1 : 0;
  },

  // 1 when the engine runs in a page that gave it a canvas.
  qm_page_has_canvas__proxy: 'sync',
  qm_page_has_canvas: function() {
    return (typeof document !== 'undefined' && Module['canvas']) ? 1 : 0;
  },

  // The canvas's width (which 0) or height (which 1) as the page made it.
  qm_page_canvas_size__proxy: 'sync',
  qm_page_canvas_size: function(which) {
    var canvas = Module['canvas'];
    if (!canvas) return 0;
    return which ? canvas.height : canvas.width;
  },

  // Shows w x h RGBA pixels from the engine's memory at (x, y) of the canvas.
  qm_page_present__proxy: 'sync',
  qm_page_present: function(pixels, w, h, x, y) {
    var canvas = Module['canvas'];
    if (!canvas) return;
    if (!Module.qmContext || Module.qmContext.canvas !== canvas) Module.qmContext = canvas.getContext('2d');
    var image = new ImageData(w, h);
    // The engine's memory is shared between threads, which an ImageData may not hold: copied.
    image.data.set(HEAPU8.subarray(pixels, pixels + w * h * 4));
    Module.qmContext.putImageData(image, x, y);
    Module['qmFrames'] = (Module['qmFrames'] || 0) + 1;
    if (Module['qmFrames'] == 1 && Module['qmOnFirstFrame']) Module['qmOnFirstFrame']();
  },

  // The canvas takes the window's size, one CSS pixel for each pixel of the frame.
  qm_page_resize__proxy: 'sync',
  qm_page_resize: function(w, h) {
    var canvas = Module['canvas'];
    if (!canvas) return;
    if (canvas.width != w) canvas.width = w;
    if (canvas.height != h) canvas.height = h;
    canvas.style.width = w + 'px';
    canvas.style.height = h + 'px';
  },

  qm_page_title__proxy: 'sync',
  qm_page_title: function(text) {
    var title = UTF8ToString(text);
    if (Module['canvas']) Module['canvas'].setAttribute('aria-label', title);
    if (Module['qmOnTitle']) Module['qmOnTitle'](title);
  },

  // A CSS cursor name for the canvas.
  qm_page_cursor__proxy: 'sync',
  qm_page_cursor: function(name) {
    if (Module['canvas']) Module['canvas'].style.cursor = UTF8ToString(name);
  },

  // Text the engine put on its clipboard, offered to the browser's clipboard, which a page may write
  // only while it has the focus: a refusal leaves the engine's own clipboard as it is.
  qm_page_clipboard_write__proxy: 'sync',
  qm_page_clipboard_write: function(text) {
    var s = UTF8ToString(text);
    if (typeof navigator != 'undefined' && navigator.clipboard && navigator.clipboard.writeText)
      navigator.clipboard.writeText(s).catch(function() {});
  },

  qm_page_open__proxy: 'sync',
  qm_page_open: function(address) {
    window.open(UTF8ToString(address), '_blank', 'noopener');
  },

  // Listens to the canvas's mouse, wheel and keyboard and hands each event to qm_web_input (its
  // numbers: 0 move, 1 press, 2 release, 3 leave, 4 key down, 5 key up, 6 wheel). The canvas takes
  // the keyboard focus when it is clicked; keys the browser would act on itself are kept from it
  // while the player has the focus.
  qm_page_listen__proxy: 'sync',
  qm_page_listen: function() {
    var canvas = Module['canvas'];
    if (!canvas || canvas.qmListening) return;
    canvas.qmListening = true;
    if (!canvas.hasAttribute('tabindex')) canvas.setAttribute('tabindex', '0');
    // The engine's numbers of the keys it tells apart by name.
    var named = {
      'F1': 1, 'F2': 2, 'F3': 3, 'F4': 4, 'F5': 5, 'F6': 6, 'F7': 7, 'F8': 8, 'F9': 9, 'F10': 10, 'F11': 11,
      'F12': 12, 'Home': 13, 'End': 14, 'ArrowUp': 15, 'ArrowDown': 16, 'ArrowLeft': 17, 'ArrowRight': 18,
      'PageUp': 19, 'PageDown': 20, 'Insert': 21, 'Delete': 22, 'Clear': 23, 'Enter': 24, 'Backspace': 25,
      'Tab': 26, 'Escape': 27, 'Pause': 28, 'Shift': 29, 'Control': 30, 'Alt': 31
    };
    var browserKeys = ['Tab', 'Backspace', 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', ' ', 'PageUp',
                       'PageDown', 'Home', 'End', 'F1', 'F3', 'F6', 'F7', "'", '/'];
    var mods = function(e) {
      return (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) | ((e.buttons & 1) ? 8 : 0) |
             ((e.buttons & 2) ? 16 : 0) | ((e.buttons & 4) ? 32 : 0);
    };
    var button = function(e) { return e.button == 0 ? 1 : e.button == 2 ? 2 : e.button == 1 ? 3 : 0; };
    var send = function(type, e, b, key, code, x, y) {
      Module['_qm_web_input'](type, x, y, b, mods(e), key, code, Math.floor(e.timeStamp) >>> 0);
    };
    var mouse = function(type, e, b) {
      var r = canvas.getBoundingClientRect();
      send(type, e, b, 0, 0, Math.floor(e.clientX - r.left - canvas.clientLeft),
           Math.floor(e.clientY - r.top - canvas.clientTop));
    };
    var pressed = false;
    canvas.addEventListener('mousemove', function(e) { mouse(0, e, 0); });
    canvas.addEventListener('mousedown', function(e) {
      canvas.focus();
      pressed = true;
      mouse(1, e, button(e));
      e.preventDefault();
    });
    // A release outside the canvas still ends the press that began on it.
    window.addEventListener('mouseup', function(e) {
      if (!pressed && e.target !== canvas) return;
      pressed = (e.buttons & 7) != 0;
      mouse(2, e, button(e));
    });
    canvas.addEventListener('mouseleave', function(e) { mouse(3, e, 0); });
    canvas.addEventListener('contextmenu', function(e) { e.preventDefault(); });
    // The wheel in notches, positive away from the user: a notch is 100 pixels, 3 lines or a page
    // of the browser's scrolling, and parts of one add up. The page does not scroll meanwhile.
    var turned = 0;
    canvas.addEventListener('wheel', function(e) {
      e.preventDefault();
      turned -= e.deltaMode == 0 ? e.deltaY / 100 : e.deltaMode == 1 ? e.deltaY / 3 : e.deltaY;
      var notches = Math.trunc(turned);
      if (notches == 0) return;
      turned -= notches;
      var r = canvas.getBoundingClientRect();
      send(6, e, 0, notches, 0, Math.floor(e.clientX - r.left - canvas.clientLeft),
           Math.floor(e.clientY - r.top - canvas.clientTop));
    }, { passive: false });
    // Ctrl+V and Shift+Insert paste, and a paste takes the browser's clipboard: the page's paste event
    // brings its text, or the clipboard is read when the page has been allowed to (when neither comes,
    // only a moment is waited), and the engine has it before the key; keys that come meanwhile wait
    // with it, in their order.
    var held = null;
    var release = function() {
      if (!held) return;
      var keys = held;
      held = null;
      keys.forEach(function(deliver) { deliver(); });
    };
    var pastes = function(e) {
      return (e.ctrlKey && !e.altKey && (e.key == 'v' || e.key == 'V')) || (e.shiftKey && e.key == 'Insert');
    };
    var take = function(text) {
      if (!held) return;
      if (text) Module['_qm_web_clipboard_text'](allocateUTF8(text));
      release();
    };
    document.addEventListener('paste', function(e) {
      if (!held) return;
      e.preventDefault();
      take(e.clipboardData ? e.clipboardData.getData('text/plain') : '');
    });
    var readAllowed = function() {
      if (!navigator.permissions || !navigator.clipboard || !navigator.clipboard.readText) return;
      navigator.permissions.query({ name: 'clipboard-read' }).then(function(p) {
        if (p.state == 'granted') return navigator.clipboard.readText().then(take);
      }).catch(function() {});
    };
    var key = function(type, e) {
      var number = named[e.key];
      var code = 0;
      if (number === undefined) {
        number = 0;
        var cp = e.key.codePointAt(0);
        // Only a key that types one character (a composed one too: the browser has composed it); a
        // dead key or a key without text tells nothing.
        if (cp === undefined || e.key.length != String.fromCodePoint(cp).length) return;
        code = cp;
        // With Ctrl, a letter types its control code, as desktop keyboards do.
        if (e.ctrlKey && !e.altKey && /^[a-zA-Z]$/.test(e.key)) code = cp & 31;
      }
      var deliver = function() { send(type, e, 0, number, code, 0, 0); };
      if (type == 4 && !held && pastes(e)) {
        // Not kept from the browser: it pastes.
        held = [deliver];
        setTimeout(release, 250);
        readAllowed();
        return;
      }
      if (held) held.push(deliver);
      else deliver();
      if (browserKeys.indexOf(e.key) >= 0 || e.ctrlKey || e.altKey) e.preventDefault();
    };
    canvas.addEventListener('keydown', function(e) { key(4, e); });
    canvas.addEventListener('keyup', function(e) { key(5, e); });
  },
  // The engine's sound ring (web_audio.cpp) at `ring`, `frames` frames long: kept for
  // Module.qmStartAudio, which the page calls inside a click (a browser starts sound only then);
  // the page is asked for that click through Module.qmWantsSound when it has one.
  qm_page_audio_open__proxy: 'sync',
  qm_page_audio_open__deps: ['$qmStartAudio'],
  qm_page_audio_open: function(ring, frames) {
    Module['qmAudio'] = { ring: ring, frames: frames, context: null, node: null };
    Module['qmStartAudio'] = qmStartAudio;
    if (typeof Module['qmWantsSound'] === 'function') Module['qmWantsSound']();
  },

  // Makes (or resumes) the page's AudioContext, at the ring's 44.1 kHz where the browser allows it,
  // and plays the ring through the worklet of quelmar-audio-worklet.js (beside the engine's files).
  // The worklet gets the engine's memory itself: a SharedArrayBuffer that covers the ring. With
  // Module.qmRecordAudio set when sound starts, the worklet posts a copy of everything it plays to
  // Module.qmRecordedAudio {sampleRate, frames, blocks: [[left, right] Float32Arrays]}.
  $qmStartAudio: function() {
    var audio = Module['qmAudio'];
    if (!audio) return;
    if (audio.context) {
      audio.context.resume();
      return;
    }
    var Context = typeof AudioContext !== 'undefined' ? AudioContext : null;
    if (!Context || typeof AudioWorkletNode === 'undefined') {
      err('quelmar: this browser has no AudioWorklet: the project plays without sound');
      return;
    }
    var context;
    try {
      context = new Context({ sampleRate: 44100, latencyHint: 'interactive' });
    } catch (e) {
      // A browser that makes no context at 44.1 kHz: its own rate, and the worklet resamples.
      context = new Context({ latencyHint: 'interactive' });
    }
    audio.context = context;
    context.resume();
    var record = !!Module['qmRecordAudio'];
    context.audioWorklet.addModule(locateFile('quelmar-audio-worklet.js')).then(function() {
      var node = new AudioWorkletNode(context, 'quelmar-sound', {
        numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2],
        processorOptions: { memory: wasmMemory.buffer, ring: audio.ring, record: record }
      });
      if (record) {
        var kept = Module['qmRecordedAudio'] = { sampleRate: context.sampleRate, frames: 0, blocks: [] };
        node.port.onmessage = function(e) {
          kept.blocks.push([e.data.left, e.data.right]);
          kept.frames += e.data.left.length;
        };
      }
      node.connect(context.destination);
      audio.node = node;
    }).catch(function(e) {
      err('quelmar: sound could not start: ' + e);
    });
  },
});
