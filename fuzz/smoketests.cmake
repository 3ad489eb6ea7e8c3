# The fuzz targets, built with clang in <build>/fuzz, run over their kept
# inputs (fuzz/corpus: seeds and the inputs of faults found before) as part
# of the test suite, so they keep building and the readers keep passing
# them. Nothing new is explored there, so the suite passes or fails on the
# code alone; `make fuzz` explores.
option(PISTAVO_FUZZ_SMOKE "Run each fuzz target over its kept inputs in the test suite" ON)

if(PISTAVO_FUZZ_SMOKE AND NOT PISTAVO_SANITIZE AND NOT PISTAVO_TSAN)
  set(fuzz_script ${CMAKE_CURRENT_LIST_DIR}/run-fuzzers)
  set(fuzz_dir ${CMAKE_BINARY_DIR}/fuzz)
  add_test(NAME fuzz_build COMMAND ${fuzz_script} --build-only ${fuzz_dir} 0)
  set_tests_properties(fuzz_build PROPERTIES FIXTURES_SETUP fuzz_targets TIMEOUT 1800)
  foreach(target protocol_file start_list settings_file text_codec settings_store journal_replay)
    add_test(NAME fuzz_${target} COMMAND ${fuzz_script} --replay ${fuzz_dir} 0 ${target})
    set_tests_properties(fuzz_${target} PROPERTIES FIXTURES_REQUIRED fuzz_targets TIMEOUT 300)
  endforeach()
endif()
