# Save-file read path: decoder plus store start-up on arbitrary bytes.
if(persistence IN_LIST VANTREL_FOLDERS)
  # Instrument the code under test for coverage and ASan, not only the fuzz entry point.
  target_compile_options(persistence PRIVATE ${VANTREL_FUZZ_INSTRUMENT})
  set_source_files_properties(${PROJECT_SOURCE_DIR}/src/value/msgpack.cpp
    TARGET_DIRECTORY value PROPERTIES COMPILE_OPTIONS "${VANTREL_FUZZ_INSTRUMENT}")
  vantrel_fuzz(store SOURCES store_fuzz.cpp DEPS persistence MAX_LEN 4096 SEEDS)
endif()
