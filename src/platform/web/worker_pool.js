// Every thread of the engine (the window's, the sound's, each Logo process's) is a Web Worker, and a
// fresh worker spends tens of milliseconds starting and loading the engine before its thread runs.
// The runtime starts one when its pool is empty, so a project that launches many processes at once
// (a hundred `forever`s) waited for each worker in turn: 35 ms each under Node.js. Here, each time the
// pool runs dry, workers start loading side by side, twice as many as the time before (1, 2, 4, ...,
// at most 16): a project with a few threads starts hardly a worker it does not use, and a burst of
// processes finds most of its workers loaded or loading, on every core.
if (!ENVIRONMENT_IS_PTHREAD && typeof PThread === 'object' && PThread.getNewWorker) {
  (function() {
    var kMostAtOnce = 16;
    var batch = 1;  // how many workers the next dry pool starts, the one asked for among them
    var takeWorker = PThread.getNewWorker;
    PThread.getNewWorker = function() {
      if (PThread.unusedWorkers.length == 0) {
        for (var i = 0; i < batch; ++i) {
          PThread.allocateUnusedWorker();
          PThread.loadWasmModuleToWorker(PThread.unusedWorkers[PThread.unusedWorkers.length - 1]);
        }
        batch = Math.min(kMostAtOnce, batch * 2);
      }
      // The pool has workers now: the runtime takes one of them.
      return takeWorker.apply(PThread, arguments);
    };
  })();
}
