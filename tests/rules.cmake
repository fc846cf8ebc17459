if(TARGET rules AND TARGET game_core)
  vantrel_test(rules_test SOURCES rules_test.cpp DEPS rules game_core)
endif()
