if(TARGET presentation)
  vantrel_test(startup_test SOURCES startup_test.cpp DEPS presentation)
endif()
