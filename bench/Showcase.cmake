# The showcase run played in-process, frame by frame.
if(TARGET adconfig_server_lib)
  skarvel_bench(showcase SOURCES ShowcaseBench.cpp DEPS Skarvel::app_host adconfig_server_lib)
  target_compile_definitions(bench_showcase PRIVATE SKARVEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
