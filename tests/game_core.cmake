if(game_core IN_LIST VANTREL_FOLDERS)
  vantrel_test(game_core_test SOURCES game_core_test.cpp game_core_apply_test.cpp
               game_core_records_test.cpp DEPS game_core)
  vantrel_test(game_core_property_test SOURCES game_core_property_test.cpp DEPS game_core)
  # The full run: ten thousand random matches.
  vantrel_test(game_core_property_full_test SOURCES game_core_property_test.cpp DEPS game_core
               LABELS slow)
  target_compile_definitions(game_core_property_full_test PRIVATE RANDOM_MATCHES=10000)
endif()
