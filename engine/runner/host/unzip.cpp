// Zip extraction with libzip. Every entry is checked before anything is
// written: names that are absolute or climb out with ".." and symbolic links
// are refused, and an entry whose data cannot be read whole is abandoned
// before its file replaces anything, so a damaged archive never leaves a
// file of undefined bytes.
#include "engine/runner/host/unzip.h"

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/core/system/os_support.h"

namespace {

constexpr size_t kMaxPathLength = 1023;
constexpr size_t kReadChunk = 65536;

// True when "folder/name" stays inside the folder: not empty, not absolute,
// no ".." part (either separator counts, as names may come from Windows).
bool StaysInFolder(std::string_view name) {
    if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

bool IsSymbolicLink(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) return false;
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

void WriteSlot(char* slots, int32_t slot_count, int32_t slot_size, zip_uint64_t index,
               const std::string& text) {
    if (slots == nullptr || slot_size <= 0 || index >= zip_uint64_t(slot_count > 0 ? slot_count : 0)) return;
    std::snprintf(slots + index * size_t(slot_size), size_t(slot_size), "%s", text.c_str());
}

// Streams the entry to the path through the save-file writer; false (and
// nothing written) when its bytes are fewer or more than its stated size or
// fail their checksum (libzip checks it on the read that reaches the end, so
// the entry is always read to its end).
bool WriteEntry(zip_t* archive, zip_uint64_t index, zip_uint64_t size, const std::string& path,
                bool* read_ok) {
    zip_file_t* file = zip_fopen_index(archive, index, 0);
    *read_ok = file != nullptr;
    if (file == nullptr) return false;
    char chunk[kReadChunk];
    zip_uint64_t total = 0;
    const bool written = Runner_WriteSaveFileFrom(path, [&](const char** bytes) -> int64_t {
        const zip_int64_t got = zip_fread(file, chunk, sizeof chunk);
        if (got < 0 || total + zip_uint64_t(got) > size || (got == 0 && total != size)) {
            *read_ok = false;
            return -1;
        }
        total += zip_uint64_t(got);
        *bytes = chunk;
        return got;
    });
    zip_fclose(file);
    return written;
}

struct UnzipCall {
    const char* folder;
    int32_t slot_count, slot_size;
    char* slots;
    int64_t limit;
    int64_t written = 0; // bytes of the entries written so far
};

void ExtractEntry(zip_t* archive, zip_uint64_t index, UnzipCall* call) {
    const char* raw = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
    const std::string name = raw != nullptr ? raw : "";
    if (!StaysInFolder(name)) {
        g_DebugConsole->Output("UNZIP: Refused entry outside the destination folder: \"%s\"\n", name.c_str());
        return WriteSlot(call->slots, call->slot_count, call->slot_size, index, "");
    }
    if (IsSymbolicLink(archive, index)) {
        g_DebugConsole->Output("UNZIP: Refused symbolic link entry: \"%s\"\n", name.c_str());
        return WriteSlot(call->slots, call->slot_count, call->slot_size, index, "");
    }
    const std::string path = std::string(call->folder) + "/" + name;
    if (path.size() > kMaxPathLength) {
        g_DebugConsole->Output("UNZIP: Refused entry with a path over %zu characters: \"%s\"\n",
                               kMaxPathLength, name.c_str());
        return WriteSlot(call->slots, call->slot_count, call->slot_size, index, "");
    }
    WriteSlot(call->slots, call->slot_count, call->slot_size, index, path);

    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) {
        std::printf("read underflow detected\n");
        return;
    }
    if (stat.size == 0) return; // folders and empty files write nothing
    if (stat.size > zip_uint64_t(std::max<int64_t>(call->limit - call->written, 0))) {
        g_DebugConsole->Output(
            "UNZIP: Refused entry of %llu bytes past the %lld bytes one unzip may write: \"%s\"\n",
            (unsigned long long)stat.size, (long long)call->limit, name.c_str());
        return;
    }
    bool read_ok = true;
    if (WriteEntry(archive, index, stat.size, path, &read_ok)) {
        call->written += int64_t(stat.size);
        return;
    }
    if (!read_ok)
        std::printf("read underflow detected\n");
    else
        g_DebugConsole->Output("UNZIP: Failed to write compressed file entry :o\n");
}

} // namespace

int32_t Command_Unzip(const char* archive, const char* folder, int32_t slot_count, int32_t slot_size,
                      char* slots, int64_t write_limit) {
    const char* archive_path = archive != nullptr ? archive : "";
    int error = 0;
    zip_t* zip = archive_path[0] != 0 ? zip_open(archive_path, ZIP_RDONLY, &error) : nullptr;
    if (zip == nullptr) {
        g_DebugConsole->Output("Unable to open %s for decompression\n", archive_path);
        return 0;
    }
    UnzipCall call{folder != nullptr ? folder : "", slot_count, slot_size, slots, write_limit};
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count; ++i)
        ExtractEntry(zip, zip_uint64_t(i), &call);
    zip_discard(zip); // read only: nothing to write back
    std::fflush(stdout);
    return count > INT32_MAX ? INT32_MAX : int32_t(count < 0 ? 0 : count);
}
