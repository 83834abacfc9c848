# The game data loader's libFuzzer target, built with -DZR_FUZZ=ON and clang
# (the "fuzz" preset):
#   cmake --preset fuzz && cmake --build build-fuzz --target data_file_fuzz data_file_seeds
#   mkdir -p build-fuzz/data_seeds && build-fuzz/bin/data_file_seeds build-fuzz/data_seeds
#   build-fuzz/bin/data_file_fuzz build-fuzz/data_corpus build-fuzz/data_seeds -max_total_time=600
add_executable(data_file_fuzz ${PROJECT_SOURCE_DIR}/tests/fuzz/data_file_fuzz.cpp)
target_link_libraries(data_file_fuzz PRIVATE zr_runner)
target_link_options(data_file_fuzz PRIVATE -fsanitize=fuzzer)

add_executable(data_file_seeds ${PROJECT_SOURCE_DIR}/tests/fuzz/data_file_seeds.cpp)
target_link_libraries(data_file_seeds PRIVATE zr_datapack)

# Every registered builtin called with hostile arguments inside a running
# game (tests/fuzz/builtin_fuzz.cpp says how to run it).
add_executable(builtin_fuzz ${PROJECT_SOURCE_DIR}/tests/fuzz/builtin_fuzz.cpp)
target_link_libraries(builtin_fuzz PRIVATE zr_runner_testing zr_datapack)
target_link_options(builtin_fuzz PRIVATE -fsanitize=fuzzer)
