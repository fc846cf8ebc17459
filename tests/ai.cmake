if(ai IN_LIST VANTREL_FOLDERS)
  vantrel_test(ai_bot_test SOURCES ai_bot_test.cpp DEPS ai)
endif()
