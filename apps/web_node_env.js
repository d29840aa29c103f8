// The Node.js build of `quelmar` sees the environment of the shell that started it, as the native
// program does (QUELMAR_AUDIO, QUELMAR_BACKEND and the rest).
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function() {
  if (typeof process === 'object' && process.env) Object.assign(ENV, process.env);
});
