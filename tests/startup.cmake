if(presentation IN_LIST VANTREL_FOLDERS)
  vantrel_test(startup_test SOURCES startup_test.cpp DEPS presentation)
  vantrel_test(window_settings_test SOURCES window_settings_test.cpp DEPS presentation)
endif()
