// Unpacking a zip archive into a folder of the save area (zip_unzip).
#pragma once

#include <cstdint>

// Bytes one unzip writes at most, unless its caller sets another bound.
constexpr int64_t kUnzipWriteLimit = int64_t(4) << 30;

// Opens the archive (a file path) and writes every entry that has data to
// "folder/name" in the save area, streamed through the save-file writer in
// fixed chunks (an entry is never held whole in memory). The first
// `slot_count` entry paths are also written into `slots`, one every
// `slot_size` bytes, cut to slot_size - 1 characters. Entries whose name
// would leave the folder (absolute names, ".." parts) and symbolic links are
// refused with a line on the debug console; their slot is left empty. An
// entry whose size would take the call's writing past `write_limit` bytes is
// refused with a line naming it (its slot keeps its path; later entries
// that fit are written). Answers the archive's entry count, 0 when it
// cannot be opened.
int32_t Command_Unzip(const char* archive, const char* folder, int32_t slot_count, int32_t slot_size,
                      char* slots, int64_t write_limit = kUnzipWriteLimit);
