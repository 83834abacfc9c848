/*
 * Builds the replies that show the debugger the game's state: globals, instances, arrays and the
 * full picture of a paused game. The Debug_Cmd functions read the request and the Pack helpers
 * append to the reply in a fixed order. Sections carry no tags, so one that was not asked for
 * still writes a filler word to keep the reader in step. Where the length of a list is not known
 * beforehand, a count word is reserved with Placeholder and filled by Patch after the items.
 * g_GCEnabled and g_Version2Mode change what is written, and the reader has to assume the same
 * settings.
 */
#include "engine/debug/debugger/debug_state.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>

#include "engine/core/builtins/builtin_variables.h"
#include "engine/core/object/instance.h"
#include "engine/core/object/object_base.h"
#include "engine/core/object/script.h"
#include "engine/core/object/variables.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/core/value/ref_array.h"
#include "engine/core/value/rvalue.h"
#include "engine/core/value/value_convert.h"
#include "engine/core/vm/vm_frame.h"
#include "engine/debug/debugger/debug_ds.h"
#include "engine/debug/debugger/debug_events.h"
#include "engine/debug/debugger/debug_server.h"
#include "engine/debug/debugger/debug_structure.h"
#include "engine/debug/debugger/debug_wire.h"
#include "engine/debug/debugger/debugger_install.h"
#include "engine/gfx/base/draw_state.h"
#include "engine/gfx/device/gpu_state.h"
#include "engine/gfx/surfaces/surfaces.h"
#include "engine/gfx/textures/texture_table.h"
#include "engine/gfx/view/matrices.h"
#include "engine/runner/base/frame_state.h"
#include "engine/runner/rooms/room.h"

namespace {

// A global under its number: a global variable slot, or 100000 + the global
// object's own slot for a property that is no game global (named then from
// the instance-name table, and always sent).
void PackGlobal(DebugWriter* out, int32_t slot, const RValue& value) {
    out->S32(slot);
    if (g_Version2Mode) {
        if (Debug_GlobalNameUnsent(slot)) {
            // Numbers below kVariableIdBase are looked up among the game's globals, the rest among
            // the instance-variable names.
            const char* name = slot < kVariableIdBase ? Variable_GlobalName(slot)
                                                      : Variable_NameFromId(nullptr, kTargetSelf, slot);
            out->String(name);
            g_DebugConsole->Output("Sending global name: varind:%d name:%s\n", int(slot),
                                   name != nullptr ? name : "<null>");
        } else {
            // The zero takes the place of a name that has been sent before.
            out->U32(0);
        }
    }
    Debug_PackValue(out, value);
}

// The set variables of the global object. While the collector is off: those
// of its slot array, then those of its slot map in the map's order. While it
// is on the map holds the game's globals under their names' slots beside the
// script runtime's properties: the globals go first by global slot, then
// every other set property in the map's order.
void PackGlobals(DebugWriter* out) {
    QbObjectBase* global = g_GlobalObject;
    // With neither a slot array nor a slot map there is nothing to list, and the section is a zero
    // count.
    if (global == nullptr || (global->slots == nullptr && global->slot_map == nullptr)) return out->U32(0);
    const size_t count_at = out->Placeholder();
    uint32_t n = 0;
    // Shared by all the walks below. The count rises only for a value actually written, so the
    // patched number matches the entries.
    auto pack = [&](int32_t slot, const RValue* cell) {
        if (cell == nullptr || cell->Kind() == VALUE_UNSET) return;
        PackGlobal(out, slot, *cell);
        ++n;
    };
    if (!g_GCEnabled) {
        for (int32_t slot = 0; global->slots != nullptr && slot < global->slot_count; ++slot)
            pack(slot, &global->slots[slot]);
        // These slots go out unchanged; only the walk with the collector on adds kVariableIdBase.
        if (global->slot_map != nullptr) global->slot_map->ForEach(pack);
        out->Patch(count_at, n);
        return;
    }
    std::unordered_set<int32_t> held;
    // The larger count is taken so that a slot known to just one of the two tables is still looked
    // at.
    const int32_t globals = std::max(g_VariableGlobalCount, Variable_GlobalNameCount());
    for (int32_t slot = 0; slot < globals; ++slot) {
        const int32_t own = Variable_GlobalObjectSlot(slot);
        // A negative result means the global has no slot in the global object.
        if (own < 0 || global->slot_map == nullptr) continue;
        // Keeps the second walk from sending a game global again: global 3 stored under slot 57
        // goes out as 3, and without this entry it would also go out as 100057.
        held.insert(own);
        pack(slot, global->slot_map->FindCell(own));
    }
    if (global->slot_map != nullptr)
        global->slot_map->ForEach([&](int32_t slot, RValue* cell) {
            // The base keeps these numbers apart from those of game globals: slot 12 becomes
            // 100012.
            if (held.count(slot) == 0) pack(kVariableIdBase + slot, cell);
        });
    out->Patch(count_at, n);
}

void PackInstanceList(DebugWriter* out) {
    if (g_RunRoom == nullptr) return out->U32(0);
    const size_t count_at = out->Placeholder();
    uint32_t n = 0;
    // Takes the active list as it stands, with no IsEligible test such as the instance picker
    // makes.
    for (CInstance* i = g_RunRoom->active.head; i != nullptr; i = i->next) {
        out->U32(uint32_t(i->id));
        out->U32(uint32_t(i->object_index));
        ++n;
    }
    out->Patch(count_at, n);
}

// Every array reachable from the variables of live objects (nested arrays
// included), so that a reference from the debugger is used only while it
// still names a live array.
class ArrayIndex {
  public:
    // Scans both stores of each object in the table, whose free entries are null. The result is a
    // snapshot and holds only until an array is freed, so build it anew for each request.
    ArrayIndex() {
        for (int32_t i = 0; i < g_ObjectTable.capacity; ++i) {
            QbObjectBase* object = g_ObjectTable.entries[i];
            if (object == nullptr) continue;
            for (int32_t s = 0; object->slots != nullptr && s < object->slot_count; ++s)
                Visit(object->slots[s]);
            if (object->slot_map != nullptr)
                object->slot_map->ForEach([&](int32_t, RValue* cell) {
                    if (cell != nullptr) Visit(*cell);
                });
        }
    }
    // The number from the debugger is only compared with known addresses; it comes back as a
    // usable pointer if the scan met that array, else as null.
    RefArray* Find(uint64_t reference) const {
        auto* array = reinterpret_cast<RefArray*>(uintptr_t(reference));
        return m_arrays.count(array) != 0 ? array : nullptr;
    }

