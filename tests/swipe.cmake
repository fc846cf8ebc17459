if(presentation IN_LIST VANTREL_FOLDERS)
  vantrel_test(swipe_test SOURCES swipe_test.cpp DEPS kit)
endif()
