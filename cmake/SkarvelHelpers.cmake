# Shared build settings for every Skarvel target.
add_library(skarvel_options INTERFACE)
add_library(Skarvel::options ALIAS skarvel_options)
target_compile_options(skarvel_options INTERFACE -Wall -Wextra -Wpedantic)
# A run replays to the bit on every build (debug, release, sanitizer, browser) only if no compiler fuses a
# multiplication and an addition into one rounding where another does not.
target_compile_options(skarvel_options INTERFACE -ffp-contract=off)
# GCC 12 reports false -Wrestrict warnings from inside std::string at -O2 (GCC bug 105329); the check
# stays on for other compilers and later GCC versions.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(skarvel_options INTERFACE -Wno-restrict)
endif()
if(SKARVEL_WERROR)
  target_compile_options(skarvel_options INTERFACE -Werror)
endif()
if(SKARVEL_FUZZ)
  # Every library is built with coverage for libFuzzer and with the sanitizers; only fuzz targets link
  # the fuzzer's own main().
  target_compile_options(skarvel_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                                                   -fno-sanitize-recover=undefined)
  target_link_options(skarvel_options INTERFACE -fsanitize=address,undefined)
endif()
if(SKARVEL_SANITIZE)
  target_compile_options(skarvel_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                   -fno-sanitize-recover=undefined)
  target_link_options(skarvel_options INTERFACE -fsanitize=address,undefined)
  # GCC's check for a member call on a null pointer tests, for a thread_local object (the game's class-wide
  # state is thread_local), the flags of the add of the thread's base; the linker rewrites that add into a
  # lea, which sets no flags, and the check then fires on a valid object. So GCC builds leave out that one
  # check; a real null dereference is still reported by AddressSanitizer.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(skarvel_options INTERFACE -fno-sanitize=null)
  endif()
endif()

# Headers are included by their path from the project root ("platform/scene/Runtime.h"), but a target
# sees only the headers of the libraries it links. skarvel_header_root(<var>) gives the include root of
# the current source folder: a folder of the build tree holding links to that folder's own headers (not
# those of its subfolders), made at configure time and made again when a header is added or removed.
function(skarvel_header_root out)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" key "${rel}")
  set(root ${PROJECT_BINARY_DIR}/include/${key})
  get_property(made GLOBAL PROPERTY skarvel_header_root_${key})
  if(NOT made)
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    file(REMOVE_RECURSE ${root})
    file(MAKE_DIRECTORY ${root}/${rel})
    foreach(header ${headers})
      get_filename_component(header_name ${header} NAME)
      file(CREATE_LINK ${header} ${root}/${rel}/${header_name} SYMBOLIC)
    endforeach()
    set_property(GLOBAL PROPERTY skarvel_header_root_${key} ON)
  endif()
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# skarvel_library(<name> [SOURCES ...] [DEPS ...]) makes skarvel_<name> with the alias Skarvel::<name>.
# It exposes the headers of its own folder and passes on those of the libraries in DEPS, which are all
# it may include. Without SOURCES it is a header-only library.
function(skarvel_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  skarvel_header_root(root)
  if(ARG_SOURCES)
    add_library(skarvel_${name} STATIC ${ARG_SOURCES})
    target_include_directories(skarvel_${name} PUBLIC ${root})
    target_link_libraries(skarvel_${name} PUBLIC skarvel_options ${ARG_DEPS})
  else()
    add_library(skarvel_${name} INTERFACE)
    target_include_directories(skarvel_${name} INTERFACE ${root})
    target_link_libraries(skarvel_${name} INTERFACE skarvel_options ${ARG_DEPS})
  endif()
  add_library(Skarvel::${name} ALIAS skarvel_${name})
endfunction()

# skarvel_own_headers(<target>) lets a program include the headers of its own folder.
function(skarvel_own_headers target)
  skarvel_header_root(root)
  target_include_directories(${target} PRIVATE ${root})
endfunction()

# skarvel_test(<name> SOURCES ... [DEPS ...]) makes one GoogleTest program registered with CTest.
function(skarvel_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(test_${name} ${ARG_SOURCES})
  target_link_libraries(test_${name} PRIVATE skarvel_options ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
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
