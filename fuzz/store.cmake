# Save-file read path: decoder plus store start-up on arbitrary bytes.
if(TARGET persistence)
  set(store_fuzz_flags -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  # Instrument the code under test for coverage and ASan, not only the fuzz entry point.
  target_compile_options(persistence PRIVATE ${store_fuzz_flags})
  set_source_files_properties(${PROJECT_SOURCE_DIR}/src/value/msgpack.cpp
    TARGET_DIRECTORY value PROPERTIES COMPILE_OPTIONS "${store_fuzz_flags}")
  add_executable(fuzz_store store_fuzz.cpp)
  target_link_libraries(fuzz_store PRIVATE persistence)
  target_compile_options(fuzz_store PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(fuzz_store PRIVATE -fsanitize=fuzzer,address,undefined)
  vantrel_warnings(fuzz_store)
  set(store_corpus ${CMAKE_CURRENT_BINARY_DIR}/store_corpus)
  file(MAKE_DIRECTORY ${store_corpus})
  add_test(NAME fuzz_store
    COMMAND fuzz_store -max_total_time=20 -rss_limit_mb=2048 -max_len=4096
            ${store_corpus} ${CMAKE_CURRENT_SOURCE_DIR}/store_corpus)
endif()
