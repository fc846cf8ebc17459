# vantrel-measure: start-up, idle CPU and memory of the game beside a bare SDL2 + GL program.
if(presentation IN_LIST VANTREL_FOLDERS AND NOT VANTREL_FUZZ)
  add_executable(vantrel-measure measure/measure.cpp)
  target_link_libraries(vantrel-measure PRIVATE presentation)
  vantrel_warnings(vantrel-measure)
endif()
