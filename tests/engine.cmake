# The engine tool is run as a process; the tool target is defined later, under tools/.
if(game_core IN_LIST VANTREL_FOLDERS)
  vantrel_test(engine_tool_test SOURCES engine_tool_test.cpp DEPS game_core LABELS engine)
  add_dependencies(engine_tool_test vantrel-engine)
  target_compile_definitions(engine_tool_test PRIVATE
                             ENGINE_TOOL="$<TARGET_FILE:vantrel-engine>")
endif()
