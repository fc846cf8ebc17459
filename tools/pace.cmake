# vantrel-pace: game time between the player's turns in scripted local matches.
if(TARGET game_session)
  add_executable(vantrel-pace ${CMAKE_CURRENT_LIST_DIR}/pace/pace.cpp)
  target_link_libraries(vantrel-pace PRIVATE game_session)
  vantrel_warnings(vantrel-pace)
endif()
