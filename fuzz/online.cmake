# The relay's request judgement and the seat-document and payload parsing on arbitrary bytes.
if(TARGET online)
  target_compile_options(online PRIVATE ${VANTREL_FUZZ_INSTRUMENT})
  vantrel_fuzz(online SOURCES online_fuzz.cpp DEPS online MAX_LEN 20000 SEEDS)
endif()
