# The game data loader's libFuzzer target, built with -DZR_FUZZ=ON and clang
# (the "fuzz" preset):
#   cmake --preset fuzz && cmake --build build-fuzz --target data_file_fuzz data_file_seeds
#   mkdir -p build-fuzz/data_seeds && build-fuzz/bin/data_file_seeds build-fuzz/data_seeds
#   build-fuzz/bin/data_file_fuzz build-fuzz/data_corpus build-fuzz/data_seeds -max_total_time=600
add_executable(data_file_fuzz ${PROJECT_SOURCE_DIR}/tests/fuzz/data_file_fuzz.cpp)
target_link_libraries(data_file_fuzz PRIVATE zr_engine)
target_link_options(data_file_fuzz PRIVATE -fsanitize=fuzzer)

add_executable(data_file_seeds ${PROJECT_SOURCE_DIR}/tests/fuzz/data_file_seeds.cpp
                               ${PROJECT_SOURCE_DIR}/tests/support/builtin_sweep.cpp)
target_include_directories(data_file_seeds PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(data_file_seeds PRIVATE zr_runner zr_datapack)

# Every registered builtin called with hostile arguments inside a running
# game (tests/fuzz/builtin_fuzz.cpp says how to run it).
# The store builtins talk to the test client library, built without the
# sanitizers: the address sanitizer pads its globals, and the engine checks
# the size of the library's interface marker.
add_library(zr_fuzz_fake_steam SHARED ${PROJECT_SOURCE_DIR}/tests/fake_steam/fake_steam.cpp)
target_include_directories(zr_fuzz_fake_steam PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_options(zr_fuzz_fake_steam PRIVATE -fno-sanitize=all)
set_target_properties(zr_fuzz_fake_steam PROPERTIES CXX_VISIBILITY_PRESET hidden)
add_executable(builtin_fuzz ${PROJECT_SOURCE_DIR}/tests/fuzz/builtin_fuzz.cpp
                            ${PROJECT_SOURCE_DIR}/tests/support/builtin_sweep.cpp)
target_include_directories(builtin_fuzz PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(builtin_fuzz PRIVATE zr_testing zr_datapack)
target_link_options(builtin_fuzz PRIVATE -fsanitize=fuzzer)
target_compile_definitions(builtin_fuzz PRIVATE ZR_FAKE_STEAM="$<TARGET_FILE:zr_fuzz_fake_steam>")
add_dependencies(builtin_fuzz zr_fuzz_fake_steam)
