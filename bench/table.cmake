# One redraw pass of a busy 4-seat table with a move in flight on the GL canvas, beside a
# bare cleared frame: main-thread CPU time up to the last draw call, and draw calls.
if(presentation IN_LIST VANTREL_FOLDERS)
  add_executable(table_bench table_bench.cpp)
  target_link_libraries(table_bench PRIVATE presentation benchmark::benchmark)
  vantrel_warnings(table_bench)
endif()
