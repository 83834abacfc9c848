/*
 * Turns buffer save and load calls into requests whose file work happens later, in one visit. A
 * queue call checks its buffer, records a PendingFile in one of two pending lists and, outside a
 * group, starts a request at once; inside a group the entries wait until the end call moves the
 * whole list into one request. Poll then does the reads and writes, and Process builds the result
 * map and drops the buffer references. The lists, the open group's name and its options are shared
 * file-level state.
 */
#include "engine/io/async/async_save_load.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/system/console.h"
#include "engine/core/system/qb_error.h"
#include "engine/ds/ds_services.h"
#include "engine/io/buffers/buffer_table.h"
#include "engine/io/sandbox/sandbox.h"
#include "engine/runner/async/async_requests.h"

namespace {

struct PendingFile {
    int32_t buffer_id = -1; // loads: the buffer that receives the file
    std::string name;
    std::string data; // saves: the bytes, copied at call time
    int32_t size = 0;
    int32_t offset = 0;
};

struct GroupOptions {
    std::string subtitle;
    std::string slot_title;
    bool show_dialog = true;
    int32_t save_pad_index = -1;
    int32_t save_slot_size = -1;
    int32_t out_of_space_message = 0;
    int32_t account_index = -1;
};

struct AsyncSaveLoadRequest final : AsyncRequest {
    AsyncSaveLoadRequest(std::vector<PendingFile> list, std::string group_name, bool save, bool grouped);
    std::vector<PendingFile> files; // in call order; handled newest first
    std::string group;
    bool is_save;
    int32_t success = 1;
    int32_t error = 0;
    bool is_group;
};

// At most one of these two lists has entries: a queue call is refused while the other kind is
// pending, and Start empties both.
std::vector<PendingFile> s_saves;
std::vector<PendingFile> s_loads;
std::optional<std::string> s_group;
GroupOptions s_options;

void Release(int32_t buffer_id) {
    IBuffer* buffer = Buffer_Get(buffer_id);
    if (buffer_id < 0) {
        g_DebugConsole->Output("Attempting to dec buffer ref count on buffer with invalid index %d\n",
                               buffer_id);
        return;
    }
    if (buffer == nullptr) {
        g_DebugConsole->Output("Attempting to dec buffer ref count on buffer that doesn't exist index: %d\n",
                               buffer_id);
        return;
    }
    if (--buffer->ref_count < 0) g_DebugConsole->Output("Decrementing buffer ref count to less than zero\n");
}

void ReleaseAll(std::vector<PendingFile>& loads) {
    for (const PendingFile& file : loads)
        Release(file.buffer_id);
    loads.clear();
}

// The file's bytes: the save area, else the bundle folder.
bool ReadEither(const std::string& name, std::string* bytes) {
    if (LoadSave_SaveFileExists(name)) return LoadSave_ReadSaveFile(name, bytes);
    return LoadSave_ReadBundleFile(name, bytes);
}

// Does all the work of a request in one visit; a later visit returns at once. After calls A then
// B, B is handled first, so where two loads overlap in one buffer A's bytes are laid down last. A
// failed file clears success, but the others still run.
void Poll(HTTP_REQ_CONTEXT* record) {
    auto* request = static_cast<AsyncSaveLoadRequest*>(record);
    if (request->status == kAsyncStatusFinished) return;
    for (auto file = request->files.rbegin(); file != request->files.rend(); ++file) {
        const std::string grouped = request->group + "/" + file->name;
        if (!request->is_save) {
            std::string bytes;
            bool read = false;
            // The order is the group's save folder, the group's bundle folder, then the plain
            // name. A file that exists in the group's save folder but cannot be read fails the
            // load without trying the other places.
            if (LoadSave_SaveFileExists(grouped))
                read = LoadSave_ReadSaveFile(grouped, &bytes);
            else
                read = LoadSave_ReadBundleFile(grouped, &bytes) || ReadEither(file->name, &bytes);
            if (!read) {
                request->success = 0;
                continue;
            }
            // Looked up again because only the id was kept. The call's size and offset become the
            // count and destination offset, and may_grow is true whatever the buffer's kind.
            IBuffer* buffer = Buffer_Get(file->buffer_id);
            if (buffer != nullptr && !bytes.empty() && int64_t(bytes.size()) <= g_BufferLimits.max_size)
                buffer->CopyMemoryIn(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()), 0,
                                     file->size, file->offset, true, false, false);
            continue;
        }
        const std::string folder = LoadSave_GetSaveFileName(request->group);
        const std::string path = folder.empty() ? std::string() : folder + "/" + file->name;
        if (path.empty() || !LoadSave_WriteSaveFile(path, file->data.data(), file->data.size()))
            request->success = 0;
    }
    request->status = kAsyncStatusFinished;
}

