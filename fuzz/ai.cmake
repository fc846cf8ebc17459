# The bot on arbitrary seat views: views of random positions (their answers must validate),
# the same views with rewritten fields, and views as JSON (seeded from ai_corpus/).
if(TARGET ai)
  set(ai_fuzz_flags -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  # Instrument the bot itself for coverage and sanitizers (fuzz/engine.cmake does the engine).
  target_compile_options(ai PRIVATE ${ai_fuzz_flags})
  add_executable(fuzz_ai ai_fuzz.cpp)
  target_link_libraries(fuzz_ai PRIVATE ai game_core)
  target_include_directories(fuzz_ai PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(fuzz_ai PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(fuzz_ai PRIVATE -fsanitize=fuzzer,address,undefined)
  vantrel_warnings(fuzz_ai)
  set(ai_corpus ${CMAKE_CURRENT_BINARY_DIR}/ai_corpus)
  file(MAKE_DIRECTORY ${ai_corpus})
  add_test(NAME fuzz_ai
    COMMAND fuzz_ai -max_total_time=20 -rss_limit_mb=2048 -max_len=1024
            ${ai_corpus} ${CMAKE_CURRENT_SOURCE_DIR}/ai_corpus)
endif()
