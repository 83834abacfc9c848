# Units of one folder share most of what they include and instantiate (the
# standard library, the engine's headers; in tests GoogleTest and the
# harness): compiled eight to a unit, a test program or a tool builds in
# about half the time (the engine's libraries keep a unit a file). The names
# a unit keeps to itself (an anonymous namespace, `static`) must then differ
# from those of the other units of its folder. A unit that includes Xlib
# stays alone: its macros (Bool, Status, None) would rename what the units
# after it declare.
function(zr_unity target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  get_target_property(srcs ${target} SOURCES)
  foreach(src ${srcs})
    file(STRINGS ${src} xlib REGEX "#include (<X11/|<EGL/|\"tests/input/support/window_manager_side.h\")"
         LIMIT_COUNT 1)
    if(xlib)
      set_source_files_properties(${src} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# One static library per subsystem folder. Sources are picked up by glob so
# that adding a file to a subsystem needs no edit here.
# Sub-folders that are targets of their own are named after EXCLUDE; a target
# made of some sub-folders of a subsystem names them after ONLY.
function(zr_subsystem name dir)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "EXCLUDE;ONLY")
  set(roots ${dir})
  if(arg_ONLY)
    list(TRANSFORM arg_ONLY PREPEND "${dir}/" OUTPUT_VARIABLE roots)
  endif()
  set(srcs)
  foreach(root ${roots})
    file(GLOB_RECURSE root_srcs CONFIGURE_DEPENDS
         ${PROJECT_SOURCE_DIR}/${root}/*.cpp ${PROJECT_SOURCE_DIR}/${root}/*.c)
    list(APPEND srcs ${root_srcs})
  endforeach()
  foreach(sub ${arg_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/${dir}/${sub}/")
  endforeach()
  set(ARGN ${arg_UNPARSED_ARGUMENTS})
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

# The tests' own sources (test cases, their support code, fixture makers and
# the child programs they start) are compiled for debugging rather than
# speed: they are most of the build's compiling, and little of the tests' time
# is spent in them. The code under test, every library of the tree, keeps the
# build type's optimisation.
function(zr_test_code target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:-Og>)
endfunction()

# One GoogleTest executable per test folder, its cases registered with CTest.
# Games started by tests keep their saves under the build tree, never in the
# user's own save area.
function(zr_tests name dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  zr_test_code(${name})
  zr_unity(${name})
  # GoogleTest, which every test unit includes, is precompiled once, with
  # the first test program, for all of them. The compiler cache takes a
  # precompiled header only when told to overlook the macros and time stamps
  # it cannot see through one.
  get_property(pch_owner GLOBAL PROPERTY ZR_TEST_PCH_OWNER)
  if(pch_owner)
    target_precompile_headers(${name} REUSE_FROM ${pch_owner})
  else()
    target_precompile_headers(${name} PRIVATE <gtest/gtest.h>)
    set_property(GLOBAL PROPERTY ZR_TEST_PCH_OWNER ${name})
  endif()
  if(CCACHE_PROGRAM)
    set_target_properties(${name} PROPERTIES CXX_COMPILER_LAUNCHER
      "${CMAKE_COMMAND};-E;env;CCACHE_SLOPPINESS=pch_defines,time_macros;${CCACHE_PROGRAM}")
  endif()
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                       WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
                       PROPERTIES ENVIRONMENT "ZR_TEST=1"
                                  ENVIRONMENT_MODIFICATION "XDG_DATA_HOME=set:${CMAKE_BINARY_DIR}/tests/save-area")
endfunction()

# Starts a long test (a discovered case, "Suite.Case") ahead of the others:
# without timings of its own (a fresh build tree) ctest starts the tests of
# highest COST first. The tests are discovered when ctest runs, so the
# property is set from a file ctest reads after the discovery.
function(zr_test_cost test cost)
  string(MAKE_C_IDENTIFIER "${test}" file_name)
  set(file "${CMAKE_CURRENT_BINARY_DIR}/cost_${file_name}.cmake")
  set(properties "COST ${cost}")
  if(ZR_SANITIZE)
    # An unoptimised sanitizer build runs a long test several times slower
    # than the default build: ctest's own limit of 1,500 s is too near.
    string(APPEND properties " TIMEOUT 3600")
  endif()
  file(WRITE "${file}" "set_tests_properties(\"${test}\" PROPERTIES ${properties})\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${file}")
endfunction()

# A test that holds gigabytes (texts at the longest a string holds): such
# tests share one lock, so a parallel ctest never runs two of them at once.
function(zr_test_large_memory test)
  string(MAKE_C_IDENTIFIER "${test}" file_name)
  set(file "${CMAKE_CURRENT_BINARY_DIR}/memory_${file_name}.cmake")
  file(WRITE "${file}" "set_tests_properties(\"${test}\" PROPERTIES RESOURCE_LOCK zr_large_memory)\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${file}")
endfunction()
