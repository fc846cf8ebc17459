# The audio thread's cost per callback, and the main thread's per-frame costs of the sound
# module (advance, a move's cues, one slice of music decoding).
if(audio IN_LIST VANTREL_FOLDERS)
  add_executable(audio_bench audio_bench.cpp)
  target_link_libraries(audio_bench PRIVATE audio benchmark::benchmark)
  target_compile_definitions(audio_bench PRIVATE VANTREL_BENCH_CLIP_DIR="${PROJECT_BINARY_DIR}/audio/clips")
  add_dependencies(audio_bench audio_clips)
  vantrel_warnings(audio_bench)
endif()
