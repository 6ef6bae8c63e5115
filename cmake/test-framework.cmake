# Finds GoogleTest for the tests: the installed package, else a build from
# the sources Debian's googletest package ships. Sets VALIDATOR_TESTS off,
# with a message, when neither is there, so the programs still build.
set(VALIDATOR_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH
    "GoogleTest sources, built when no installed GoogleTest is found")
option(VALIDATOR_REQUIRE_TESTS "Fail to configure when the tests cannot be built" OFF)

find_package(GTest QUIET)
if(GTest_FOUND)
  message(STATUS "Tests: installed GoogleTest ${GTest_VERSION}")
elseif(EXISTS ${VALIDATOR_GTEST_SOURCE_DIR}/CMakeLists.txt)
  message(STATUS "Tests: GoogleTest built from ${VALIDATOR_GTEST_SOURCE_DIR}")
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${VALIDATOR_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  # g++ 12 misreports std::string concatenation in <string> as -Wrestrict.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(gtest PRIVATE -Wno-restrict)
  endif()
else()
  set(_why "no GoogleTest found. Install its sources (apt-get install googletest) or the library (apt-get install libgtest-dev), or point VALIDATOR_GTEST_SOURCE_DIR at the sources.")
  if(VALIDATOR_REQUIRE_TESTS)
    message(FATAL_ERROR "Tests cannot be built: ${_why}")
  endif()
  message(WARNING "Tests not configured: ${_why}")
  set(VALIDATOR_TESTS OFF)
endif()
