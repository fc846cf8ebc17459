if(TARGET presentation)
  vantrel_test(paint_test SOURCES paint_test.cpp paint_cards_test.cpp DEPS presentation)
  vantrel_test(icons_test SOURCES icons_test.cpp DEPS presentation)
endif()
