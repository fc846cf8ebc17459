if(game_session IN_LIST VANTREL_FOLDERS)
  vantrel_test(session_test SOURCES session_test.cpp DEPS game_session)
  vantrel_test(session_match_test SOURCES session_match_test.cpp DEPS game_session)
endif()
