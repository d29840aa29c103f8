// Every program of the web build links this file (see the top CMakeLists.txt). clang 15 names a
// `main(int, char**)` __main_argc_argv and leaves the symbol `main` to the C library, which calls it;
// this emscripten's C library comes from the time before, and calls `main` itself. This `main` passes
// the call on. Both are weak, so a program whose `main` takes no arguments keeps its own.
extern "C" int __main_argc_argv(int argc, char** argv) __attribute__((weak));
extern "C" int qmWebMain(int argc, char** argv) __asm__("main") __attribute__((weak));

int qmWebMain(int argc, char** argv) { return __main_argc_argv(argc, argv); }
