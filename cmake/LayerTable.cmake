# The one-way order of src/ (DESIGN.md, section 2), written once: the build gives each library only the
# include roots its place allows (cmake/Layers.cmake), and the `layering` test checks every include of
# src/ against it (cmake/check_layering.cmake). Both read this file and nothing else.
#
# qm_layer(FOLDER [BELOW FOLDER...]): FOLDER's files may include FOLDER's own headers and those of the
# folders BELOW it, and of everything those may include. A folder is a path under src/; the longest
# folder of the table that contains a file is the file's layer (src/graphics/raster/bitmap.cpp is in
# graphics/raster, src/graphics/page_input.cpp in graphics, src/platform/x11/x11_backend.cpp in
# platform). `resources` is the top folder of the repository that holds the embedded resources.

set(QM_LAYERS "")
macro(qm_layer name)
  cmake_parse_arguments(QM_L "" "" "BELOW" ${ARGN})
  list(APPEND QM_LAYERS ${name})
  set(QM_LAYER_BELOW_${name} ${QM_L_BELOW})
endmacro()

# Bottom: the operating system's services the lowest layers need (page memory, folders, the program's
# path), declared in platform/system/ and implemented in platform/posix/; the values and the embedded
# resources know nothing of the engine.
qm_layer(platform/system)
qm_layer(resources)
qm_layer(values            BELOW platform/system)
# Pure drawing and codec libraries: nothing above the values.
qm_layer(graphics/raster   BELOW values)
qm_layer(graphics/text     BELOW graphics/raster values)
qm_layer(graphics/image    BELOW graphics/raster values)
qm_layer(graphics/surface  BELOW graphics/text graphics/image resources)
qm_layer(graphics/drawlist BELOW graphics/surface)
qm_layer(graphics/paint    BELOW graphics/surface)
qm_layer(controls/rich_text BELOW graphics/text)
# The platform interface and its backends: below the engine, above the raster (cursors, frames).
qm_layer(platform          BELOW graphics/raster platform/system)
# The engine, one way: values <- interp <- objects <- primitives <- graphics <- controls <- host,
# with sound and net beside controls.
qm_layer(interp            BELOW values resources)
qm_layer(objects           BELOW interp platform)
qm_layer(primitives        BELOW objects)
qm_layer(graphics          BELOW primitives graphics/drawlist graphics/paint)
qm_layer(controls          BELOW graphics controls/rich_text)
# Our own SoundFont synthesiser and MIDI-file player know nothing of the engine.
qm_layer(sound/sf2)
qm_layer(sound             BELOW graphics sound/sf2)
qm_layer(net               BELOW graphics)
# The media player is made of the controls and plays through the sound.
qm_layer(sound/player      BELOW controls sound)
qm_layer(host              BELOW controls sound sound/player net)
# The programs' main functions (apps/, beside src/): argument parsing, then the host.
qm_layer(apps              BELOW host)
# The browser plug-in links nothing of the engine; it shares only the header-only description of
# the engine's messages (platform/embed_protocol.h).
qm_layer(plugin            BELOW platform)

# QM_LAYER_SEES_<name>: every folder a file of <name> may include, itself first, then lowest first.
function(qm_layer_closure name out)
  set(seen ${name})
  set(todo ${QM_LAYER_BELOW_${name}})
  while(todo)
    list(POP_FRONT todo l)
    if(NOT l IN_LIST QM_LAYERS)
      message(FATAL_ERROR "LayerTable.cmake: ${name} names ${l} BELOW it, which is no layer")
    endif()
    if(NOT l IN_LIST seen)
      list(APPEND seen ${l})
      list(APPEND todo ${QM_LAYER_BELOW_${l}})
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()
foreach(l ${QM_LAYERS})
  qm_layer_closure(${l} QM_LAYER_SEES_${l})
endforeach()

# The layer of a path under src/ (a file, or an include's path): the longest folder of the table that
# is a prefix of it; empty when none is.
function(qm_layer_of path out)
  set(best "")
  string(LENGTH "${best}" best_len)
  foreach(l ${QM_LAYERS})
    string(LENGTH "${l}/" n)
    string(SUBSTRING "${path}" 0 ${n} head)
    if(head STREQUAL "${l}/" AND n GREATER best_len)
      set(best ${l})
      set(best_len ${n})
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()
