if(TARGET value)
  vantrel_test(msgpack_test SOURCES msgpack_test.cpp DEPS value)
endif()
