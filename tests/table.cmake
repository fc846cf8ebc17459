if(presentation IN_LIST VANTREL_FOLDERS)
  vantrel_test(table_layout_test SOURCES table_layout_test.cpp DEPS presentation)
  vantrel_test(table_test SOURCES table_test.cpp DEPS presentation)
endif()
