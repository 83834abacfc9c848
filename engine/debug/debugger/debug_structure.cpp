/*
 * Walks the engine's code, object, script, function, room and timeline tables and writes them
 * through one DebugWriter, so that a debugger can match indexes and bytecode addresses to names.
 * Debug_WriteGameStructure puts a tag before each section body; no section length is sent, so a
 * reader must parse one body to reach the next. Counts not known beforehand are reserved as
 * placeholders and patched after the loop. The function section also rebuilds the record of sent
 * global names, which Debug_GlobalNameUnsent consults and extends until Debug_ForgetSentNames
 * drops it.
 */
#include "engine/debug/debugger/debug_structure.h"

#include <string>
#include <vector>

#include "engine/core/builtins/builtin_variables.h"
#include "engine/core/builtins/builtins.h"
#include "engine/core/object/code.h"
#include "engine/core/object/script.h"
#include "engine/core/object/variables.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/debug/debugger/debug_wire.h"
#include "engine/runner/data/game_data.h"
#include "engine/runner/data/string_table.h"
#include "engine/runner/objects/object.h"
#include "engine/runner/objects/timeline.h"
#include "engine/runner/rooms/room.h"
#include "engine/services/os_queries.h"

namespace {

// One byte per global slot, 1 once its name is sent; absent until the first
// function section.
std::vector<uint8_t> g_SentNames;
// Kept apart from the vector's size, because a record made for a game with no global slots is
// empty too.
bool g_SentNamesMade = false;

// Entries without bytecode (native code) have address 0.
uint64_t BytecodeAddress(const CCode* entry) {
    if (entry == nullptr || entry->code == nullptr) return 0;
    // This is the start of the buffer, not of the entry: code_offset is left out, and the script
    // section adds it itself. The address goes out as 64 bits whatever the pointer size.
    return uint64_t(reinterpret_cast<uintptr_t>(entry->code->code));
}

int32_t CodeIndex(const CCode* entry) {
    return entry != nullptr ? entry->index : -1;
}

const char* CodeName(const CCode* entry) {
    return entry != nullptr ? entry->name.c_str() : nullptr;
}

// The name of instance record `position` of the debug-information file's
// INST table, or null. Every offset is checked against the file.
const char* DebugInstanceName(int32_t position) {
    const GameDataState& g = g_GameData;
    const DataImage& file = g.debug_image;
    if (g.debug_instances == 0 || position < 0 || position >= g.debug_instance_count) return nullptr;
    // The table is an array of 4-byte file offsets: with debug_instances 0x200, position 3 is read
    // at 0x20C. That word leads to the record, whose first word is in turn the file offset of the
    // name.
    const size_t entry = size_t(g.debug_instances) + size_t(position) * 4;
    if (!file.Has(entry, 4)) return nullptr;
    const uint32_t record = file.U32(entry);
    if (record == 0 || !file.Has(record, 4)) return nullptr;
    const uint32_t name = file.U32(record);
    if (name == 0 || name >= file.size) return nullptr;
    const auto* text = reinterpret_cast<const char*>(file.data + name);
    // The text is handed out as a C string, so its terminating zero must lie inside the file. The
    // pointer refers into the debug image itself and lasts no longer than that.
    for (size_t i = name; i < file.size; ++i)
        if (file.data[i] == 0) return text;
    return nullptr;
}

} // namespace

void Debug_WriteCodeSection(DebugWriter* out) {
    // Sent before the walk, so it must equal the length of the entry list or the reader loses its
    // place.
    out->U32(uint32_t(Code_EntryCount()));
    int32_t written = 0;
    for (CCode* entry = Code_FirstEntry(); entry != nullptr; entry = entry->next, ++written) {
        out->U32(uint32_t(entry->index));
        out->String(entry->name);
        // Bytes go out only for an entry that begins its buffer. One starting further in, or one
        // without bytecode, sends length 0 but keeps its index and name.
        if (entry->code != nullptr && entry->code_offset == 0 && entry->code->code != nullptr)
            out->Block(entry->code->code, uint32_t(entry->code->size));
        else
            out->U32(0);
    }
    g_DebugConsole->Output("%d code buffers added (%d)\n", int(written), int(out->Size()));
}

