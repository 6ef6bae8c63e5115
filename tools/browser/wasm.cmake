# The emscripten side of tools/browser: node programs and the page.

# The node programs read and write the host's files, as the native ones do.
foreach(program IN ITEMS contract_validator staff_validator)
  target_link_options(${program} PRIVATE -sNODERAWFS=1)
endforeach()
# Named 93042 and 93041 so that scripts run them in place of the native
# programs; node's argv[1], this wrapper, becomes the program's own name.
foreach(pair IN ITEMS 93042:contract_validator 93041:staff_validator)
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 code)
  list(GET pair 1 target)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/node-bin/${code}
    CONTENT "#!/usr/bin/env -S ${VALIDATOR_NODE} --no-experimental-fetch\nrequire('$<TARGET_FILE:${target}>');\n"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()

# The page's worker: validate-return's own library around the engine, which
# runs in-process in place of the programs' processes.
add_executable(page_worker page_entry.cpp clean_view.cpp in_process_child.cpp no_interrupt.cpp posix_compat.cpp)
target_link_libraries(page_worker PRIVATE validate_return_core engine_internal)
# Linux calls the front-end makes that this C library lacks.
target_compile_options(validate_return_core PRIVATE -include ${CMAKE_CURRENT_SOURCE_DIR}/posix_compat.h)
target_link_options(page_worker PRIVATE
  -sMODULARIZE=1 -sEXPORT_NAME=createValidator -sENVIRONMENT=worker
  -sFORCE_FILESYSTEM=1 -lworkerfs.js -sINVOKE_RUN=0 -sEXIT_RUNTIME=0
  "-sEXPORTED_RUNTIME_METHODS=[\"FS\",\"ccall\"]")

# The page: one file holding the worker, the script, the styles and the
# installed reference data.
set(_refs)
foreach(name IN ITEMS 93042va.csv 93041va.csv subjcode.csv postcode.csv 93042rl.csv 93041rl.csv)
  list(APPEND _refs ${VALIDATOR_DATA_DIR}/${name})
endforeach()
foreach(name IN ITEMS 93042.bin 93041.bin)
  list(APPEND _refs ${VALIDATOR_RULE_TEXT_DIR}/${name})
endforeach()
set(_page_parts page.html page.css page.js worker.js)
list(TRANSFORM _page_parts PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/validate-return.html
  COMMAND ${VALIDATOR_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/assemble-page.js
          ${CMAKE_CURRENT_BINARY_DIR}/validate-return.html ${CMAKE_CURRENT_SOURCE_DIR}
          $<TARGET_FILE:page_worker> ${PROJECT_VERSION} ${_refs}
  DEPENDS page_worker $<TARGET_FILE_DIR:page_worker>/page_worker.wasm ${_page_parts} ${CMAKE_CURRENT_SOURCE_DIR}/assemble-page.js ${_refs}
  COMMENT "Assembling validate-return.html"
  VERBATIM)
add_custom_target(browser_page ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/validate-return.html)
