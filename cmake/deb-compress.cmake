# Run by CPack on the staged files before it builds the .deb: Debian wants
# manual pages and the changelog compressed, with no name or time stamp so
# that rebuilds are identical; a plain install keeps them readable as text.
set(_root ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
file(GLOB _files ${_root}/share/man/man*/*.[1-9] ${_root}/share/doc/*/changelog)
foreach(file IN LISTS _files)
  execute_process(COMMAND gzip -9nf ${file} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${file}")
  endif()
endforeach()
