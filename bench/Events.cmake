# Analytics through the game service: batches through the real HTTP server on SQLite and PostgreSQL, and
# the report over a large events table on a PostgreSQL server of its own (tests/service/postgres.sh).
if(TARGET skarvel-service)
  skarvel_bench(events SOURCES EventsBench.cpp DEPS Skarvel::service)
  target_compile_definitions(bench_events PRIVATE SK_POSTGRES_SCRIPT="${PROJECT_SOURCE_DIR}/tests/service/postgres.sh")
endif()
