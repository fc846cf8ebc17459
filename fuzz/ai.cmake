# The bot on arbitrary seat views: views of random positions (their answers must validate),
# the same views with rewritten fields, and views as JSON (seeded from ai_corpus/).
if(ai IN_LIST VANTREL_FOLDERS)
  # Instrument the bot itself for coverage and sanitizers (fuzz/engine.cmake does the engine).
  target_compile_options(ai PRIVATE ${VANTREL_FUZZ_INSTRUMENT})
  vantrel_fuzz(ai SOURCES ai_fuzz.cpp DEPS ai game_core MAX_LEN 1024 SEEDS)
endif()
