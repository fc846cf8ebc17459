if(game_session IN_LIST VANTREL_FOLDERS)
  vantrel_test(tutorial_test SOURCES tutorial_test.cpp DEPS game_session)
endif()
