# Frame steps while the three ad configuration transfers wait on a slow server.
if(TARGET adconfig_server_lib)
  skarvel_bench(adconfig SOURCES AdConfigBench.cpp DEPS Skarvel::ads_engine Skarvel::render adconfig_server_lib)
endif()
