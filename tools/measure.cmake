# vantrel-measure: start-up, idle CPU and memory of the game beside a bare SDL2 + GL program.
if(presentation IN_LIST VANTREL_FOLDERS AND NOT VANTREL_FUZZ)
  add_executable(vantrel-measure measure/measure.cpp measure/child.cpp measure/probe.cpp)
  target_include_directories(vantrel-measure PRIVATE ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(vantrel-measure PRIVATE presentation)
  vantrel_warnings(vantrel-measure)
endif()
