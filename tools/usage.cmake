# The tools' command lines, run as processes (after every tool target exists).
if(VANTREL_TESTS AND TARGET vantrel-engine AND TARGET vantrel-sim AND TARGET clips AND TARGET vantrel-pace)
  vantrel_test(tool_usage_test SOURCES ${PROJECT_SOURCE_DIR}/tests/tool_usage_test.cpp)
  add_dependencies(tool_usage_test vantrel-engine vantrel-sim clips vantrel-pace)
  target_compile_definitions(tool_usage_test PRIVATE ENGINE_TOOL="$<TARGET_FILE:vantrel-engine>"
                             SIM_TOOL="$<TARGET_FILE:vantrel-sim>" CLIPS_TOOL="$<TARGET_FILE:clips>"
                             PACE_TOOL="$<TARGET_FILE:vantrel-pace>")
endif()
