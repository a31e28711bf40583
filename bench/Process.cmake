# The whole program started as a player starts it: its peak memory and its time to the first frame.
if(TARGET adconfig_server_lib AND TARGET skarvel)
  skarvel_bench(process SOURCES ProcessBench.cpp DEPS Skarvel::app_host adconfig_server_lib)
  target_compile_definitions(bench_process PRIVATE SKARVEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                                   SKARVEL_PROGRAM="$<TARGET_FILE:skarvel>")
  add_dependencies(bench_process skarvel)
endif()
