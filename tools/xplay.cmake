# vantrel-xplay: the game in a real X window playing an online match by the mouse (xdotool);
# tests/xvfb_match.sh runs two of them against one server.
if(presentation IN_LIST VANTREL_FOLDERS AND NOT VANTREL_FUZZ)
  find_package(X11 REQUIRED)
  find_package(PNG REQUIRED)
  add_executable(vantrel-xplay xplay/xplay.cpp xplay/capture.cpp shot/png.cpp)
  target_include_directories(vantrel-xplay PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(vantrel-xplay PRIVATE presentation X11::X11 PNG::PNG)
  vantrel_warnings(vantrel-xplay)
endif()
