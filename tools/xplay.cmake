# vantrel-xplay: the game in a real X window playing an online match by the mouse (xdotool);
# tests/xvfb_match.sh runs two of them against one server.
if(presentation IN_LIST VANTREL_FOLDERS AND NOT VANTREL_FUZZ)
  add_executable(vantrel-xplay xplay/xplay.cpp)
  target_link_libraries(vantrel-xplay PRIVATE presentation)
  vantrel_warnings(vantrel-xplay)
endif()
