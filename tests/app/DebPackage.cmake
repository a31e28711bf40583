# Makes the Debian package from this build and reads its control fields: it depends on the libraries the
# program links and on the fonts it draws with, and on nothing of the development machine (no JDK).
#   cmake -DCPACK=<cpack> -DBUILD=<build folder> -DOUT=<folder> -P DebPackage.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${OUT}")
# cpack would first build the whole tree (its "preinstall" step); the test packs this build as it is,
# staged by cmake --install from a script of cpack's own installation step.
file(WRITE "${OUT}/stage.cmake"
     "execute_process(COMMAND \"${CMAKE_COMMAND}\" --install \"${BUILD}\" --prefix \"\${CPACK_PACKAGING_INSTALL_PREFIX}\"\n"
     "                RESULT_VARIABLE rc)\n"
     "if(NOT rc EQUAL 0)\n  message(FATAL_ERROR \"cmake --install failed\")\nendif()\n")
execute_process(COMMAND "${CPACK}" --config "${BUILD}/CPackConfig.cmake" -B "${OUT}" -D CPACK_INSTALL_CMAKE_PROJECTS=
                        -D "CPACK_INSTALL_SCRIPTS=${OUT}/stage.cmake"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cpack failed:\n${out}\n${err}")
endif()
file(GLOB debs "${OUT}/skarvel_*.deb")
list(LENGTH debs count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one package in ${OUT}, found: ${debs}")
endif()
execute_process(COMMAND dpkg-deb -f ${debs} Package Depends Section OUTPUT_VARIABLE fields RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "dpkg-deb cannot read ${debs}")
endif()
foreach(needed "Package: skarvel" "Section: games" "fonts-dejavu-core" "fonts-droid-fallback" "libsdl2-2.0-0"
               "libcurl4" "libsqlite3-0")
  string(FIND "${fields}" "${needed}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the package lacks '${needed}':\n${fields}")
  endif()
endforeach()
if(fields MATCHES "jdk|jre|libjvm|libgtest|libbenchmark")
  message(FATAL_ERROR "the package depends on development packages:\n${fields}")
endif()
execute_process(COMMAND dpkg-deb -c ${debs} OUTPUT_VARIABLE files)
foreach(path "./usr/bin/skarvel" "./usr/share/applications/skarvel.desktop"
             "./usr/share/icons/hicolor/256x256/apps/skarvel.png" "./usr/share/skarvel/scripts/showcase.input")
  string(FIND "${files}" "${path}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the package lacks ${path}:\n${files}")
  endif()
endforeach()
