# Where the program finds its data, the installed tree, the Debian package, and the desktop
# files checked by the desktop's own validators.
if(TARGET platform)
  vantrel_test(platform_assets_test SOURCES platform_assets_test.cpp DEPS platform)
  # It checks that the build tree holds every asset, so it runs after they are made.
  add_dependencies(platform_assets_test title_picture audio_clips)
endif()
if(TARGET vantrel)
  find_package(X11 REQUIRED)
  find_package(PNG REQUIRED)
  add_library(install_support STATIC install_support.cpp)
  target_link_libraries(install_support PUBLIC X11::X11 PNG::PNG)
  target_compile_definitions(install_support PRIVATE
    VANTREL_TEST_BUILD_DIR="${PROJECT_BINARY_DIR}" VANTREL_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  vantrel_warnings(install_support)

  vantrel_test(install_test SOURCES install_test.cpp DEPS install_support platform LABELS gl)
  target_compile_definitions(install_test PRIVATE VANTREL_TEST_APP_ID="${VANTREL_APP_ID}")
  add_dependencies(install_test vantrel title_picture audio_clips app_icons)
  vantrel_test(window_test SOURCES window_test.cpp DEPS install_support LABELS gl)
  add_dependencies(window_test vantrel title_picture audio_clips app_icons)
  # It changes the system's packages (and is skipped where it cannot): never under the
  # sanitizers, only in the normal tree.
  vantrel_test(package_test SOURCES package_test.cpp DEPS install_support LABELS slow TIMEOUT 1800)
  target_compile_definitions(package_test PRIVATE VANTREL_TEST_APP_ID="${VANTREL_APP_ID}")
  add_dependencies(package_test vantrel title_picture audio_clips app_icons)

  find_program(DESKTOP_FILE_VALIDATE desktop-file-validate REQUIRED)
  find_program(APPSTREAMCLI appstreamcli REQUIRED)
  add_test(NAME desktop_entry_validates
           COMMAND ${DESKTOP_FILE_VALIDATE} ${PROJECT_BINARY_DIR}/packaging/${VANTREL_APP_ID}.desktop)
  # --no-net: the screenshots' addresses are checked for form; CI has no internet.
  add_test(NAME metainfo_validates
           COMMAND ${APPSTREAMCLI} validate --no-net --explain
                   ${PROJECT_BINARY_DIR}/packaging/${VANTREL_APP_ID}.metainfo.xml)
  set_tests_properties(desktop_entry_validates metainfo_validates PROPERTIES TIMEOUT 60)
endif()
