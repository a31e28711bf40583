# Runs the real program with out-of-range and malformed numbers on its command line and in its settings,
# and with files it cannot read or create: each run must stop at once with exit status 2 and say which
# value is wrong, never wrap or crash.
# cmake -DSKARVEL=<program> -DOUT=<folder> -P BadNumbers.cmake
set(cases
    "--every|4294967296|--every must be a whole number from 1 to 1000000"
    "--frames|99999999999999999999|--frames must be a whole number from 0 to 1000000000"
    "--seed|-1|--seed must be a whole number"
    "--set|http.timeout-ms=0|setting http.timeout-ms"
    "--set|unitsdk.init-delay=nan|setting unitsdk.init-delay"
    "--set|social.fail=maybe|setting social.fail"
    "--set|unitsdk.latency=abc|setting unitsdk.latency"
    "--set|zonesdk.zone.z1.expire=1e999|setting zonesdk.zone.z1.expire"
    "--set|unitsdk.unit.rewardedVideo.fill=maybe|setting unitsdk.unit.rewardedVideo.fill"
    "--set|ads.prelaod=false|the nearest known: ads.preload"
    "--input|/dev/zero|not a regular file"
    "--audio-out|${OUT}/no-such-folder/mix.wav|cannot create WAV file"
    "--input|${OUT}/no-such-script.input|cannot read input script")
foreach(c IN LISTS cases)
  string(REPLACE "|" ";" parts "${c}")
  list(GET parts 0 option)
  list(GET parts 1 value)
  list(GET parts 2 expected)
  execute_process(
    COMMAND "${SKARVEL}" --headless --frames 1 --set "app.data-dir=${OUT}/data" ${option} ${value}
    RESULT_VARIABLE rc
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
  if(NOT rc EQUAL 2)
    message(FATAL_ERROR "${option} ${value}: exit status ${rc}, not 2:\n${out}\n${err}")
  endif()
  string(FIND "${err}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${option} ${value}: no \"${expected}\" in:\n${err}")
  endif()
endforeach()
