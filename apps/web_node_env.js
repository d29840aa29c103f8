// The Node.js build of `quelmar` (and of logo_runner) sees the environment of the shell that started
// it, as the native program does (QUELMAR_AUDIO, QUELMAR_BACKEND and the rest).
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function() {
  if (typeof process === 'object' && process.env) Object.assign(ENV, process.env);
});

// Every thread of the engine is a Node.js worker, whose JavaScript engine keeps the WebAssembly calls
// on a stack of its own: 4 MB unless the worker is made with more, about 1,500 nested Logo calls.
// Workers get 64 MB (the platform's depth limit under Node.js counts on it: kWebNodeLogoDepthLimit in
// src/platform/web/web_services.h); only its address space is taken until a deep recursion uses it.
// This runs before the runtime takes worker_threads.Worker for its threads.
if (typeof process === 'object' && typeof require === 'function') {
  (function() {
    var threads = require('worker_threads');
    var NodeWorker = threads.Worker;
    if (NodeWorker.qmLargeStack) return;
    var LargeStackWorker = function(file, options) {
      options = Object.assign({}, options);
      options.resourceLimits = Object.assign({ stackSizeMb: 64 }, options.resourceLimits);
      return new NodeWorker(file, options);
    };
    LargeStackWorker.prototype = NodeWorker.prototype;
    LargeStackWorker.qmLargeStack = true;
    threads.Worker = LargeStackWorker;
  })();
}
