if(audio IN_LIST VANTREL_FOLDERS)
  vantrel_test(audio_sound_test SOURCES audio_sound_test.cpp DEPS audio persistence LABELS audio)
  vantrel_test(audio_mixer_test SOURCES audio_mixer_test.cpp DEPS audio LABELS audio)
  # Checks the clips the build synthesises (tools/clips.cmake makes audio_clips).
  vantrel_test(audio_clips_test SOURCES audio_clips_test.cpp DEPS audio LABELS audio)
  add_dependencies(audio_clips_test audio_clips)
  target_compile_definitions(audio_clips_test PRIVATE
    VANTREL_TEST_CLIP_DIR="${PROJECT_BINARY_DIR}/audio/clips")
endif()
