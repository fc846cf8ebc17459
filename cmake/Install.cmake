# `cmake --install` and the Debian package: the program, its data (every vantrel_asset), the
# desktop entry, the icons and the AppStream metainfo, in the usual prefix layout.

# The data list for the program's start-up check, written once every folder has added its
# assets; rewritten only when it changes, so a configure run rebuilds nothing.
get_property(VANTREL_ASSETS GLOBAL PROPERTY VANTREL_ASSETS)
set(asset_list "// Written by cmake/Install.cmake from the vantrel_asset calls.\n")
foreach(a ${VANTREL_ASSETS})
  string(APPEND asset_list "\"${a}\",\n")
endforeach()
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/generated/platform/asset_list.inc
     CONTENT "${asset_list}" @ONLY)

if(NOT TARGET vantrel)
  return()
endif()

install(TARGETS vantrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(a ${VANTREL_ASSETS})
  get_filename_component(dir ${a} DIRECTORY)
  install(FILES ${PROJECT_BINARY_DIR}/${a} DESTINATION ${VANTREL_INSTALL_DATADIR}/${dir})
endforeach()

# Desktop entry and metainfo. The screenshots are vantrel-shot scenes (`cmake --build .
# --target screenshots` makes them), published under VANTREL_SCREENSHOT_URL.
set(VANTREL_SCREENSHOT_URL "https://vantrel.org/screenshots/${PROJECT_VERSION}" CACHE STRING
    "Where the metainfo's screenshots are published")
set(VANTREL_RELEASE_DATE "2026-12-30" CACHE STRING "Date of this version's release")
configure_file(${PROJECT_SOURCE_DIR}/packaging/vantrel.desktop.in
               ${PROJECT_BINARY_DIR}/packaging/${VANTREL_APP_ID}.desktop @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/vantrel.metainfo.xml.in
               ${PROJECT_BINARY_DIR}/packaging/${VANTREL_APP_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/packaging/${VANTREL_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_BINARY_DIR}/packaging/${VANTREL_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(px ${VANTREL_ICON_SIZES})
  install(FILES ${PROJECT_BINARY_DIR}/icons/hicolor/${px}x${px}/apps/${VANTREL_APP_ID}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${px}x${px}/apps)
endforeach()

if(TARGET vantrel-shot)
  file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/vantrel.metainfo.xml.in shot_lines
       REGEX "<image>")
  set(shots)
  foreach(line ${shot_lines})
    string(REGEX REPLACE ".*/([^/<]+)\\.png</image>.*" "\\1" scene "${line}")
    list(APPEND shots ${scene})
  endforeach()
  add_custom_target(screenshots
    COMMAND ${CMAKE_COMMAND} -E env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
            ASAN_OPTIONS=detect_leaks=0
            $<TARGET_FILE:vantrel-shot> --out ${PROJECT_BINARY_DIR}/screenshots ${shots}
    COMMENT "Rendering the metainfo's screenshots into screenshots/"
    VERBATIM)
  # Every screenshot the metainfo names is a scene the tool still knows.
  add_test(NAME metainfo_screenshots_render
           COMMAND vantrel-shot --out ${PROJECT_BINARY_DIR}/tests/metainfo-screenshots ${shots})
  set_tests_properties(metainfo_screenshots_render PROPERTIES LABELS gl TIMEOUT 300
    ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy;ASAN_OPTIONS=detect_leaks=0")
endif()

# The Debian package (`cpack -G DEB`; scripts/package).
set(CPACK_PACKAGE_NAME vantrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Vantrel developers")
set(VANTREL_MAINTAINER "The Vantrel developers <dev@vantrel.org>" CACHE STRING
    "Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT ${VANTREL_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "shedding card game against bots or friends")
# CPack puts the summary on the first line and indents these.
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Two to four seats play a shedding game with one deck: a hand, three face-up\n"
  "and three face-down table cards, and a central pile to match or beat.\n"
  "Whoever is left holding cards loses. Local matches against bots of three\n"
  "levels, online rooms, autosave, history, statistics and a tutorial, in\n"
  "English and Hebrew.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The linked libraries come from dpkg-shlibdeps; SDL opens the GL loaders itself at run time,
# so they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgl1, libegl1, libgles2")
set(CPACK_GENERATOR DEB)
include(CPack)