// Reports the success value that Poll left. The references are dropped here, not in Poll, so the
// buffers stay held until the event; saves took none, since they carry copied bytes.
int32_t Process(HTTP_REQ_CONTEXT* record, void*, int32_t* map_id) {
    auto* request = static_cast<AsyncSaveLoadRequest*>(record);
    if (!request->is_save)
        for (const PendingFile& file : request->files)
            Release(file.buffer_id);
    *map_id = DsMap_CreateFromPairs({{"id", double(request->id), nullptr},
                                     {"status", double(request->success), nullptr},
                                     {"error", double(request->error), nullptr}});
    return kAsyncSubtypeSaveLoad;
}

AsyncSaveLoadRequest::AsyncSaveLoadRequest(std::vector<PendingFile> list, std::string group_name, bool save,
                                           bool grouped)
    : AsyncRequest(nullptr, 0, Process, nullptr, nullptr), files(std::move(list)),
      group(std::move(group_name)), is_save(save), is_group(grouped) {
    poll = Poll;
}

// The list arrives by value, already moved out of its pending list, so clearing both lists first
// loses nothing and leaves the moved-from one certainly empty.
int32_t Start(bool is_save, std::vector<PendingFile> list, const std::string& group, bool is_group) {
    s_saves.clear();
    s_loads.clear();
    if (!is_save) {
        const size_t n = list.size();
        int32_t in_bundle = 0;
        // A single load is not checked. The search stops at the first hit, so in_bundle is 0 or 1,
        // not a count, and one hit refuses the whole group.
        if (n > 1) {
            for (const PendingFile& file : list) {
                g_DebugConsole->Output("LOAD: checking file %s\n", file.name.c_str());
                if (LoadSave_BundleFileExists(file.name)) {
                    in_bundle = 1;
                    break;
                }
            }
        }
        g_DebugConsole->Output("LOAD: numFiles %d, numBundleFiles %d\n", int32_t(n), in_bundle);
        if (in_bundle == 1) {
            // No request will exist to reach Process, so the references taken by the queue calls
            // are given back here; otherwise the buffers would stay held.
            ReleaseAll(list);
            QbError("Do not mix buffer loads from bundle and savedata in one group.");
            return -1;
        }
    }
    auto* request = new AsyncSaveLoadRequest(std::move(list), group, is_save, is_group);
    return request->id;
}

// The buffer of a call; null after the error when calls of the other kind
// are pending or the id names no buffer.
IBuffer* CallBuffer(const std::vector<PendingFile>& other_kind, int32_t buffer_id) {
    if (!other_kind.empty()) {
        QbError("mixing async save and loads in the same group");
        return nullptr;
    }
    IBuffer* buffer = Buffer_Get(buffer_id);
    if (buffer == nullptr) QbError("Illegal Buffer Index %d", buffer_id);
    return buffer;
}

} // namespace

int32_t AsyncSaveLoad_QueueSave(int32_t buffer_id, const std::string& name, int32_t offset, int32_t size) {
    IBuffer* buffer = CallBuffer(s_loads, buffer_id);
    if (buffer == nullptr) return -1;
    PendingFile file;
    file.name = name;
    file.offset = offset;
    // The range is clipped to the buffer.
    const int64_t from = std::clamp<int64_t>(offset, 0, buffer->Size());
    // The sum is made in 64 bits so it cannot overflow. In a 10-byte buffer, offset 8 with size 5
    // gives 8 to 10, two bytes; offset -3 with size 5 gives 0 to 2; offset 20 gives an empty range
    // at 10.
    const int64_t to = std::clamp<int64_t>(int64_t(offset) + std::max(size, 0), from, buffer->Size());
    file.data.assign(reinterpret_cast<const char*>(buffer->Data()) + from, size_t(to - from));
    file.size = int32_t(file.data.size());
    s_saves.push_back(std::move(file));
    if (s_group) return -1;
    return Start(true, std::move(s_saves), "default", false);
}