void Debug_WriteObjectSection(DebugWriter* out) {
    const size_t count_at = out->Placeholder();
    uint32_t objects = 0;
    g_ObjectHash.ForEach([&](uint32_t, CObject* object) {
        if (object == nullptr) return;
        ++objects;
        out->U32(uint32_t(object->index));
        out->U32(object->flags & (kObjectSolid | kObjectVisible | kObjectPersistent));
        out->U32(uint32_t(object->sprite_index));
        out->U32(uint32_t(object->mask_index));
        out->U32(uint32_t(object->depth));
        out->U32(uint32_t(object->parent_index));
        out->String(object->name);
        // One pass over the object's events per type groups the handlers by type, 0 to 14; a
        // handler of a higher type is not sent.
        for (int32_t type = 0; type < kDebugEventTypes; ++type) {
            const size_t events_at = out->Placeholder();
            uint32_t events = 0;
            object->events.ForEach([&](int64_t key, EventHandler* handler) {
                if (EventKey_Type(key) != type) return;
                // A null handler still counts as an event: it goes out with its subtype, index -1,
                // address 0 and a null name.
                const CCode* entry = handler != nullptr ? handler->event.code.get() : nullptr;
                out->U32(uint32_t(EventKey_Subtype(key)));
                out->U32(uint32_t(CodeIndex(entry)));
                out->U64(BytecodeAddress(entry));
                out->String(CodeName(entry));
                ++events;
            });
            // An untouched placeholder already stands for zero events.
            if (events != 0) out->Patch(events_at, events);
        }
    });
    out->Patch(count_at, objects);
}

// An empty script slot is sent as a script without code (-1) and no name.
void Debug_WriteScriptSection(DebugWriter* out) {
    const size_t count_at = out->Placeholder();
    // Empty slots are sent too, so a script's place in the section is its script number.
    const int32_t n = Script_Number();
    for (int32_t i = 0; i < n; ++i) {
        const CScript* script = Script_Data(i);
        const CCode* entry = script != nullptr ? script->GetCode() : nullptr;
        const int32_t index = script != nullptr ? script->code_index : -1;
        out->S32(index);
        // The two addresses follow only a non-negative index, so the record's length depends on
        // it. They are the buffer's start and the script's own start: 0x1000 and 0x1040 for a
        // code_offset of 0x40. Both are 0 without bytecode.
        if (index >= 0) {
            const uint64_t address = BytecodeAddress(entry);
            out->U64(address);
            out->U64(address != 0 ? address + uint64_t(entry->code_offset) : 0);
        }
        out->String(script != nullptr ? script->name.c_str() : nullptr);
    }
    out->Patch(count_at, uint32_t(n));
}

void Debug_WriteFunctionSection(DebugWriter* out) {
    const int32_t functions = Code_Function_Count();
    out->U32(uint32_t(functions));
    for (int32_t i = 0; i < functions; ++i) {
        const char* name = nullptr;
        BuiltinFunction function = nullptr;
        int32_t argument_count = 0;
        Code_Function_GetInfo(i, &name, &function, &argument_count);
        out->String(name);
    }
    // In version 2 mode this block is left out whole, without even a zero count, as is the string
    // table at the end of the section.
    if (!g_Version2Mode) {
        // Collected first so that the count leaves out slots without a name.
        std::vector<const char*> names;
        for (int32_t i = 0; i < Variable_BuiltIn_Count(); ++i)
            if (const char* name = Variable_BuiltIn_Name(i)) names.push_back(name);
        out->U32(uint32_t(names.size()));
        for (const char* name : names)
            out->String(name);
    }

    size_t count_at = out->Placeholder();
    uint32_t n = 0;
    const int32_t global_slots = Variable_GlobalNameCount();
    // Starting over drops marks made since the last function section. Slots without a name stay 0,
    // so a name given to one later is still reported as unsent.
    g_SentNames.assign(size_t(global_slots), 0);
    g_SentNamesMade = true;
    for (int32_t slot = 0; slot < global_slots; ++slot) {
        const char* name = Variable_GlobalName(slot);
        if (name == nullptr) continue;
        out->S32(slot);
        out->String(name);
        g_SentNames[size_t(slot)] = 1;
        ++n;
    }
    out->Patch(count_at, n);

    count_at = out->Placeholder();
    n = 0;
    for (int32_t slot = 0; slot < Variable_InstanceNameCount(); ++slot) {
        const char* name = Variable_InstanceName(slot);
        if (name == nullptr) continue;
        // Slot 3 becomes 100003. The ids stay clear of the locals' range only while slots are
        // below 100000.
        out->S32(kDebugInstanceIdBase + slot);
        out->String(name);
        ++n;
    }
    out->Patch(count_at, n);

    const int32_t tables = Variable_CodeLocalsCount();
    out->U32(uint32_t(tables));
    for (int32_t t = 0; t < tables; ++t) {
        const std::vector<std::string>* locals = nullptr;
        const std::string* code_name = Variable_CodeLocalsTable(t, &locals);
        out->String(*code_name);
        out->U32(uint32_t(locals->size()));
        for (size_t j = 0; j < locals->size(); ++j) {
            // Numbering restarts at 200000 for each code entry, so a local's id means something
            // only together with the code name sent above.
            out->S32(kDebugLocalIdBase + int32_t(j));
            out->String((*locals)[j]);
        }
    }

    if (!g_Version2Mode) {
        const DataImage& image = g_GameData.image;
        const StringTable& table = g_StringTable;
        out->U64(image.data != nullptr && table.table_offset != 0
                     ? uint64_t(reinterpret_cast<uintptr_t>(image.data + table.table_offset))
                     : 0);
        out->U32(table.count);
        for (uint32_t i = 0; i < table.count; ++i)
            out->String(StringTable_Get(image, i));
    }
}

