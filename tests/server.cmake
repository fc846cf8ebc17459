# vantrel-server over real HTTP on loopback: each test starts the program on a free port.
if(TARGET vantrel-server)
  foreach(t accounts documents match)
    vantrel_test(server_${t}_test SOURCES server_${t}_test.cpp DEPS server_core TIMEOUT 300)
    add_dependencies(server_${t}_test vantrel-server)
  endforeach()
endif()

# A tiny bounded run of the load tool: a few players, a few seconds, nothing lost or doubled.
if(TARGET vantrel-load)
  add_test(NAME server_load_smoke COMMAND vantrel-load --players 8 --seconds 4)
  set_tests_properties(server_load_smoke PROPERTIES TIMEOUT 120 ENVIRONMENT
    "LSAN_OPTIONS=use_tls=0:suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp")
endif()
