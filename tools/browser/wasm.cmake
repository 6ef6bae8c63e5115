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
