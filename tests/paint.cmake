if(presentation IN_LIST VANTREL_FOLDERS)
  vantrel_test(paint_test SOURCES paint_test.cpp paint_cards_test.cpp DEPS kit)
  vantrel_test(icons_test SOURCES icons_test.cpp DEPS kit)
  vantrel_test(paint_gl_test SOURCES paint_gl_test.cpp DEPS kit LABELS gl)
endif()
if(TARGET presentation)
  # Kept layers against frames drawn whole, on the home, table and result screens.
  vantrel_test(layers_gl_test SOURCES layers_gl_test.cpp DEPS presentation LABELS gl)
endif()
