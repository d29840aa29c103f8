# The `layering` test: every include of src/ and apps/ against the one-way order of cmake/LayerTable.cmake.
#   cmake -DQM_SOURCE_DIR=REPO -P cmake/check_layering.cmake
# Fails, listing each offending line, when a file
#   - includes a header of a folder above its own (or beside it: sound, net and controls see not each
#     other), or
#   - includes a header of src/ without naming its folder ("page_window.h" instead of
#     "host/page_window.h"), or
#   - includes a backend's own header (platform/headless/, platform/x11/, platform/posix/) outside
#     src/platform/: the rest of the engine knows a backend only as platform::Backend, or
#   - includes an operating-system or window-system header outside src/platform/ (the plug-in, a
#     program of its own that links nothing of the engine, is its own platform layer).
cmake_minimum_required(VERSION 3.25)
if(NOT QM_SOURCE_DIR)
  get_filename_component(QM_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/LayerTable.cmake)

# Headers of the operating system and the window system (POSIX, Linux, X11, sound and sockets).
set(QM_OS_HEADER_REGEX
  "^(unistd|strings|fcntl|poll|pthread|dlfcn|dirent|sched|spawn|semaphore|mqueue|termios|pwd|grp|netdb|syslog|libgen|glob|wordexp|ifaddrs|link|elf|execinfo|alsa/asoundlib|fluidsynth)\\.h$|^(sys|X11|linux|asm|arpa|netinet|net|alsa|gst|espeak-ng|pulse)/")

set(src ${QM_SOURCE_DIR}/src)
file(GLOB_RECURSE files RELATIVE ${src} ${src}/*.h ${src}/*.hpp ${src}/*.cpp ${src}/*.inc)
list(SORT files)
# The programs' main functions are checked as the layer `apps` (their paths are written from src/ as
# if apps/ lay there).
file(GLOB apps RELATIVE ${QM_SOURCE_DIR} ${QM_SOURCE_DIR}/apps/*.h ${QM_SOURCE_DIR}/apps/*.cpp)
list(SORT apps)
list(APPEND files ${apps})
set(problems 0)
foreach(f ${files})
  qm_layer_of(${f} layer)
  if(layer STREQUAL "")
    message(NOTICE "${f}: in no layer of cmake/LayerTable.cmake")
    math(EXPR problems "${problems} + 1")
    continue()
  endif()
  if(layer STREQUAL "apps")
    set(path ${QM_SOURCE_DIR}/${f})
    set(shown ${f})
  else()
    set(path ${src}/${f})
    set(shown src/${f})
  endif()
  file(STRINGS ${path} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line ${lines})
    if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
      set(inc ${CMAKE_MATCH_1})
      get_filename_component(inc_dir ${inc} DIRECTORY)
      if(inc_dir STREQUAL "")
        get_filename_component(dir ${f} DIRECTORY)
        if(EXISTS ${src}/${dir}/${inc} OR EXISTS ${QM_SOURCE_DIR}/${dir}/${inc})
          message(NOTICE "${shown}: #include \"${inc}\" names no folder (write it from src/)")
          math(EXPR problems "${problems} + 1")
        endif()
        continue()
      endif()
      qm_layer_of(${inc} to)
      if(to STREQUAL "")
        message(NOTICE "${shown}: #include \"${inc}\" names no folder of cmake/LayerTable.cmake")
        math(EXPR problems "${problems} + 1")
      elseif(inc MATCHES "^platform/(headless|x11|posix)/" AND NOT layer STREQUAL "platform")
        message(NOTICE "${shown}: #include \"${inc}\": a backend's own header outside src/platform/ "
                       "(ask the Backend through a virtual of platform/platform.h instead)")
        math(EXPR problems "${problems} + 1")
      elseif(NOT to IN_LIST QM_LAYER_SEES_${layer})
        string(REPLACE ";" " " sees "${QM_LAYER_SEES_${layer}}")
        message(NOTICE "${shown}: #include \"${inc}\": ${layer} may not include ${to} "
                           "(${layer} sees only: ${sees})")
        math(EXPR problems "${problems} + 1")
      endif()
    elseif(line MATCHES "#[ \t]*include[ \t]*<([^>]+)>")
      set(inc ${CMAKE_MATCH_1})
      qm_layer_of(${inc} to)
      if(NOT to STREQUAL "")
        message(NOTICE "${shown}: #include <${inc}>: the engine's own headers are included with quotes")
        math(EXPR problems "${problems} + 1")
      elseif(inc MATCHES "${QM_OS_HEADER_REGEX}" AND NOT layer STREQUAL "platform" AND NOT layer STREQUAL "plugin")
        message(NOTICE "${shown}: #include <${inc}>: an operating-system header outside src/platform/ "
                           "(declare what is needed in src/platform/*.h, implement it in src/platform/posix/)")
        math(EXPR problems "${problems} + 1")
      endif()
    endif()
  endforeach()
endforeach()
list(LENGTH files n)
if(problems GREATER 0)
  message(FATAL_ERROR "layering: ${problems} include(s) break the one-way order of cmake/LayerTable.cmake")
endif()
message(STATUS "layering: ${n} files of src/ and apps/ include only what their layer allows")
