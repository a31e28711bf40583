# Build settings of the browser build (Emscripten), included by the top-level CMakeLists.txt in place of
# the desktop's find_package calls.
#
# The header-only libraries come from Debian's own packages. Their folder (/usr/include) cannot go on
# Emscripten's include path whole, because its C library headers would shadow Emscripten's, so a folder
# of links to just these libraries stands in for it.

if(SKARVEL_BUILD_TESTS OR SKARVEL_BUILD_BENCH OR SKARVEL_BUILD_TOOLS)
  message(FATAL_ERROR "The web build makes the game only: configure it with the 'web' preset "
                      "(SKARVEL_BUILD_TESTS, SKARVEL_BUILD_BENCH and SKARVEL_BUILD_TOOLS off)")
endif()

set(SKARVEL_WEB_INCLUDE ${CMAKE_BINARY_DIR}/web-include)
file(MAKE_DIRECTORY ${SKARVEL_WEB_INCLUDE})
foreach(lib nlohmann stb tweeny)
  if(NOT EXISTS /usr/include/${lib})
    message(FATAL_ERROR "web build: /usr/include/${lib} is missing (run scripts/install-deps.sh)")
  endif()
  file(CREATE_LINK /usr/include/${lib} ${SKARVEL_WEB_INCLUDE}/${lib} SYMBOLIC)
endforeach()
target_include_directories(skarvel_options SYSTEM INTERFACE ${SKARVEL_WEB_INCLUDE})
# Standard headers that Emscripten 3.1.6's C++ library lacks (see the files).
target_include_directories(skarvel_options SYSTEM INTERFACE ${CMAKE_CURRENT_LIST_DIR}/compat)

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${SKARVEL_WEB_INCLUDE})

# WebAssembly SIMD (every current browser has it): the rasteriser's row functions have a path of their
# own for it, with the same results as the scalar formulas in a fraction of the time.
target_compile_options(skarvel_options INTERFACE -msimd128)

# The engine reports failures as exceptions and the runtime catches them, so catching must work.
target_compile_options(skarvel_options INTERFACE -fexceptions)
target_link_options(skarvel_options INTERFACE -fexceptions)

# The threaded variant of the program (the page loads it where it may share memory between threads):
# every object is compiled for shared memory, so this is a build of its own, made by app/web's
# CMakeLists.txt in a folder of the web build (threads/) and copied beside the single-threaded program.
option(SKARVEL_WEB_THREADS "Build the browser program that draws on worker threads" OFF)
if(SKARVEL_WEB_THREADS)
  target_compile_options(skarvel_options INTERFACE -pthread)
  target_link_options(skarvel_options INTERFACE -pthread)
endif()
