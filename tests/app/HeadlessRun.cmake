# Runs the real program headless for a few frames and checks that it wrote PNG frames, a WAV file of the
# mix and the ads report: cmake -DSKARVEL=<program> -DOUT=<folder> -P HeadlessRun.cmake
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
execute_process(
  COMMAND "${SKARVEL}" --headless --frames 90 --every 30 --capture "${OUT}/frames" --audio-out "${OUT}/mix.wav"
          --size 180x320 --set "app.data-dir=${OUT}/data" --set adconfig.base-url=http://127.0.0.1:9
          --ads-report "${OUT}/ads.json"
  RESULT_VARIABLE rc
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "skarvel exited with ${rc}:\n${out}\n${err}")
endif()
if(NOT out MATCHES "skarvel: 90 frames")
  message(FATAL_ERROR "no summary line in the output:\n${out}")
endif()
foreach(frame 000030 000060 000090)
  set(png "${OUT}/frames/frame-${frame}.png")
  if(NOT EXISTS "${png}")
    message(FATAL_ERROR "missing ${png}")
  endif()
  file(READ "${png}" magic LIMIT 8 HEX)
  if(NOT magic STREQUAL "89504e470d0a1a0a")
    message(FATAL_ERROR "${png} is not a PNG file")
  endif()
endforeach()
file(SIZE "${OUT}/mix.wav" wavBytes)
file(READ "${OUT}/mix.wav" riff LIMIT 4)
# 90 frames of 1/60 s at 48 kHz, 16-bit stereo: 1.5 s, 288000 bytes of samples after the 44-byte header.
if(NOT riff STREQUAL "RIFF" OR NOT wavBytes EQUAL 288044)
  message(FATAL_ERROR "mix.wav: header '${riff}', ${wavBytes} bytes (expected 288044)")
endif()
# Nothing listens on port 9: the banner configuration request failed there, or, while the first launch's
# consent is pending, was not sent.
file(READ "${OUT}/ads.json" report)
string(JSON engine GET "${report}" engine)
string(JSON bannerState GET "${report}" requests banner state)
string(JSON bannerAddress GET "${report}" requests banner address)
if(NOT engine OR NOT (bannerState STREQUAL "not sent" OR (bannerState STREQUAL "failed" AND
                                                            bannerAddress STREQUAL "http://127.0.0.1:9/sdk/banner.aspx")))
  message(FATAL_ERROR "ads.json: engine ${engine}, banner request '${bannerState}' at '${bannerAddress}':\n${report}")
endif()
