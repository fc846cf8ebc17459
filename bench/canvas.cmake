# One redraw pass of a busy screen on the GL canvas: main-thread CPU time up to the last
# draw call, and draw calls per pass. With the drawing kit built, the pass uses its real
# cards and buttons; the primitive-level pass always runs.
if(platform IN_LIST VANTREL_FOLDERS)
  add_executable(canvas_bench canvas_bench.cpp)
  target_link_libraries(canvas_bench PRIVATE platform benchmark::benchmark)
  if(presentation IN_LIST VANTREL_FOLDERS)
    target_link_libraries(canvas_bench PRIVATE presentation)
    target_compile_definitions(canvas_bench PRIVATE VANTREL_BENCH_KIT=1)
  endif()
  vantrel_warnings(canvas_bench)
endif()
