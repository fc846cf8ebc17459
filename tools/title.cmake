# The logo picture, drawn at build time by our own generator.
if(presentation IN_LIST VANTREL_FOLDERS)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(TITLE_DEPS REQUIRED IMPORTED_TARGET cairo cairo-ft freetype2)
  add_executable(vantrel-title title/title.cpp)
  target_link_libraries(vantrel-title PRIVATE presentation PkgConfig::TITLE_DEPS)
  vantrel_warnings(vantrel-title)
  set(VANTREL_TITLE_FONT
      ${PROJECT_SOURCE_DIR}/build/npm/node_modules/@fontsource-variable/rubik/files/rubik-latin-wght-normal.woff2)
  add_custom_command(
    OUTPUT ${PROJECT_BINARY_DIR}/assets/title.png
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/assets
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
            $<TARGET_FILE:vantrel-title> ${PROJECT_BINARY_DIR}/assets/title.png ${VANTREL_TITLE_FONT} 1024
    DEPENDS vantrel-title ${VANTREL_TITLE_FONT}
    COMMENT "Drawing the title picture")
  add_custom_target(title_picture ALL DEPENDS ${PROJECT_BINARY_DIR}/assets/title.png)
  vantrel_asset(assets/title.png)
endif()

# The application icon at the sizes desktops look for, for the install's icon theme folders.
if(TARGET vantrel-title)
  set(icon_outputs)
  foreach(px ${VANTREL_ICON_SIZES})
    set(out ${PROJECT_BINARY_DIR}/icons/hicolor/${px}x${px}/apps/${VANTREL_APP_ID}.png)
    add_custom_command(
      OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/icons/hicolor/${px}x${px}/apps
      COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
              $<TARGET_FILE:vantrel-title> --icon ${out} ${VANTREL_TITLE_FONT} ${px}
      DEPENDS vantrel-title ${VANTREL_TITLE_FONT}
      COMMENT "Drawing the ${px} px icon")
    list(APPEND icon_outputs ${out})
  endforeach()
  add_custom_target(app_icons ALL DEPENDS ${icon_outputs})
endif()
