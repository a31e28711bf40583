# Frame steps of the game while its configuration requests meet a failing server, against its idle frames.
if(TARGET adconfig_server_lib)
  find_package(ZLIB REQUIRED)
  skarvel_bench(config_faults SOURCES ConfigFaultBench.cpp DEPS Skarvel::app_host Skarvel::ads_engine ZLIB::ZLIB)
  target_include_directories(bench_config_faults PRIVATE ${PROJECT_SOURCE_DIR}/tests)
endif()
