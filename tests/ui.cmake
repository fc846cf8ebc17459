if(presentation IN_LIST VANTREL_FOLDERS)
  vantrel_test(ui_match_test SOURCES ui_match_test.cpp DEPS presentation)
endif()
