# Command records from outside against positions of random matches.
if(TARGET game_core)
  set(engine_fuzz_flags -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  # Instrument the engine itself for coverage and sanitizers, not only the entry point.
  target_compile_options(game_core PRIVATE ${engine_fuzz_flags})
  target_compile_options(rules PRIVATE ${engine_fuzz_flags})
  add_executable(fuzz_engine engine_fuzz.cpp)
  target_link_libraries(fuzz_engine PRIVATE game_core)
  target_include_directories(fuzz_engine PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(fuzz_engine PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(fuzz_engine PRIVATE -fsanitize=fuzzer,address,undefined)
  vantrel_warnings(fuzz_engine)
  set(engine_corpus ${CMAKE_CURRENT_BINARY_DIR}/engine_corpus)
  file(MAKE_DIRECTORY ${engine_corpus})
  add_test(NAME fuzz_engine
    COMMAND fuzz_engine -max_total_time=20 -rss_limit_mb=2048 -max_len=512 ${engine_corpus})
endif()
