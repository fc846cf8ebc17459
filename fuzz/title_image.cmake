# The title picture's PNG decoder on arbitrary bytes. The presentation library is not part
# of the fuzz tree, so the decoder's one source is compiled in directly.
find_package(PNG)
if(PNG_FOUND)
  add_executable(fuzz_title_image title_image_fuzz.cpp
                 ${PROJECT_SOURCE_DIR}/src/presentation/title_image.cpp)
  target_include_directories(fuzz_title_image PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(fuzz_title_image PRIVATE PNG::PNG)
  target_compile_options(fuzz_title_image PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(fuzz_title_image PRIVATE -fsanitize=fuzzer,address,undefined)
  vantrel_warnings(fuzz_title_image)
  set(title_image_corpus ${CMAKE_CURRENT_BINARY_DIR}/title_image_corpus)
  file(MAKE_DIRECTORY ${title_image_corpus})
  add_test(NAME fuzz_title_image
    COMMAND fuzz_title_image -max_total_time=20 -rss_limit_mb=2048 -max_len=8192
            ${title_image_corpus} ${CMAKE_CURRENT_SOURCE_DIR}/title_image_corpus)
endif()
