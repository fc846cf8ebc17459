# The drawing kit's own CPU cost per pass (no GPU): cards, buttons and text on a canvas
# that only measures text, so the figure is the kit's share of a redraw pass.
if(presentation IN_LIST VANTREL_FOLDERS)
  add_executable(paint_bench paint_bench.cpp)
  target_link_libraries(paint_bench PRIVATE presentation benchmark::benchmark)
  vantrel_warnings(paint_bench)
endif()
