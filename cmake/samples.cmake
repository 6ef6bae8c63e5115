# `cmake --build build --target run-samples` validates the shipped samples in
# a scratch copy of the data folder inside the build tree.
set(_sample_deps contract_validator staff_validator rule_text_files)
# The front-end is built only with its libraries; the samples run without it.
set(_sample_front_end "")
if(TARGET validate-return)
  list(APPEND _sample_deps validate-return)
  set(_sample_front_end VALIDATE_RETURN=$<TARGET_FILE:validate-return>)
endif()
add_custom_target(run-samples
  COMMAND ${CMAKE_COMMAND} -E env RULE_TEXT_DIR=${CMAKE_BINARY_DIR}/data ${_sample_front_end}
          ${CMAKE_CURRENT_SOURCE_DIR}/tools/run-samples.sh
          ${VALIDATOR_DATA_DIR} ${CMAKE_BINARY_DIR}/samples-run
          $<TARGET_FILE:contract_validator>
          $<TARGET_FILE:staff_validator>
  DEPENDS ${_sample_deps}
  USES_TERMINAL)
