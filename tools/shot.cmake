# vantrel-shot: renders named scenes off-screen to PNG. Scene files live in
# tools/shot/scenes/<library>_<name>.cpp and join when <library> is built.
if(platform IN_LIST VANTREL_FOLDERS)
  find_package(PNG REQUIRED)
  add_executable(vantrel-shot shot/main.cpp shot/png.cpp)
  target_include_directories(vantrel-shot PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(vantrel-shot PRIVATE platform PNG::PNG)
  vantrel_warnings(vantrel-shot)
  file(GLOB VANTREL_SHOT_SCENE_FILES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/shot/scenes/*.cpp)
  foreach(scene_file ${VANTREL_SHOT_SCENE_FILES})
    get_filename_component(scene_name ${scene_file} NAME_WE)
    string(REGEX REPLACE "_.*$" "" scene_lib ${scene_name})
    if(${scene_lib} IN_LIST VANTREL_FOLDERS)
      target_sources(vantrel-shot PRIVATE ${scene_file})
      target_link_libraries(vantrel-shot PRIVATE ${scene_lib})
    endif()
  endforeach()

  # Compares two folders of its output, scene by scene.
  add_executable(vantrel-shot-diff shot/diff.cpp shot/png.cpp)
  target_include_directories(vantrel-shot-diff PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(vantrel-shot-diff PRIVATE PNG::PNG)
  vantrel_warnings(vantrel-shot-diff)
endif()

# The tool itself works end to end: a context, the scenes, PNG files.
if(TARGET vantrel-shot)
  add_test(NAME shot_renders_platform_scenes
           COMMAND vantrel-shot --out ${CMAKE_CURRENT_BINARY_DIR}/shot-check
                   table-game table-home table-result canvas-primitives canvas-text)
  # LeakSanitizer's exit-time walk of the GL driver's thread-local storage is not reliable.
  set_tests_properties(shot_renders_platform_scenes PROPERTIES LABELS gl
    ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy;ASAN_OPTIONS=detect_leaks=0")
endif()
