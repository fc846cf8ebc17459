if(TARGET online)
  vantrel_test(online_wire_test SOURCES online_wire_test.cpp DEPS online)
  vantrel_test(online_client_test SOURCES online_client_test.cpp DEPS online)
endif()
