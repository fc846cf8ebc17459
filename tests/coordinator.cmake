if(game_session IN_LIST VANTREL_FOLDERS)
  vantrel_test(coordinator_test SOURCES coordinator_test.cpp DEPS game_session)
  # engine_ops (the engine tool's op table) is defined later, under tools/, whenever
  # game_core is built, which game_session implies.
  vantrel_test(coordinator_ops_test SOURCES coordinator_ops_test.cpp DEPS game_session engine_ops)
endif()
