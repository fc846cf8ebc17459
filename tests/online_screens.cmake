if(presentation IN_LIST VANTREL_FOLDERS)
  vantrel_test(online_session_test SOURCES online_session_test.cpp DEPS presentation)
  vantrel_test(online_panels_test SOURCES online_panels_test.cpp DEPS presentation)
endif()
