# Include roots by layer: a library of src/ sees only the folders its place in the one-way order allows
# (cmake/LayerTable.cmake), so that an include of a higher folder fails to compile, not only the
# `layering` test (cmake/check_layering.cmake).
#
# Each layer gets a tree under BUILD/layers/ that holds links to the folders it may see, under the names
# its includes use: BUILD/layers/graphics_text/{graphics/text, graphics/raster, values}. A library's
# include root is its layer's tree (PUBLIC: a library above sees a superset through its own tree).
include(${CMAKE_CURRENT_LIST_DIR}/LayerTable.cmake)

set(QM_LAYER_TREES ${CMAKE_BINARY_DIR}/layers)

function(qm_layer_folder layer out)
  if(layer STREQUAL "resources")
    set(${out} ${PROJECT_SOURCE_DIR}/resources PARENT_SCOPE)
  else()
    set(${out} ${PROJECT_SOURCE_DIR}/src/${layer} PARENT_SCOPE)
  endif()
endfunction()

# Makes (or remakes) the tree of links at `tree` for the folders `sees`.
function(qm_make_layer_tree tree sees)
  file(MAKE_DIRECTORY ${tree})
  # Stale links go first (the table may have changed). A link is removed as a link: nothing is ever
  # followed into the sources.
  file(GLOB top LIST_DIRECTORIES true ${tree}/*)
  foreach(e ${top})
    if(IS_SYMLINK ${e})
      file(REMOVE ${e})
    elseif(IS_DIRECTORY ${e})
      file(GLOB sub LIST_DIRECTORIES true ${e}/*)
      foreach(s ${sub})
        if(IS_SYMLINK ${s})
          file(REMOVE ${s})
        endif()
      endforeach()
    endif()
  endforeach()
  foreach(l ${sees})
    # A folder inside one that is linked whole is seen through that link.
    set(covered FALSE)
    foreach(o ${sees})
      string(FIND "${l}" "${o}/" at)
      if(at EQUAL 0)
        set(covered TRUE)
      endif()
    endforeach()
    if(covered)
      continue()
    endif()
    qm_layer_folder(${l} folder)
    get_filename_component(parent ${tree}/${l} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${folder} ${tree}/${l} SYMBOLIC RESULT failed)
    if(failed)
      message(FATAL_ERROR "Layers.cmake: cannot link ${tree}/${l} to ${folder}: ${failed}")
    endif()
  endforeach()
endfunction()

# qm_include_layer(TARGET LAYER [ALONE]): TARGET's include root is LAYER's tree. ALONE: the tree holds
# LAYER's own folder only (a library of a folder that knows nothing above the bytes, as the net frames
# and the wave reader).
function(qm_include_layer target layer)
  cmake_parse_arguments(QM_I "ALONE" "" "" ${ARGN})
  if(NOT layer IN_LIST QM_LAYERS)
    message(FATAL_ERROR "qm_include_layer(${target}): ${layer} is no layer of cmake/LayerTable.cmake")
  endif()
  string(REPLACE "/" "_" name ${layer})
  if(QM_I_ALONE)
    set(name ${name}-alone)
    set(sees ${layer})
  else()
    set(sees ${QM_LAYER_SEES_${layer}})
  endif()
  set(tree ${QM_LAYER_TREES}/${name})
  get_property(made GLOBAL PROPERTY QM_LAYER_TREE_MADE_${name})
  if(NOT made)
    qm_make_layer_tree(${tree} "${sees}")
    set_property(GLOBAL PROPERTY QM_LAYER_TREE_MADE_${name} TRUE)
  endif()
  target_include_directories(${target} PUBLIC ${tree})
endfunction()
