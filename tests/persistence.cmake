if(persistence IN_LIST VANTREL_FOLDERS)
  vantrel_test(persistence_test SOURCES persistence_test.cpp DEPS persistence game_core)
  vantrel_test(store_files_test SOURCES store_files_test.cpp DEPS persistence game_core)
  # Forks a writer and kills it a few hundred times (about a second).
  vantrel_test(persistence_crash_test SOURCES persistence_crash_test.cpp DEPS persistence
    TIMEOUT 120)
endif()