  private:
    void Visit(const RValue& value) {
        if (value.Kind() != VALUE_ARRAY || value.arr == nullptr) return;
        // An array already in the set is not entered again. This ends the recursion for an array
        // that contains itself and saves work for shared ones.
        if (!m_arrays.insert(value.arr).second) return;
        for (int32_t r = 0; r < value.arr->m_RowCount; ++r) {
            const RefArrayRow& row = value.arr->m_Rows[r];
            for (int32_t c = 0; c < row.m_Length; ++c)
                Visit(row.m_Items[c]);
        }
    }
    std::unordered_set<const RefArray*> m_arrays;
};

// Writes total rows, first row, row count and then the rows. A negative first asks for the whole
// array, which is sent only if it fits one page; otherwise the total comes with no rows, and the
// debugger can ask page by page. If a page were 100 rows, an array of 250 would give 50 rows from
// 200, none from 300 and none for -1.
void PackArrayPage(DebugWriter* out, const RefArray* array, int32_t first) {
    // A null array counts as 0 rows, which makes k 0 below, so the loop does not touch the
    // pointer.
    const int32_t rows = array != nullptr ? std::max(array->m_RowCount, 0) : 0;
    int32_t k = 0;
    if (first >= 0) {
        k = std::clamp(rows - first, 0, kDebugArrayPageRows);
    } else {
        first = 0;
        k = rows <= kDebugArrayPageRows ? rows : 0;
    }
    out->U32(uint32_t(rows));
    out->U32(uint32_t(first));
    out->U32(uint32_t(k));
    for (int32_t r = first; r < first + k; ++r) {
        const RefArrayRow& row = array->m_Rows[r];
        out->U32(uint32_t(row.m_Length));
        for (int32_t c = 0; c < row.m_Length; ++c)
            Debug_PackValue(out, row.m_Items[c]);
    }
}

// How a builtin's number is written to the reply; PackField does the conversion.
enum class FieldForm { U32, F32, S32, FLAG };

// One builtin variable of the instance record: where to read it, how to write it and when it
// applies.
struct InstanceField {
    const char* name;
    // Element of an array variable; a negative value means the variable is read without an index.
    int32_t index;
    FieldForm form;
    // Written as 0 for an instance without a physics object, so the record keeps its length.
    bool physics;
    // Left out altogether, with no filler, unless the data is version 2.
    bool version2;
};

// The order of the included list is the order on the wire. A record carries no field names, so
// adding or moving an entry shifts what the debugger reads after it.
constexpr InstanceField kInstanceFields[] = {
#define DEBUG_FIELD(name, index, form) {name, index, FieldForm::form, false, false},
#define DEBUG_PHYSICS_FIELD(name, index, form) {name, index, FieldForm::form, true, false},
#define DEBUG_LAYER_FIELD(name, index, form) {name, index, FieldForm::form, false, true},
#include "engine/debug/debugger/debug_instance_fields.inc"
#undef DEBUG_FIELD
#undef DEBUG_PHYSICS_FIELD
#undef DEBUG_LAYER_FIELD
};

// A builtin variable of the instance as a number; 0 when it gives no number.
double ReadBuiltin(CInstance* instance, const InstanceField& field) {
    const BuiltinVariableEntry* entry = Variable_BuiltIn_Entry(Variable_BuiltIn_Find(field.name));
    // An unknown variable, or one without a getter, reads as 0, so its field is still written.
    if (entry == nullptr || entry->getter == nullptr) return 0;
    RValue value;
    value.kind = VALUE_UNSET;
    if (!entry->getter(instance, field.index < 0 ? ARRAY_INDEX_NONE : field.index, &value)) return 0;
    double number = 0;
    // Only numeric kinds are converted; a string or an array leaves the result at 0.
    switch (value.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
    case VALUE_INT32:
    case VALUE_INT64:
        number = RValue_GetReal(&value);
        break;
    default:
        break;
    }
    // Reached for the non-numeric kinds too, since the getter may have returned a value that owns
    // memory.
    RValue_Free(&value);
    return number;
}

void PackField(DebugWriter* out, FieldForm form, double value) {
    switch (form) {
    case FieldForm::U32:
        // Goes through a signed integer because converting a negative double straight to unsigned
        // is undefined: -1.0 becomes -1 and then 0xFFFFFFFF.
        return out->U32(uint32_t(int64_t(value)));
    case FieldForm::S32:
        return out->S32(int32_t(int64_t(value)));
    case FieldForm::FLAG:
        // Compared with zero and not truncated, so 0.5 gives 1.
        return out->U32(value != 0 ? 1 : 0);
    case FieldForm::F32:
        return out->F32(float(value));
    }
}

// The set variables of the instance, each id the slot plus 100000.
void PackInstanceVariables(DebugWriter* out, CInstance* instance) {
    const size_t count_at = out->Placeholder();
    uint32_t n = 0;
    auto pack = [&](int32_t slot, const RValue& value) {
        if (value.Kind() == VALUE_UNSET) return;
        out->S32(slot + kVariableIdBase);
        Debug_PackValue(out, value);
        ++n;
    };
    // An instance may keep variables in its slot array, its slot map or both; one count covers the
    // two walks.
    for (int32_t slot = 0; instance->slots != nullptr && slot < instance->slot_count; ++slot)
        pack(slot, instance->slots[slot]);
    if (instance->slot_map != nullptr)
        instance->slot_map->ForEach([&](int32_t slot, RValue* cell) {
            if (cell != nullptr) pack(slot, *cell);
        });
    out->Patch(count_at, n);
}

// Writes the builtin fields in table order, then the instance's own variables. The same record
// serves Debug_CmdInstanceBuiltins and the self section of the paused state.
void PackInstanceRecord(DebugWriter* out, CInstance* instance) {
    for (const InstanceField& field : kInstanceFields) {
        if (field.version2 && !g_Version2Mode) continue;
        const double value =
            field.physics && instance->physics_object == nullptr ? 0 : ReadBuiltin(instance, field);
        PackField(out, field.form, value);
    }
    PackInstanceVariables(out, instance);
}

// ---- The paused state ---------------------------------------------------------

// Call records sent per interpreter run at most.
constexpr int32_t kDebugCallRecordsPerRun = 100;
// Render states 1 to 35, the drawing colour, its alpha and the 3D flag.
constexpr uint32_t kDebugRenderStateWords = 38;

uint64_t CodeBase(const VMBuffer* code) {
    return code != nullptr ? uint64_t(reinterpret_cast<uintptr_t>(code->code)) : 0;
}

// Gives 0 for null and for an object that is not an instance.
uint32_t InstanceIdOf(QbObjectBase* object) {
    const CInstance* instance = Instance_From(object);
    return instance != nullptr ? uint32_t(instance->id) : 0;
}

// Every used slot of the object's slot map in the map's order, unset ones
// included.
void PackVariables(DebugWriter* out, QbObjectBase* object) {
    if (object == nullptr || object->slot_map == nullptr) return out->U32(0);
    const size_t count_at = out->Placeholder();
    uint32_t n = 0;
    object->slot_map->ForEach([&](int32_t slot, RValue* cell) {
        if (cell == nullptr) return;
        // The slot goes out without kVariableIdBase, unlike in PackInstanceVariables, and the slot
        // array is not looked at.
        out->S32(slot);
        Debug_PackValue(out, *cell);
        ++n;
    });
    out->Patch(count_at, n);
}

void PackArguments(DebugWriter* out, const RValue* arguments, int32_t count) {
    // A missing list or a negative count is sent as an empty list.
    if (arguments == nullptr || count < 0) count = 0;
    out->U32(uint32_t(count));
    for (int32_t i = 0; i < count; ++i)
        Debug_PackValue(out, arguments[i]);
}

// One level of the call stack.
struct CallLevel {
    const VMBuffer* code;
    int64_t position;
    QbObjectBase* self;
    QbObjectBase* other;
    const RValue* arguments;
    int32_t argument_count;
    QbObjectBase* locals;
};

// Writes one caller as code base, position, self, other, arguments and locals; PackCallStack uses
// it for whole runs and for call records alike.
void PackCallLevel(DebugWriter* out, const CallLevel& level) {
    out->U64(CodeBase(level.code));
    out->U32(uint32_t(level.position));
    out->U32(InstanceIdOf(level.self));
    out->U32(InstanceIdOf(level.other));
    PackArguments(out, level.arguments, level.argument_count);
    PackVariables(out, level.locals);
}

// The arguments of the paused code, then the callers nearest first: the
// innermost run's call records, then for each outer run its own level and
// its call records.
void PackCallStack(DebugWriter* out, VMFrame* innermost) {
    PackArguments(out, g_ScriptArguments, g_ScriptArgumentCount);
    const size_t count_at = out->Placeholder();
    uint32_t n = 0;
    // Trails f by one run, because the arguments of an outer run are kept in the frame of the run
    // it started. It is null on the first turn, so the innermost run adds no level of its own;
    // PackPausedState has already sent its position.
    const VMFrame* inner = nullptr;
    for (VMFrame* f = innermost; f != nullptr; inner = f, f = f->outer) {
        if (inner != nullptr) {
            PackCallLevel(out, {f->code_buffer, f->pc, f->self, f->other, inner->outer_arguments,
                                inner->outer_argument_count, f->locals});
            ++n;
        }
        int32_t k = 0;
        // Follows the records from the latest call outwards. The limit starts afresh for each run:
        // a recursion 5000 calls deep in one run yields 100 levels, and the outer runs still
        // follow.
        for (const VMCallRecord* r = f->call_record;
             r != nullptr && r->code != nullptr && k < kDebugCallRecordsPerRun; ++k) {
            // A record stores its arguments as an offset, which FromEnd turns into an address
            // within this frame's stack.
            const auto* arguments = reinterpret_cast<const RValue*>(f->FromEnd(r->caller_arguments));
            PackCallLevel(out, {r->code, r->return_pc, r->self, r->other, arguments,
                                int32_t(r->argument_count), r->locals});
            ++n;
            // The caller link is an offset as well, and a negative one ends the chain.
            r = r->caller_record < 0 ? nullptr
                                     : reinterpret_cast<const VMCallRecord*>(f->FromEnd(r->caller_record));
        }
    }
    out->Patch(count_at, n);
}

void PackRenderState(DebugWriter* out) {
    // The word count is 35 states plus colour, alpha and 3D flag, 38 in all; change it together
    // with the writes below.
    out->U32(kDebugRenderStateWords);
    for (int32_t state = 1; state <= 35; ++state)
        out->U32(GPUState_GetRenderState(state));
    out->U32(GR_Draw_GetColour());
    out->U32(g_DrawState.alpha);
    out->U32(GR_Get3DMode() ? 1 : 0);
}

void PackSurfaces(DebugWriter* out) {
    const int32_t textures = GR_Texture_Count();
    out->S32(textures);
    // Without textures the section is just this count: neither the application surface nor the id
    // list follows.
    if (textures <= 0) return;
    out->S32(GR_Surface_GetApplicationSurface());
    const std::vector<int32_t> ids = GR_Surface_Ids();
    out->U32(uint32_t(ids.size()));
    for (int32_t id : ids)
        out->U32(uint32_t(id));
}

// Self and other: object values while the collector is on, else instance ids.
void PackSelfAndOther(DebugWriter* out, QbObjectBase* self, QbObjectBase* other) {
    for (QbObjectBase* object : {self, other}) {
        if (!g_GCEnabled) {
            out->U32(InstanceIdOf(object));
            continue;
        }
        // A temporary that only borrows the object for packing, so it is not freed. A null object
        // is still sent as an object value.
        RValue value;
        value.v64 = 0;
        value.flags = 0;
        value.kind = VALUE_OBJECT;
        value.obj = object;
        Debug_PackValue(out, value);
    }
}

// The order of the writes is the reply's format. The flags choose among the optional sections,
// while memory use, output, data-structure counts and the pending error are sent whatever they
// say.
void PackPausedState(DebugWriter* out, int32_t flags) {
    // Tells the debugger that the paused layout follows; Debug_CmdState writes 0 here for a
    // running game.
    out->U32(1);
    out->U32(Debug_MemoryInUse());
    out->U64(0);
    if (VMFrame* f = g_VMCurrentFrame) {
        out->U64(CodeBase(f->code_buffer));
        out->U32(uint32_t(f->pc));
        PackSelfAndOther(out, f->self, f->other);
        if ((flags & kDebugSectionLocals) != 0)
            PackVariables(out, f->locals);
        else
            out->U32(0);
        // Self can be an object that is not an instance; it then has no instance record, and the
        // section is 0 even when asked for.
        CInstance* self = f->self != nullptr && f->self->object_kind == kObjectKindInstance
                              ? Instance_From(f->self)
                              : nullptr;
        if ((flags & kDebugSectionSelf) != 0 && self != nullptr) {
            out->U32(1);
            PackInstanceRecord(out, self);
        } else {
            out->U32(0);
        }
        // A call stack left out is marked by all ones, since 0 would read as a valid count of the
        // paused code's arguments.
        if ((flags & kDebugSectionCallStack) != 0)
            PackCallStack(out, f);
        else
            out->U32(0xFFFFFFFFu);
    } else {
        // All ones stand where the code base would be, because 0 already means a frame without a
        // code buffer. The frame's other fields are skipped and the globals come next.
        out->U64(~uint64_t(0));
    }
    if ((flags & kDebugSectionGlobals) != 0)
        PackGlobals(out);
    else
        out->U32(0);
    Debug_WriteOutput(out);
    Debug_PackDSCounts(out);
    if ((flags & kDebugSectionInstances) != 0)
        PackInstanceList(out);
    else
        out->U32(0);
    if ((flags & kDebugSectionRenderState) != 0)
        PackRenderState(out);
    else
        out->U32(0);
    if ((flags & kDebugSectionSurfaces) != 0)
        PackSurfaces(out);
    else
        out->U32(0);
    out->String(Debug_TakePendingError().c_str());
}

} // namespace

