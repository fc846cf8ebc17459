if(TARGET localization)
  vantrel_test(copy_test SOURCES copy_test.cpp DEPS localization)
endif()
