# The real program records the showcase run headless, plays the recording again with --replay (one line,
# exit 0, and frames with --capture), and refuses a damaged copy with one line and exit 2:
# and the same script plays a whole run on a 9:20 screen, where its buttons sit elsewhere:
# cmake -DSKARVEL=<program> -DOUT=<folder> -P ReplayRun.cmake
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
execute_process(
  COMMAND "${SKARVEL}" --headless --frames 1800 --input scripts/showcase.input --set "app.data-dir=${OUT}/data"
          --set adconfig.base-url=http://127.0.0.1:9
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "score ([0-9]+), fuel")
  message(FATAL_ERROR "the recording run failed (${rc}):\n${out}\n${err}")
endif()
set(score ${CMAKE_MATCH_1})
file(GLOB runs "${OUT}/data/replays/run-*.skreplay")
list(LENGTH runs count)
if(NOT count EQUAL 1 OR NOT EXISTS "${OUT}/data/replays/best.skreplay")
  message(FATAL_ERROR "expected one kept run and the best run, found: ${runs}")
endif()

execute_process(COMMAND "${SKARVEL}" --headless --replay "${runs}" --capture "${OUT}/frames" --every 600
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^replay: score ${score}, frames [0-9]+, world hash [0-9a-f]+: matches the recording\n$")
  message(FATAL_ERROR "--replay exited with ${rc}:\n${out}\n${err}")
endif()
if(NOT EXISTS "${OUT}/frames/frame-000600.png")
  message(FATAL_ERROR "--replay --capture wrote no frame-000600.png")
endif()

# Damaged: a byte more at its end.
file(COPY_FILE "${runs}" "${OUT}/damaged.skreplay")
file(APPEND "${OUT}/damaged.skreplay" "x")
execute_process(COMMAND "${SKARVEL}" --headless --replay "${OUT}/damaged.skreplay"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 2 OR NOT err MATCHES "^replay: bad file: has 1 byte after its end\n$" OR NOT out STREQUAL "")
  message(FATAL_ERROR "a damaged replay: exit ${rc}\nstdout: ${out}\nstderr: ${err}")
endif()
execute_process(COMMAND "${SKARVEL}" --headless --replay "${OUT}/missing.skreplay"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 2 OR NOT err MATCHES "^replay: cannot read .*missing.skreplay: ")
  message(FATAL_ERROR "a missing replay: exit ${rc}\n${err}")
endif()

# A 9:20 screen: the showcase's taps find the consent dialog's and the menu's buttons where they are.
execute_process(
  COMMAND "${SKARVEL}" --headless --frames 1800 --size 540x1200 --input scripts/showcase.input
          --set "app.data-dir=${OUT}/tall" --set adconfig.base-url=http://127.0.0.1:9
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(GLOB tall_runs "${OUT}/tall/replays/run-*.skreplay")
if(NOT rc EQUAL 0 OR NOT tall_runs)
  message(FATAL_ERROR "the showcase at 540x1200 recorded no run (${rc}):\n${out}\n${err}")
endif()
