# The fuzz targets, built with clang in <build>/fuzz, run for a few seconds
# each as part of the test suite, so they keep building and the readers keep
# passing them. `make fuzz` runs them for longer.
option(PISTAVO_FUZZ_SMOKE "Run each fuzz target briefly in the test suite" ON)
set(PISTAVO_FUZZ_SMOKE_SECONDS 5 CACHE STRING "Seconds each fuzz target runs in the test suite")

if(PISTAVO_FUZZ_SMOKE AND NOT PISTAVO_SANITIZE AND NOT PISTAVO_TSAN)
  set(fuzz_script ${CMAKE_CURRENT_LIST_DIR}/run-fuzzers)
  set(fuzz_dir ${CMAKE_BINARY_DIR}/fuzz)
  add_test(NAME fuzz_build COMMAND ${fuzz_script} --build-only ${fuzz_dir} 0)
  set_tests_properties(fuzz_build PROPERTIES FIXTURES_SETUP fuzz_targets TIMEOUT 1800)
  foreach(target protocol_file start_list settings_file text_codec)
    add_test(NAME fuzz_${target}
             COMMAND ${fuzz_script} --no-build ${fuzz_dir} ${PISTAVO_FUZZ_SMOKE_SECONDS} ${target})
    set_tests_properties(fuzz_${target} PROPERTIES FIXTURES_REQUIRED fuzz_targets TIMEOUT 300)
  endforeach()
endif()
