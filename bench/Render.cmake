# The game's own frames need the whole app and the development ad configuration server.
if(TARGET adconfig_server_lib)
  skarvel_bench(render SOURCES RenderBench.cpp DEPS Skarvel::app_host Skarvel::app_desktop Skarvel::gameplay Skarvel::sdl adconfig_server_lib)
  target_compile_definitions(bench_render PRIVATE SKARVEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
