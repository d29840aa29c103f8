# The web build's programs (Emscripten): how each is linked. Every one runs the engine's main on a
# thread of its own (PROXY_TO_PTHREAD), so that the thread that shows frames, or Node.js's event
# loop, is never blocked; its memory grows from 128 MB up to 2 GB. The extended reals are printed
# with all their digits and range (PRINTF_LONG_DOUBLE): without it printf turns a long double into a
# double, and 2E4000 prints as inf.
set(QM_WEB_LINK_COMMON -sPROXY_TO_PTHREAD=1 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=134217728
    -sMAXIMUM_MEMORY=2147483648 -sTOTAL_STACK=8388608 -sEXIT_RUNTIME=1 -sPTHREAD_POOL_SIZE=4
    -sPRINTF_LONG_DOUBLE=1 -O3)

# A program run by Node.js with the machine's real files and the environment of the shell that
# started it (apps/web_node_env.js): `quelmar` and the golden tests' runners.
function(qm_web_node_program target)
  target_link_options(${target} PRIVATE ${QM_WEB_LINK_COMMON} -sNODERAWFS=1 -sENVIRONMENT=node,worker
                      "SHELL:--pre-js ${PROJECT_SOURCE_DIR}/apps/web_node_env.js")
endfunction()