// Counts the whole table, including the fields that older data leaves out of its records.
int32_t Debug_InstanceFieldCount() {
    return int32_t(std::size(kInstanceFields));
}

bool Debug_CmdInstanceBuiltins(DebugReader* request, DebugWriter* reply) {
    const uint32_t n = request->U32();
    if (request->Failed()) return false;
    // Written before the ids are read, so a request that ends early returns false with a partial
    // answer in the buffer.
    reply->U32(n);
    for (uint32_t i = 0; i < n; ++i) {
        const int32_t id = request->S32();
        if (request->Failed()) return false;
        reply->U32(uint32_t(id));
        // A negative id is not looked up and is answered like an unknown one: the id, then 0.
        CInstance* instance = id >= 0 ? Instance_FindById(id) : nullptr;
        if (instance == nullptr) {
            reply->U32(0);
            continue;
        }
        reply->U32(1);
        PackInstanceRecord(reply, instance);
    }
    return true;
}

bool Debug_CmdState(DebugReader* request, DebugWriter* reply) {
    const int32_t flags = request->S32();
    if (request->Failed()) return false;
    if (g_Paused) {
        PackPausedState(reply, flags);
        return true;
    }
    // A running game sends only globals, data-structure counts and the instance list; the other
    // flags have no effect.
    reply->U32(0);
    if ((flags & kDebugSectionGlobals) != 0)
        PackGlobals(reply);
    else
        reply->U32(0);
    Debug_PackDSCounts(reply);
    if ((flags & kDebugSectionInstances) != 0)
        PackInstanceList(reply);
    else
        reply->U32(0);
    return true;
}

bool Debug_CmdArrays(DebugReader* request, DebugWriter* reply) {
    const uint32_t n = request->U32();
    if (request->Failed()) return false;
    reply->U32(n);
    // One scan of the object table serves every reference in the request.
    const ArrayIndex live;
    for (uint32_t i = 0; i < n; ++i) {
        const uint64_t reference = request->U64();
        const int32_t first = request->S32();
        if (request->Failed()) return false;
        // Echoed even when the reference names no live array, so the debugger can match the
        // answer; the page that follows then has 0 rows.
        reply->U64(reference);
        PackArrayPage(reply, live.Find(reference), first);
    }
    return true;
}
