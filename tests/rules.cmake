if(rules IN_LIST VANTREL_FOLDERS AND game_core IN_LIST VANTREL_FOLDERS)
  vantrel_test(rules_test SOURCES rules_test.cpp DEPS rules game_core)
endif()
