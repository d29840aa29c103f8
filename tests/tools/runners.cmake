# The golden tests' runners and the primitives only they register (never part of the shipped
# programs). Included by tests/CMakeLists.txt, and by the web build's configuration when
# QM_WEB_TEST_RUNNERS is on: there logo_runner is a Node.js program, as `quelmar` is, and nothing
# of GoogleTest is needed.
add_library(qm_test_primitives STATIC ${CMAKE_CURRENT_LIST_DIR}/test_primitives.cpp
            ${CMAKE_CURRENT_LIST_DIR}/test_net_peer.cpp)
target_include_directories(qm_test_primitives PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(qm_test_primitives PUBLIC qm_controls qm_host)

add_executable(logo_runner ${CMAKE_CURRENT_LIST_DIR}/logo_runner.cpp)
target_link_libraries(logo_runner PRIVATE qm_host qm_test_primitives)
if(EMSCRIPTEN)
  include(${PROJECT_SOURCE_DIR}/cmake/WebPrograms.cmake)
  qm_web_node_program(logo_runner)
endif()
