# End-to-end tests of validate-return through the real programs; included by
# tests/CMakeLists.txt when the tool is built.
add_executable(validate_return_test ${CMAKE_CURRENT_LIST_DIR}/validate_return_test.cpp)
target_link_libraries(validate_return_test PRIVATE test_support contract_rules staff_rules GTest::gtest_main)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(validate_return_test PRIVATE -Wno-restrict)
endif()
target_compile_definitions(validate_return_test PRIVATE
  VALIDATE_RETURN="$<TARGET_FILE:validate-return>")
add_dependencies(validate_return_test validate-return)
gtest_discover_tests(validate_return_test DISCOVERY_TIMEOUT 60)

add_executable(validate_return_plain_scan_test ${CMAKE_CURRENT_LIST_DIR}/plain_scan_test.cpp)
target_link_libraries(validate_return_plain_scan_test PRIVATE test_support validate_return_core GTest::gtest_main)
gtest_discover_tests(validate_return_plain_scan_test DISCOVERY_TIMEOUT 60 PROPERTIES LABELS threads)

add_executable(validate_return_signal_test ${CMAKE_CURRENT_LIST_DIR}/signal_test.cpp)
target_link_libraries(validate_return_signal_test PRIVATE test_support GTest::gtest_main)
target_compile_definitions(validate_return_signal_test PRIVATE VALIDATE_RETURN="$<TARGET_FILE:validate-return>")
add_dependencies(validate_return_signal_test validate-return datagen)
gtest_discover_tests(validate_return_signal_test DISCOVERY_TIMEOUT 60)

add_test(NAME validate_return_installed
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/installed_test.sh ${CMAKE_BINARY_DIR})
set_tests_properties(validate_return_installed PROPERTIES RUN_SERIAL TRUE)

# The breaches formatted while the program runs, against those read back after it.
find_package(Threads REQUIRED)
add_executable(validate_return_followed_test ${CMAKE_CURRENT_LIST_DIR}/followed_test.cpp
  ${PROJECT_SOURCE_DIR}/tools/validate-return/child.cpp ${PROJECT_SOURCE_DIR}/tools/validate-return/interrupt.cpp)
target_link_libraries(validate_return_followed_test PRIVATE test_support validate_return_core Threads::Threads
  GTest::gtest_main)
add_dependencies(validate_return_followed_test contract_validator staff_validator datagen)
gtest_discover_tests(validate_return_followed_test DISCOVERY_TIMEOUT 60 PROPERTIES LABELS threads)

add_executable(validate_return_code_rules_test ${CMAKE_CURRENT_LIST_DIR}/code_rules_test.cpp)
target_link_libraries(validate_return_code_rules_test PRIVATE validate_return_core GTest::gtest_main)
gtest_discover_tests(validate_return_code_rules_test DISCOVERY_TIMEOUT 60)
