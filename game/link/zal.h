// The layer in which the game's compiled code is written: every script and
// event body is a zal::Script or zal::Event context, and reaches the engine
// only the way compiled code does.
//
// A function's shape and frame come from the macros at the end: ZAL_SCRIPT
// defines a script row (self, other, result, argument count, arguments),
// ZAL_EVENT an event or room-code row (self, other). On entry the context
// pushes a StackTraceFrame named after the code row onto g_StackTraceHead
// and, for a script, makes the result the number 0; on every exit it puts
// the head back. Builtin calls, argument reads and variable accesses record
// the C++ line they are made on in the frame, so an error report's "called
// from" lines point at the statement that failed.
//
// What a body uses:
// - builtins by their row in the link's builtin table:
//   `s.call(kBuiltin_ds_list_create)`, the row's id read at the call;
// - scripts directly (`s.script(zal_Script_string_extract, a, b, c)`) or by
//   index (`s.script_index(n, args...)`);
// - the game's own variables by slot: `s.var(kVar_hp)` on self,
//   `s.global(kVar_block_grid)`, `s.on(target).var(kVar_hp)`;
// - builtin variables by their row: `s.bvar(kBuiltinVar_x)`,
//   `s.bvar(kBuiltinVar_view_camera, 0)`, `s.on(target).bvar(...)`;
// - `with`: `for (CInstance* i : s.with(target)) { ... }` (self and other
//   follow the loop; `break` leaves the with);
// - `event_inherited`, `event_user`, `event_perform`, array literals
//   (`s.array(a, b)`).
// Direct forms of frequent builtins are in zal_direct.h.
#pragma once

#include <array>
#include <cstdint>
#include <iterator>
#include <source_location>
#include <utility>

#include "engine/core/object/runtime_services.h"
#include "engine/core/object/with_iterator.h"
#include "engine/core/system/stack_trace.h"
#include "engine/core/value/ref_array.h"
#include "game/link/zal_value.h"

class CInstance;
struct QbObjectBase;

namespace zal {

// Rows of the link record's tables (link_record.cpp); the engine writes
// their id words when it loads the game.
CompiledFuncRef& BuiltinRow(int32_t row);
CompiledVarRef& VariableRow(int32_t row);

// The target a value names: an instance (what the instance-creation
// builtins answer while the collector is on) stands for its id; any other
// value is read as a whole number (-1 self, -2 other, -3 all, -4 noone,
// -5 global, an object index or an instance id). Every place the game turns
// a value into a target goes through this.
int32_t Target(const Value& target);

// A row of a link table named in code, with the line it is named on (0:
// the frame keeps its line).
struct At {
    int32_t row;
    uint32_t line;
    At(int32_t r, std::source_location where = std::source_location::current())
        : row(r), line(where.line()) {}
    At(int32_t r, uint32_t l) : row(r), line(l) {}
};

// A script function named in code, with the line of the call.
struct ScriptAt {
    CompiledScriptFn function;
    uint32_t line;
    ScriptAt(CompiledScriptFn fn, std::source_location where = std::source_location::current())
        : function(fn), line(where.line()) {}
};

// A script index named in code, with the line of the call.
struct IndexAt {
    Value index;
    uint32_t line;
    template <typename T>
    IndexAt(T&& v, std::source_location where = std::source_location::current())
        : index(std::forward<T>(v)), line(where.line()) {}
};

class Code;

// The argument values of a call, and the pointers through which the callee
// reads them; they live until the call's full expression ends.
template <size_t N> class Arguments {
  public:
    template <typename... A> explicit Arguments(A&&... args) : m_values{Value(std::forward<A>(args))...} {
        for (size_t i = 0; i < N; ++i)
            m_pointers[i] = m_values[i].raw();
    }
    int32_t count() const { return static_cast<int32_t>(N); }
    RValue** data() { return m_pointers.data(); }

  private:
    std::array<Value, N> m_values;
    std::array<RValue*, N> m_pointers{};
};

// One of the game's own variables of one object (a slot of its variable
// array, made on first use).
class SlotRef {
  public:
    explicit SlotRef(RValue* cell) : m_cell(cell) {}
    Value get() const { return Value(*m_cell); }
    operator Value() const { return get(); }
    SlotRef& operator=(const Value& v);
    SlotRef& operator=(const SlotRef& other) { return *this = other.get(); }
    SlotRef& operator+=(const Value& v);
    SlotRef& operator-=(const Value& v);
    // Adds 1 to a number; any other value is the operator error for "++".
    SlotRef& operator++();

  private:
    RValue* m_cell;
};

// A builtin variable of one object, through the id of its variable row.
class BuiltinVarRef {
  public:
    BuiltinVarRef(QbObjectBase* object, int32_t row, int32_t index)
        : m_object(object), m_row(row), m_index(index) {}
    Value get() const;
    operator Value() const { return get(); }
    BuiltinVarRef& operator=(const Value& v);
    BuiltinVarRef& operator=(const BuiltinVarRef& other) { return *this = other.get(); }
    BuiltinVarRef& operator+=(const Value& v) { return *this = get() + v; }
    BuiltinVarRef& operator-=(const Value& v) { return *this = get() - v; }

  private:
    QbObjectBase* m_object;
    int32_t m_row;
    int32_t m_index;
};

// The variables of a target that is an instance id or an object index (the
// first active instance is read, every matching instance written), or all
// (-3).
class TargetRef {
  public:
    TargetRef(Code& code, int32_t target) : m_code(code), m_target(target) {}
    // A game variable: an unmatched read is the number 0.
    Value var(int32_t slot) const;
    void set_var(int32_t slot, const Value& v) const;
    // A builtin variable: an unmatched target is the runtime's fatal error.
    Value bvar(At row, int32_t index = ARRAY_INDEX_NONE) const;
    void set_bvar(At row, const Value& v, int32_t index = ARRAY_INDEX_NONE) const;

