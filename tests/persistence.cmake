if(TARGET persistence)
  vantrel_test(persistence_test SOURCES persistence_test.cpp DEPS persistence)
endif()
