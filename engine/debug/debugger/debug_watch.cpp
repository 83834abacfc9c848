#include "engine/debug/debugger/debug_watch.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/object/code.h"
#include "engine/core/object/instance.h"
#include "engine/core/object/script.h"
#include "engine/core/object/variables.h"
#include "engine/core/subsystem_hooks/debugger_hooks.h"
#include "engine/core/system/error_report.h"
#include "engine/core/system/timing.h"
#include "engine/core/value/rvalue.h"
#include "engine/core/vm/vm_execute.h"
#include "engine/debug/debugger/debug_server.h"
#include "engine/debug/debugger/debug_wire.h"

namespace {

constexpr uint32_t kPushDebugString = 0xC0070000; // push with operand type 7
constexpr uint32_t kOperandIdMask = 0x0FFFFFFF;

// The string table of the expression being evaluated.
std::vector<std::string>* s_strings = nullptr;

// Self and other of an evaluation while no code is held: made on first use
// and kept (what one watch sets on it, the next reads) until the debugger's
// state is reset. As an instance of the object table it is a root of the
// collector, and what it holds stays.
CInstance* s_spare = nullptr;

CInstance* Spare() {
    if (s_spare == nullptr) s_spare = new CInstance(0.0f, 0.0f, 0, -1, false);
    return s_spare;
}

struct BoundExpression {
    std::vector<uint32_t> words;
    std::vector<std::string> strings;
};

// A byte list holding a text with its terminating zero.
std::string TextOf(const std::vector<uint8_t>& bytes) {
    std::string text(bytes.begin(), bytes.end());
    const size_t zero = text.find('\0');
    if (zero != std::string::npos) text.resize(zero);
    return text;
}

// The word at a byte offset of the code; null when it lies outside.
uint32_t* WordAt(BoundExpression* e, int64_t offset) {
    if (offset < 0 || offset % 4 != 0 || size_t(offset / 4) >= e->words.size()) return nullptr;
    return &e->words[size_t(offset / 4)];
}

// Reads and binds one compiled expression; false when it is damaged.
bool Bind(DebugReader* in, BoundExpression* e) {
    in->ByteList(); // the source text
    const uint32_t size = in->U32();
    if (in->Failed() || size > in->Remaining()) return false;
    e->words.assign((size + 3) / 4, 0);
    in->Bytes(e->words.data(), size);
    bool sound = true;
    const uint32_t groups = in->U32();
    for (uint32_t g = 0; g < groups && !in->Failed(); ++g) {
        const std::string name = TextOf(in->ByteList());
        const uint32_t places = in->U32();
        for (uint32_t p = 0; p < places && !in->Failed(); ++p) {
            const int32_t scope = in->S32();
            const uint32_t offset = in->U32();
            uint32_t* word = WordAt(e, int64_t(offset) + 4);
            if (word == nullptr) {
                sound = false;
                continue;
            }
            const int32_t id = Variable_FindByName(name.c_str(), scope);
            *word = (*word & ~kOperandIdMask) | (uint32_t(id) & kOperandIdMask);
        }
    }
    const uint32_t functions = in->U32();
    for (uint32_t f = 0; f < functions && !in->Failed(); ++f) {
        const std::string name = TextOf(in->ByteList());
        int32_t id = -1;
        if (!Code_Function_Find(name.c_str(), &id)) id = -1;
        const uint32_t places = in->U32();
        for (uint32_t p = 0; p < places && !in->Failed(); ++p) {
            uint32_t* word = WordAt(e, int64_t(in->U32()) + 4);
            if (word == nullptr)
                sound = false;
            else
                *word = uint32_t(id);
        }
    }
    const uint32_t strings = in->U32();
    for (uint32_t s = 0; s < strings && !in->Failed(); ++s)
        e->strings.push_back(TextOf(in->ByteList()));
    const uint32_t places = in->U32();
    for (uint32_t p = 0; p < places && !in->Failed(); ++p) {
        uint32_t* word = WordAt(e, int64_t(in->U32()) - 4);
        if (word == nullptr)
            sound = false;
        else
            *word = kPushDebugString;
    }
    return sound && !in->Failed();
}

// Runs bound code with self, other and locals of the paused code (or the
// spare instance and locals of its own) on at most `allowance` microseconds
// of the processor (within what an evaluation around it has left); errors,
// and running past the instruction budget or the time, are captured and
// turn the result into "Unable to evaluate". The processor time it used.
int64_t Evaluate(BoundExpression* e, RValue* result, int64_t allowance) {
    RValue_Free(result);
    RValue_SetUnset(result);
    if (e->words.empty()) return 0;
    if (allowance <= 0) {
        RValue_SetString(result, kDebugUnableToEvaluate);
        return 0;
    }
    CCode code(-1, false);
    code.name = "watch";
    code.code = std::make_unique<VMBuffer>();
    code.code->SetOwnedCode(e->words.data(), e->words.size());

    VMFrame* paused = g_VMCurrentFrame;
    QbObjectBase* self = nullptr;
    QbObjectBase* other = nullptr;
    QbObjectBase* locals = nullptr;
    if (paused != nullptr) {
        self = paused->self;
        other = paused->other;
        locals = paused->locals;
    } else {
        self = other = Spare();
    }
    const DebugBusyScope busy;
    DebuggerState& state = g_DebuggerState;
    const DebuggerState outer = state;
    const int64_t started = Timing_ThreadTime();
    state.step_mode = -1;
    state.evaluation_budget = kDebugEvaluationBudget;
    state.evaluation_deadline = started + allowance;
    if (outer.evaluation_budget >= 0)
        state.evaluation_deadline = std::min(state.evaluation_deadline, outer.evaluation_deadline);
    state.evaluation_check_at = Timing_SystemTime() + (state.evaluation_deadline - started);
    std::vector<std::string>* previous_strings = s_strings;
    s_strings = &e->strings;
    bool failed = false;
    {
        ErrorCaptureScope capture;
        g_CapturedError = false;
        // A run of its own, not one inside the held code's: an exception the
        // expression raises ends with it and unwinds none of the held calls.
        g_VMCurrentFrame = nullptr;
        VM_Execute(&code, self, other, result, locals, 0, nullptr, nullptr);
        failed = g_CapturedError;
    }
    s_strings = previous_strings;
    g_VMCurrentFrame = paused;
    state.step_mode = outer.step_mode;
    state.evaluation_budget = outer.evaluation_budget;
    state.evaluation_deadline = outer.evaluation_deadline;
    state.evaluation_check_at = outer.evaluation_check_at;
    if (failed) {
        RValue_Free(result);
        RValue_SetString(result, kDebugUnableToEvaluate);
        g_CapturedError = true;
    }
    return Timing_ThreadTime() - started;
}

} // namespace

bool Debug_EvaluateWatches(DebugReader* request, DebugWriter* reply) {
    const uint32_t n = request->U32();
    if (request->Failed()) return false;
    reply->U32(n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t tag = request->U32();
        BoundExpression e;
        if (!Bind(request, &e)) return false;
        RValue result;
        Debug_CountEvaluationTime(Evaluate(&e, &result, Debug_PassEvaluationTimeLeft()));
        g_CapturedError = false;
        reply->U32(tag);
        Debug_PackValue(reply, result);
        RValue_Free(&result);
    }
    return true;
}

void Debug_EvaluateCondition(const uint8_t* bytes, uint32_t length, RValue* result) {
    DebugReader in(bytes, length);
    BoundExpression e;
    if (!Bind(&in, &e)) {
        g_CapturedError = true;
        return;
    }
    Evaluate(&e, result, kDebugEvaluationTime);
}

void Debug_ResetWatches() {
    delete s_spare;
    s_spare = nullptr;
}

const char* Debug_WatchString(uint32_t index) {
    if (s_strings == nullptr || index >= s_strings->size()) return nullptr;
    return (*s_strings)[index].c_str();
}
