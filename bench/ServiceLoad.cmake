# The game service under load: the real program on 127.0.0.1 with bounded clients, on SQLite and on a
# PostgreSQL server of its own (tests/service/postgres.sh), with real replays of the showcase run.
if(TARGET adconfig_server_lib AND TARGET skarvel-service)
  skarvel_bench(service_load SOURCES ServiceLoadBench.cpp
                DEPS Skarvel::service Skarvel::app_host Skarvel::replay adconfig_server_lib)
  target_include_directories(bench_service_load PRIVATE ${PROJECT_SOURCE_DIR}/bench)
  target_compile_definitions(bench_service_load PRIVATE SKARVEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                             SK_SERVICE_PROGRAM="$<TARGET_FILE:skarvel-service>"
                             SK_POSTGRES_SCRIPT="${PROJECT_SOURCE_DIR}/tests/service/postgres.sh")
  add_dependencies(bench_service_load skarvel-service)
endif()
