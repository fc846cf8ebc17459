if(TARGET presentation)
  vantrel_test(menus_test SOURCES menus_test.cpp DEPS presentation)
endif()
