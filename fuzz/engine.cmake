# Command records from outside against positions of random matches.
if(game_core IN_LIST VANTREL_FOLDERS)
  # Instrument the engine itself for coverage and sanitizers, not only the entry point.
  target_compile_options(game_core PRIVATE ${VANTREL_FUZZ_INSTRUMENT})
  target_compile_options(rules PRIVATE ${VANTREL_FUZZ_INSTRUMENT})
  vantrel_fuzz(engine SOURCES engine_fuzz.cpp DEPS game_core MAX_LEN 512)
endif()
