if(localization IN_LIST VANTREL_FOLDERS)
  vantrel_test(copy_test SOURCES copy_test.cpp DEPS localization)
endif()
