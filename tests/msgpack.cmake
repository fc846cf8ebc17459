if(value IN_LIST VANTREL_FOLDERS)
  vantrel_test(msgpack_test SOURCES msgpack_test.cpp DEPS value)
endif()