  private:
    Code& m_code;
    int32_t m_target;
};

// `with (target)` as a range: self becomes each gathered instance in turn,
// other the self around the loop; both are restored when the range ends.
class WithLoop {
  public:
    WithLoop(Code& code, int32_t target) : m_code(code), m_target(target) {}
    ~WithLoop();
    WithLoop(const WithLoop&) = delete;
    WithLoop& operator=(const WithLoop&) = delete;

    class Iterator {
      public:
        explicit Iterator(WithLoop* loop, bool done) : m_loop(loop), m_done(done) {}
        CInstance* operator*() const;
        Iterator& operator++();
        bool operator==(std::default_sentinel_t) const { return m_done; }

      private:
        WithLoop* m_loop;
        bool m_done;
    };
    Iterator begin();
    std::default_sentinel_t end() const { return {}; }

  private:
    Code& m_code;
    int32_t m_target;
    WithIterator m_it;
    bool m_begun = false;
};

// What every compiled function has: self, other and its stack-trace frame.
class Code {
  public:
    Code(const char* name, CInstance* self, CInstance* other);
    ~Code();
    Code(const Code&) = delete;
    Code& operator=(const Code&) = delete;

    CInstance* self;
    CInstance* other;

    // The frame's line; 0 leaves it as it is.
    void line(uint32_t n) {
        if (n != 0) m_frame.line = static_cast<int32_t>(n);
    }

    // ---- Calls ----
    // Builtin of a row of the builtin table; the arguments are passed in
    // order and borrowed by the builtin.
    template <typename... A> Value call(At builtin, A&&... args) {
        Arguments<sizeof...(A)> pack(std::forward<A>(args)...);
        return CallBuiltin(builtin, pack.count(), pack.data());
    }
    Value CallBuiltin(At builtin, int32_t argc, RValue** args);
    // An array literal: a new array whose element i is argument i.
    template <typename... A> Value array(A&&... elements) {
        return call(At(BuiltinArrayRow(), 0u), std::forward<A>(elements)...);
    }
    // A script called directly with this self and other.
    template <typename... A> Value script(ScriptAt fn, A&&... args) {
        Arguments<sizeof...(A)> pack(std::forward<A>(args)...);
        return CallScript(fn, pack.count(), pack.data());
    }
    Value CallScript(ScriptAt fn, int32_t argc, RValue** args);
    // A script by its index (the index truncated toward zero). An index that
    // names no script is the runtime's fatal error, not a read outside the
    // script table; a script without code gives 0.
    template <typename... A> Value script_index(IndexAt index, A&&... args) {
        Arguments<sizeof...(A)> pack(std::forward<A>(args)...);
        return script_index_with(index, pack.count(), pack.data());
    }
    // The same with arguments already in an array of pointers.
    Value script_index_with(const IndexAt& index, int32_t argc, RValue** args);

    // ---- Variables ----
    SlotRef var(int32_t slot);
    SlotRef global(int32_t slot);
    BuiltinVarRef bvar(At row, int32_t index = ARRAY_INDEX_NONE);
    // -1 self, -2 other, -5 global, an instance, an object index, -3 all.
    TargetRef on(const Value& target) { return TargetRef(*this, Target(target)); }

    // ---- with and events ----
    WithLoop with(const Value& target) { return WithLoop(*this, Target(target)); }
    void event_inherited();
    void event_user(const Value& n);
    void event_perform(const Value& type, const Value& subtype);

  private:
    static int32_t BuiltinArrayRow();

    StackTraceFrame m_frame;
    StackTraceScope m_scope;
};

// A script body's context: the arguments and the result.
class Script : public Code {
  public:
    Script(const char* name, CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** args);

    // argument_count
    int32_t argc() const { return m_argc; }
    // argument[k]; k not below the count is the runtime's fatal error
    // "referencing argument index out of range %d".
    Value arg(int32_t k, std::source_location where = std::source_location::current());
    // The arguments as the script received them, for passing on.
    RValue** args() const { return m_args; }
    // `return v`.
    void ret(const Value& v);

  private:
    RValue* m_result;
    int32_t m_argc;
    RValue** m_args;
};

// An event's or room code's context.
class Event : public Code {
  public:
    Event(const char* name, CInstance* self, CInstance* other) : Code(name, self, other) {}
};

} // namespace zal

// Defines the script row `fn`; the body follows, with its context `s`.
#define ZAL_SCRIPT(fn)                                                                                       \
    static void fn##_body(zal::Script& s);                                                                   \
    RValue* fn(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** args) {             \
        zal::Script s(#fn, self, other, result, argc, args);                                                 \
        fn##_body(s);                                                                                        \
        return result;                                                                                       \
    }                                                                                                        \
    static void fn##_body([[maybe_unused]] zal::Script& s)

// Defines the event or room-code row `fn`; the body follows, with its
// context `e`.
#define ZAL_EVENT(fn)                                                                                        \
    static void fn##_body(zal::Event& e);                                                                    \
    void fn(CInstance* self, CInstance* other) {                                                             \
        zal::Event e(#fn, self, other);                                                                      \
        fn##_body(e);                                                                                        \
    }                                                                                                        \
    static void fn##_body([[maybe_unused]] zal::Event& e)
