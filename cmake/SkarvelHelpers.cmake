# Shared build settings for every Skarvel target.
add_library(skarvel_options INTERFACE)
add_library(Skarvel::options ALIAS skarvel_options)
target_compile_options(skarvel_options INTERFACE -Wall -Wextra -Wpedantic)
# GCC 12 reports false -Wrestrict warnings from inside std::string at -O2 (GCC bug 105329); the check
# stays on for other compilers and later GCC versions.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(skarvel_options INTERFACE -Wno-restrict)
endif()
if(SKARVEL_WERROR)
  target_compile_options(skarvel_options INTERFACE -Werror)
endif()
if(SKARVEL_SANITIZE)
  target_compile_options(skarvel_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                   -fno-sanitize-recover=undefined)
  target_link_options(skarvel_options INTERFACE -fsanitize=address,undefined)
endif()

# skarvel_library(<name> SOURCES ... [DEPS ...]) makes skarvel_<name> with the alias Skarvel::<name>.
function(skarvel_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(skarvel_${name} STATIC ${ARG_SOURCES})
  add_library(Skarvel::${name} ALIAS skarvel_${name})
  target_include_directories(skarvel_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(skarvel_${name} PUBLIC skarvel_options ${ARG_DEPS})
endfunction()

# skarvel_test(<name> SOURCES ... [DEPS ...]) makes one GoogleTest program registered with CTest.
function(skarvel_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(test_${name} ${ARG_SOURCES})
  target_link_libraries(test_${name} PRIVATE skarvel_options ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  include(GoogleTest)
  gtest_discover_tests(test_${name} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTIES LABELS "${ARG_LABELS}"
                       DISCOVERY_TIMEOUT 60)
endfunction()

# skarvel_bench(<name> SOURCES ... [DEPS ...]) makes one Google Benchmark program.
function(skarvel_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(bench_${name} ${ARG_SOURCES})
  target_link_libraries(bench_${name} PRIVATE skarvel_options ${ARG_DEPS} benchmark::benchmark)
endfunction()
