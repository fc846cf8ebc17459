if(TARGET game_session)
  vantrel_test(tutorial_test SOURCES tutorial_test.cpp DEPS game_session)
endif()
