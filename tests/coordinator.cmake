if(TARGET game_session)
  vantrel_test(coordinator_test SOURCES coordinator_test.cpp DEPS game_session)
endif()