// An empty room slot is sent without a name, creation code or instances.
void Debug_WriteCreationCodeSection(DebugWriter* out) {
    const int32_t rooms = Room_Number();
    out->U32(uint32_t(rooms));
    int32_t position = 0; // the running index into the INST table
    for (int32_t r = 0; r < rooms; ++r) {
        const CRoom* room = Room_Data(r);
        out->String(room != nullptr ? room->name.c_str() : nullptr);
        if (room != nullptr && room->creation_code != nullptr) {
            out->U32(uint32_t(room->creation_code->index));
            out->U64(BytecodeAddress(room->creation_code));
        } else {
            // No address follows this marker, unlike the branch above.
            out->U32(0xFFFFFFFFu);
        }
        const size_t count_at = out->Placeholder();
        uint32_t n = 0;
        if (room != nullptr && room->instance_records != nullptr) {
            for (const RoomInstanceRecord* record : room->instance_records->records) {
                // Records skipped here or by the next check do not advance the INST position.
                if (record == nullptr || record->object_index < 0) continue;
                const CCode* entry = Code_GetEntry(record->creation_code);
                if (entry == nullptr || entry->index == -1) continue;
                out->U32(uint32_t(entry->index));
                out->U64(BytecodeAddress(entry));
                // The position carries on across rooms: if the first room sends two instances, the
                // next room's first takes name 2.
                out->String(DebugInstanceName(position++));
                out->U32(uint32_t(record->object_index));
                ++n;
            }
        }
        out->Patch(count_at, n);
    }
}

// An empty timeline slot is sent with its name and no moments.
void Debug_WriteTimelineSection(DebugWriter* out) {
    const int32_t timelines = TimeLine_Number();
    out->U32(uint32_t(timelines));
    for (int32_t t = 0; t < timelines; ++t) {
        const CTimeLine* timeline = TimeLine_Get(t);
        out->String(TimeLine_Exists(t) ? TimeLine_Name(t).c_str() : nullptr);
        // Zero moments for a null timeline also keeps the loop below from dereferencing it.
        const int32_t moments = timeline != nullptr ? timeline->MomentCount() : 0;
        out->U32(uint32_t(moments));
        for (int32_t m = 0; m < moments; ++m) {
            const TimeLineMomentCode* code = timeline->MomentCode(m);
            const CCode* entry =
                code != nullptr && code->event != nullptr ? code->event->code.get() : nullptr;
            out->U32(uint32_t(timeline->MomentTime(m)));
            out->U32(uint32_t(CodeIndex(entry)));
            out->U64(BytecodeAddress(entry));
        }
    }
}

void Debug_WriteGameStructure(DebugWriter* out) {
    out->U32(kDebugTagVersion);
    out->U32(kDebugStructureVersion);
    out->U32(uint32_t(OS_GetType()));
    out->U32(kDebugTagCode);
    Debug_WriteCodeSection(out);
    out->U32(kDebugTagObjects);
    Debug_WriteObjectSection(out);
    out->U32(kDebugTagScripts);
    Debug_WriteScriptSection(out);
    out->U32(kDebugTagFunctions);
    Debug_WriteFunctionSection(out);
    out->U32(kDebugTagCreationCode);
    Debug_WriteCreationCodeSection(out);
    out->U32(kDebugTagTimelines);
    Debug_WriteTimelineSection(out);
}

bool Debug_GlobalNameUnsent(int32_t slot) {
    // These slots return before the record is touched, so asking again gives true again.
    if (slot > 99999 || slot < 0 || !g_SentNamesMade) return true;
    // Slots created after the function section lie past the end. The 64 spare entries save a
    // resize for each new one: slot 500 grows the record to 564.
    if (size_t(slot) >= g_SentNames.size()) g_SentNames.resize(size_t(slot) + 64, 0);
    if (g_SentNames[size_t(slot)] != 0) return false;
    g_SentNames[size_t(slot)] = 1;
    return true;
}

void Debug_ForgetSentNames() {
    g_SentNames.clear();
    g_SentNamesMade = false;
}
