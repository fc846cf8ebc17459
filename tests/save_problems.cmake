if(TARGET presentation)
  vantrel_test(save_problems_test SOURCES save_problems_test.cpp DEPS presentation)
endif()
