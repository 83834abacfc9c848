/*
 * Reads two lists of code-entry indices into globals through one shared reader, and runs the
 * game-end list on request.
 */
#include "engine/runner/data/code_lists.h"

#include "engine/core/object/code.h"
#include "engine/core/object/instance.h"
#include "engine/core/value/rvalue.h"

std::vector<int32_t> g_GlobalInitCode;
std::vector<int32_t> g_GameEndCode;

namespace {

bool ReadList(const DataImage& image, const Chunk& chunk, std::vector<int32_t>* list, std::string* error) {
    list->clear();
    ChunkReader reader(image, chunk, error);
    uint32_t count = 0;
    if (!reader.Word(0, &count, "code count") || !reader.Table(4, count, 4, "code list")) return false;
    // Sized only after the table check, so a count that does not fit the chunk never reaches the
    // allocation. On failure the list stays empty.
    list->resize(count);
    for (uint32_t i = 0; i < count; ++i)
        (*list)[i] = int32_t(image.U32(reader.At(4 + 4 * size_t(i))));
    return true;
}

} // namespace

bool GlobalInit_Load(const DataImage& image, const Chunk& chunk, std::string* error) {
    return ReadList(image, chunk, &g_GlobalInitCode, error);
}

bool GameEnd_Load(const DataImage& image, const Chunk& chunk, std::string* error) {
    return ReadList(image, chunk, &g_GameEndCode, error);
}

void GameEnd_RunCode() {
    // The list leaves the global before anything runs, so an entry that requests the game end
    // again finds it empty and nothing runs twice. The clear makes the moved-from vector's state
    // certain.
    const std::vector<int32_t> list = std::move(g_GameEndCode);
    g_GameEndCode.clear();
    for (int32_t index : list) {
        CCode entry(index, false);
        RValue result;
        Code_ExecuteChecked(Instance_GlobalSelf(), Instance_GlobalSelf(), &entry, &result, 0);
        RValue_Free(&result);
    }
}

void CodeLists_Clear() {
    g_GlobalInitCode.clear();
    g_GameEndCode.clear();
}