int32_t AsyncSaveLoad_QueueLoad(int32_t buffer_id, const std::string& name, int32_t offset, int32_t size) {
    IBuffer* buffer = CallBuffer(s_saves, buffer_id);
    if (buffer == nullptr) return -1;
    // Taken once the buffer is known to exist, and matched by one Release: in Process, in Start
    // when it refuses the list, or in AsyncSaveLoad_Reset.
    ++buffer->ref_count;
    PendingFile file;
    file.buffer_id = buffer_id;
    file.name = name;
    file.size = size;
    file.offset = offset;
    s_loads.push_back(std::move(file));
    if (s_group) return -1;
    return Start(false, std::move(s_loads), "default", false);
}

// A second begin leaves the open group as it was. The name is later joined into file paths, where
// a slash would add a level.
void AsyncSaveLoad_GroupBegin(const std::string& name) {
    if (s_group) return QbError("only one buffer group at a time");
    if (name.find_first_of(" \t\r\n\\/") != std::string::npos)
        return QbError("Group name should not contain whitespace or slash characters.");
    s_group = name;
}

int32_t AsyncSaveLoad_GroupEnd() {
    if (!s_group) {
        QbError("no matching buffer_group_begin");
        return -1;
    }
    int32_t result = -1;
    if (!s_loads.empty())
        result = Start(false, std::move(s_loads), *s_group, true);
    else if (!s_saves.empty())
        result = Start(true, std::move(s_saves), *s_group, true);
    else
        QbError("no content in group to save");
    // The name is reset only after Start, which receives it by reference. Of the options just
    // account_index returns to its default here; the others hold until AsyncSaveLoad_Reset.
    s_options.account_index = -1;
    s_group.reset();
    return result;
}

bool AsyncSaveLoad_GroupOption(const std::string& option, const RValue& value) {
    const RValue* v = &value;
    if (option == "subtitle") {
        s_options.subtitle = QbGetString(v, 0);
        return true;
    }
    if (option == "slottitle") {
        s_options.slot_title = QbGetString(v, 0);
        return true;
    }
    if (option == "showdialog") {
        s_options.show_dialog = QbGetBool(v, 0);
        return true;
    }
    // The folder joins the write list only if it lies inside the save root. The result is false
    // either way, so a refusal shows only on the console.
    if (option == "temprloc") {
        const SandboxRoots roots = Sandbox_Roots();
        std::string folder = Sandbox_FullPath(QbGetString(v, 0), roots.current);
        if (!folder.empty() && folder.back() != '/') folder.push_back('/');
        if (Sandbox_IsInside(folder, roots.save))
            LoadSave_AddAllowedPath(SandboxList::kWrite, folder, true);
        else
            g_DebugConsole->Output("Error! not allowing file operation with filename '%s'.\n",
                                   folder.c_str());
        return false;
    }
    if (option == "savepadindex") {
        s_options.save_pad_index = QbGetInt32(v, 0);
    } else if (option == "saveslotsize") {
        s_options.save_slot_size = QbGetInt32(v, 0);
    } else if (option == "vita_outofspace_msg") {
        s_options.out_of_space_message = QbGetInt32(v, 0);
    } else if (option == "accountindex") {
        s_options.account_index = QbGetInt32(v, 0);
    } else {
        g_DebugConsole->Output("unknown option %s passed to F_BUFFER_Async_Group_Option\n", option.c_str());
    }
    return false;
}

// A plain clear would leave the buffers of pending loads held. Requests already started keep their
// own lists and references.
void AsyncSaveLoad_Reset() {
    s_saves.clear();
    ReleaseAll(s_loads);
    s_group.reset();
    s_options = GroupOptions{};
}
