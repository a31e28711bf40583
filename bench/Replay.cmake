# Verifying and recording replays, beside the engine's idle frame.
if(TARGET adconfig_server_lib)
  skarvel_bench(replay SOURCES ReplayBench.cpp DEPS Skarvel::app_host Skarvel::replay adconfig_server_lib)
  target_compile_definitions(bench_replay PRIVATE SKARVEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
