# The service's request bodies and typed values, through the document calls and the rules.
if(TARGET server_docs)
  foreach(lib server_docs)
    target_compile_options(${lib} PRIVATE ${VANTREL_FUZZ_INSTRUMENT})
  endforeach()
  vantrel_fuzz(server SOURCES server_fuzz.cpp DEPS server_docs MAX_LEN 4096 SEEDS)
endif()
