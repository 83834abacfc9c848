// Unpacking a zip archive into a folder of the save area (zip_unzip).
#pragma once

#include <cstdint>

// Opens the archive (a file path) and writes every entry that has data to
// "folder/name" in the save area. The first `slot_count` entry paths are also
// written into `slots`, one every `slot_size` bytes, cut to slot_size - 1
// characters. Entries whose name would leave the folder (absolute names,
// ".." parts) and symbolic links are refused with a line on the debug
// console; their slot is left empty. Answers the archive's entry count, 0
// when it cannot be opened.
int32_t Command_Unzip(const char* archive, const char* folder, int32_t slot_count, int32_t slot_size, char* slots);
