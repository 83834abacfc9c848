/*
 * Carries out what compiled scripts and events ask of their context, turning variable accesses,
 * calls, with loops and event requests into engine calls. A Code object holds self, other and the
 * stack-trace frame, and the TargetRef and WithLoop objects made from it refer back to it, so they
 * must not outlive it. Builtin calls, script calls and builtin-variable accesses store their line
 * in the frame before entering the engine, so an error raised there names the right statement. A
 * with loop rewrites self and other in the Code itself, so whatever the body does through that
 * context acts on the current instance.
 */
#include "game/link/zal.h"

#include "engine/core/builtins/builtins.h"
#include "engine/core/object/instance.h"
#include "engine/core/object/object_base.h"
#include "engine/core/object/script.h"
#include "engine/core/object/variable_access.h"
#include "engine/core/system/qb_error.h"
#include "engine/core/value/value_ops.h"
#include "engine/runner/instances/instance_commands.h"
#include "engine/runner/objects/event_dispatch.h"
#include "game_manifest.h"

namespace zal {

namespace {

// self and other may be the global object in room code: a variable bag
// either way.
QbObjectBase* Bag(CInstance* instance) {
    // reinterpret_cast applies no base-class offset, so the pointer must already be the address of
    // the object base.
    return reinterpret_cast<QbObjectBase*>(instance);
}

RValue* Cell(QbObjectBase* object, int32_t slot) {
    return object->GetSlotPtr(slot);
}

} // namespace

int32_t Target(const Value& target) {
    return Instance_TargetArgument(&target.get(), 0);
}

// ---- Variables -----------------------------------------------------------------

SlotRef& SlotRef::operator=(const Value& v) {
    *m_cell = v.get();
    return *this;
}
SlotRef& SlotRef::operator+=(const Value& v) {
    *m_cell += v.get();
    return *this;
}
SlotRef& SlotRef::operator-=(const Value& v) {
    *m_cell -= v.get();
    return *this;
}
// The number test keeps every other value out of +=, and the report then names the operator the
// game code used. A cell holding 4 becomes 5.
SlotRef& SlotRef::operator++() {
    const Value one(1.0);
    if (get().is_number())
        *m_cell += one.get();
    else
        RValue_ReportOperatorTypeError("++", m_cell, &one.get());
    return *this;
}

Value BuiltinVarRef::get() const {
    Value out;
    Variable_GetValue_Direct(m_object, VariableRow(m_row).id, m_index, out.raw());
    return out;
}

// The compound operators come through here too: with x at 10, x += 5 reads 10 by get() and sets 15
// in one call, never touching storage directly.
BuiltinVarRef& BuiltinVarRef::operator=(const Value& v) {
    Variable_SetValue_Direct(m_object, VariableRow(m_row).id, m_index, &v.get());
    return *this;
}

// Self, other and global are answered from the context, so inside a with they follow the loop.
// Other targets, -3 and -4 among them, go to the engine's lookup.
Value TargetRef::var(int32_t slot) const {
    switch (m_target) {
    case kTargetSelf:
        return m_code.var(slot).get();
    case kTargetOther:
        return SlotRef(Cell(Bag(m_code.other), slot)).get();
    case kTargetGlobal:
        return m_code.global(slot).get();
    default: {
        Value out;
        if (!Variable_GetInstanceSlot(m_target, slot, ARRAY_INDEX_NONE, out.raw())) return Value(0.0);
        return out;
    }
    }
}

void TargetRef::set_var(int32_t slot, const Value& v) const {
    switch (m_target) {
    case kTargetSelf:
        m_code.var(slot) = v;
        return;
    case kTargetOther:
        SlotRef(Cell(Bag(m_code.other), slot)) = v;
        return;
    case kTargetGlobal:
        m_code.global(slot) = v;
        return;
    default:
        Variable_SetInstanceSlot(m_target, slot, ARRAY_INDEX_NONE, &v.get());
    }
}

// Special targets are not split off as in var(): self and other are passed along so the engine can
// resolve them. The line is stored first because an unmatched target is an error.
Value TargetRef::bvar(At row, int32_t index) const {
    m_code.line(row.line);
    Value out;
    Variable_GetFromTarget(m_code.self, m_code.other, m_target, VariableRow(row.row).id, index, out.raw());
    return out;
}

void TargetRef::set_bvar(At row, const Value& v, int32_t index) const {
    m_code.line(row.line);
    Variable_SetOnTarget(m_code.self, m_code.other, m_target, VariableRow(row.row).id, index, &v.get());
}

// ---- with ------------------------------------------------------------------------

WithLoop::~WithLoop() {
    // The range lives until the for statement is left, so a break or return in the body also
    // restores self and other here. A loop that never began has nothing to restore.
    if (m_begun) With_End(&m_it, &m_code.self, &m_code.other);
}

// m_begun is set even when no instance is gathered: the body is then skipped, but With_End still
// has to close what With_Begin opened. Call it once per loop, since a second call would overwrite
// m_it.
WithLoop::Iterator WithLoop::begin() {
    m_begun = true;
    const bool none = With_Begin(&m_it, &m_code.self, &m_code.other, m_target) <= 0;
    return Iterator(this, none);
}

CInstance* WithLoop::Iterator::operator*() const {
    return m_loop->m_code.self;
}

// With_Next puts the next instance in the context's self, which is where operator* reads it. other
// is not passed because it stays the same for the whole loop.
WithLoop::Iterator& WithLoop::Iterator::operator++() {
    m_done = !With_Next(&m_loop->m_it, &m_loop->m_code.self);
    return *this;
}

// ---- Code --------------------------------------------------------------------------

Code::Code(const char* name, CInstance* self_, CInstance* other_)
    : self(self_), other(other_), m_frame{}, m_scope(m_frame, name) {}

// Members are destroyed in reverse order, so m_scope goes while m_frame still exists. Keep m_frame
// declared before m_scope.
Code::~Code() = default;

Value Code::CallBuiltin(At builtin, int32_t argc, RValue** args) {
    line(builtin.line);
    Value result;
    QbCallBuiltin(self, other, result.raw(), argc, BuiltinRow(builtin.row).id, args);
    return result;
}

int32_t Code::BuiltinArrayRow() {
    return game_manifest::kBuiltin_NewZALArray;
}

// The function's returned pointer is dropped: a ZAL_SCRIPT row returns the result pointer it was
// given, which is the local one here.
Value Code::CallScript(ScriptAt fn, int32_t argc, RValue** args) {
    line(fn.line);
    Value result;
    fn.function(self, other, result.raw(), argc, args);
    return result;
}

Value Code::script_index_with(const IndexAt& index, int32_t argc, RValue** args) {
    line(index.line);
    const int32_t n = index.index.i32();
    Value result(0.0);
    // The engine's call by index trusts the index; a number that names no
    // script stops the game here with a message instead.
    if (!Script_Exists(n)) {
        QbError("Script index %d does not name a script", n);
        return result;
    }
    Script_CallById(self, other, result.raw(), argc, n, args);
    return result;
}

SlotRef Code::var(int32_t slot) {
    return SlotRef(Cell(Bag(self), slot));
}

SlotRef Code::global(int32_t slot) {
    return SlotRef(Cell(g_GlobalObject, slot));
}

// The line is stored when the reference is made, not at the later read or write.
BuiltinVarRef Code::bvar(At row, int32_t index) {
    line(row.line);
    return BuiltinVarRef(Bag(self), row.row, index);
}

void Code::event_inherited() {
    Event_Inherited(self, other);
}

void Code::event_user(const Value& n) {
    Event_User(self, other, n.i32());
}

void Code::event_perform(const Value& type, const Value& subtype) {
    Event_Perform(self, other, type.i32(), subtype.i32());
}

// ---- Script --------------------------------------------------------------------------

Script::Script(const char* name, CInstance* self_, CInstance* other_, RValue* result, int32_t argc,
               RValue** args)
    : Code(name, self_, other_), m_result(result), m_argc(argc), m_args(args) {
    // This runs before the body reads an argument, so result must not point at one of the
    // arguments. CallScript meets this with a fresh local.
    RValue_SetReal(m_result, 0.0);
}

// Valid k runs from 0 to m_argc - 1: with two arguments, k = 2 reports the error and gives a
// default Value.
Value Script::arg(int32_t k, std::source_location where) {
    line(where.line());
    if (k < 0 || k >= m_argc) {
        QbError("referencing argument index out of range %d", k);
        return Value();
    }
    return Value(*m_args[k]);
}

void Script::ret(const Value& v) {
    *m_result = v.get();
}

} // namespace zal
