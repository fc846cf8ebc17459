# vantrel-sim: bot-against-bot matches for strength tables and throughput.
if(game_session IN_LIST VANTREL_FOLDERS)
  add_library(sim_core STATIC ${CMAKE_CURRENT_LIST_DIR}/sim/sim.cpp)
  target_include_directories(sim_core PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(sim_core PUBLIC game_session game_core)
  find_package(Threads REQUIRED)
  target_link_libraries(sim_core PUBLIC Threads::Threads)
  vantrel_warnings(sim_core)
  add_executable(vantrel-sim ${CMAKE_CURRENT_LIST_DIR}/sim/main.cpp)
  target_link_libraries(vantrel-sim PRIVATE sim_core value)
  vantrel_warnings(vantrel-sim)
  # Its test lives with the bots' tests but needs sim_core, which only exists from here on.
  find_package(GTest REQUIRED)
  include(GoogleTest)
  vantrel_test(ai_sim_test SOURCES ${PROJECT_SOURCE_DIR}/tests/ai_sim_test.cpp DEPS sim_core)
  # A few thousand matches: minutes, so only in the normal tree.
  vantrel_test(ai_strength_test SOURCES ${PROJECT_SOURCE_DIR}/tests/ai_strength_test.cpp
               DEPS sim_core LABELS slow)
endif()
