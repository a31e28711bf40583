# Installs the build into a fresh prefix and runs the installed program headless from another folder,
# naming its scripted input by the path inside the installed assets: the install rules put the program,
# its assets, the menu entry and its icons in place, and the program finds its assets from where it is.
#   cmake -DBUILD=<build folder> -DOUT=<folder> -P InstalledRun.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}/elsewhere")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${OUT}/prefix"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${out}\n${err}")
endif()
foreach(file bin/skarvel share/skarvel/scripts/showcase.input share/applications/skarvel.desktop
             share/icons/hicolor/48x48/apps/skarvel.png share/icons/hicolor/256x256/apps/skarvel.png)
  if(NOT EXISTS "${OUT}/prefix/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
file(STRINGS "${OUT}/prefix/share/applications/skarvel.desktop" entry)
foreach(line "Exec=skarvel" "Icon=skarvel" "Type=Application")
  if(NOT line IN_LIST entry)
    message(FATAL_ERROR "the menu entry lacks '${line}'")
  endif()
endforeach()
find_program(VALIDATE desktop-file-validate)
if(VALIDATE)
  execute_process(COMMAND "${VALIDATE}" "${OUT}/prefix/share/applications/skarvel.desktop"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
    message(FATAL_ERROR "the menu entry does not validate:\n${out}${err}")
  endif()
endif()
execute_process(
  COMMAND "${OUT}/prefix/bin/skarvel" --headless --frames 60 --size 180x320 --input scripts/showcase.input
          --set "app.data-dir=${OUT}/data" --set adconfig.base-url=http://127.0.0.1:9
  WORKING_DIRECTORY "${OUT}/elsewhere"
  RESULT_VARIABLE rc
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the installed skarvel exited with ${rc}:\n${out}\n${err}")
endif()
if(NOT out MATCHES "skarvel: 60 frames")
  message(FATAL_ERROR "no summary line in the output:\n${out}\n${err}")
endif()
