# The clip generator: synthesises every sound effect and both music loops into the build
# tree's audio/clips. The clips are build outputs, never committed.
if(audio IN_LIST VANTREL_FOLDERS)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(VORBISENC REQUIRED IMPORTED_TARGET vorbisenc vorbis ogg)
  add_executable(clips clips/main.cpp clips/effects.cpp clips/music.cpp)
  target_link_libraries(clips PRIVATE PkgConfig::VORBISENC)
  vantrel_warnings(clips)

  set(VANTREL_CLIP_DIR ${PROJECT_BINARY_DIR}/audio/clips)
  set(clip_outputs)
  foreach(id shuffle fan flick1 flick2 flick3 land1 land2 land3 swish burn tick jump reset
             ghost low skip heart safe deny victory loss)
    list(APPEND clip_outputs ${VANTREL_CLIP_DIR}/${id}.wav)
    vantrel_asset(audio/clips/${id}.wav)
  endforeach()
  foreach(id applause club rush)
    list(APPEND clip_outputs ${VANTREL_CLIP_DIR}/${id}.ogg)
    vantrel_asset(audio/clips/${id}.ogg)
  endforeach()
  add_custom_command(OUTPUT ${clip_outputs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VANTREL_CLIP_DIR}
    COMMAND clips ${VANTREL_CLIP_DIR}
    DEPENDS clips
    COMMENT "Synthesising sound clips"
    VERBATIM)
  add_custom_target(audio_clips ALL DEPENDS ${clip_outputs})
endif()
