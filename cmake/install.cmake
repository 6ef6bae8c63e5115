# Install rules and the Debian package.
include(GNUInstallDirs)

set(VALIDATOR_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/staff-return-validators)

install(TARGETS contract_validator staff_validator ruletext RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET validator-report)
  install(TARGETS validator-report RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

set(_man_pages ${CMAKE_CURRENT_SOURCE_DIR}/man/ruletext.1)
if(TARGET validate-return)
  install(TARGETS validate-return RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  list(APPEND _man_pages ${CMAKE_CURRENT_SOURCE_DIR}/man/validate-return.1)
endif()
if(TARGET validator-report)
  list(APPEND _man_pages ${CMAKE_CURRENT_SOURCE_DIR}/man/validator-report.1)
endif()
install(FILES ${_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The example reference data, rule texts and samples.
file(GLOB _data_files CONFIGURE_DEPENDS ${VALIDATOR_DATA_DIR}/*.csv ${VALIDATOR_DATA_DIR}/*.asc
     ${VALIDATOR_DATA_DIR}/*.txt)
install(FILES ${_data_files} DESTINATION ${VALIDATOR_SHARE_DIR})
foreach(bin IN ITEMS 93042.bin 93041.bin)
  install(FILES ${CMAKE_BINARY_DIR}/data/${bin} DESTINATION ${VALIDATOR_SHARE_DIR} OPTIONAL)
endforeach()

# What Debian asks of every package's documentation folder.
set(VALIDATOR_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/staff-return-validators)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/copyright ${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog
        DESTINATION ${VALIDATOR_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME staff-return-validators)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Data collection software team <validators@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Record validators for the annual staff return of higher-education institutions")
set(CPACK_PACKAGE_DESCRIPTION
    "Two command-line programs check the contract records (93042) and the staff
records (93041) of an institution's return, field by field against the
return's rules and code lists, and write an error file, an information file
and optionally the submission's control file. Also included: validate-return,
which checks files with the right program, the installed reference data and
plain exit codes, validator-report, which turns a run into an HTML or JSON
report, ruletext, which compiles the short rule texts, and example reference
data.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/cmake/deb-compress.cmake)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)

# The two programs' manual pages come from one template.
foreach(page IN ITEMS "93042;contract;32;87;126;93142;42;93041" "93041;staff;23;49;88;93141;41;93042")
  list(GET page 0 PROGRAM)
  list(GET page 1 KIND)
  list(GET page 2 FIELDS)
  list(GET page 3 RULES)
  list(GET page 4 LINE)
  list(GET page 5 VARIANT)
  list(GET page 6 NUMBER)
  list(GET page 7 OTHER)
  set(VERSION ${PROJECT_VERSION})
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/man/validator.1.in ${CMAKE_BINARY_DIR}/man/${PROGRAM}.1 @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/man/${PROGRAM}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

if(VALIDATOR_TESTS)
  file(GLOB _page_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/man/*.1)
  add_test(NAME manual_pages COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tools/check-man.sh
           ${CMAKE_BINARY_DIR}/man/93042.1 ${CMAKE_BINARY_DIR}/man/93041.1 ${_page_sources})
  set_tests_properties(manual_pages PROPERTIES SKIP_RETURN_CODE 77)
  add_test(NAME install_and_package COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tools/check-install.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(install_and_package PROPERTIES RUN_SERIAL TRUE)
  add_test(NAME package_lintian COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tools/check-package.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(package_lintian PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()
