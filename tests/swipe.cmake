if(TARGET presentation)
  vantrel_test(swipe_test SOURCES swipe_test.cpp DEPS presentation)
endif()
