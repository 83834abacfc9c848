/*
 * Carries out the debugger's control commands and holds the game while it is paused.
 * Debug_WaitWhilePaused serves the connection on every turn, and a command handled there ends the
 * loop by setting a step mode or clearing g_Paused. The same turn runs the instance picker, whose
 * result stays readable through Debug_PickedInstance. Debug_Restart suspends breakpoints and
 * Debug_EndRestart takes them up again, so a restart needs both calls in that order.
 */
#include "engine/debug/debugger/debug_paused.h"

#include "engine/core/object/code.h"
#include "engine/core/object/instance.h"
#include "engine/core/subsystem_hooks/debugger_hooks.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/timing.h"
#include "engine/core/vm/vm_debug.h"
#include "engine/core/vm/vm_frame.h"
#include "engine/debug/debugger/debug_events.h"
#include "engine/debug/debugger/debug_server.h"
#include "engine/debug/debugger/debug_wire.h"
#include "engine/input/state/input_state.h"
#include "engine/input/window/coordinates.h"
#include "engine/runner/base/frame_state.h"
#include "engine/runner/rooms/room.h"
#include "platform/window.h"

namespace {

// Id from the last press, or -1 when that press hit nothing.
int32_t s_picked = -1;
bool s_buttonHeld = false;

// The code entry's buffer holding the word at the address, and its offset.
VMBuffer* BufferOf(uint64_t address, int32_t* offset) {
    for (CCode* entry = Code_FirstEntry(); entry != nullptr; entry = entry->next) {
        VMBuffer* buffer = entry->code.get();
        if (buffer == nullptr || buffer->code == nullptr || buffer->size <= 0) continue;
        const auto base = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(buffer->code));
        // The range is half open: for base 0x1000 and size 0x40, address 0x103F gives offset 0x3F,
        // while 0x1040 belongs to no part of this buffer.
        if (address < base || address >= base + uint64_t(buffer->size)) continue;
        *offset = int32_t(address - base);
        return buffer;
    }
    return nullptr;
}

// Each nested interpreter run adds its call depth plus one for itself: an inner run at depth 2
// inside an outer run at depth 0 gives 3 + 1 = 4.
int32_t Depth(const VMFrame* f) {
    int32_t depth = 0;
    for (; f != nullptr; f = f->outer)
        depth += f->call_depth + 1;
    return depth;
}

} // namespace

bool Debug_SetBreakpoints(DebugReader* request) {
    const uint32_t n = request->U32();
    for (uint32_t i = 0; i < n && !request->Failed(); ++i) {
        const uint64_t address = request->U64();
        const uint32_t enabled = request->U32();
        std::vector<uint8_t> condition;
        // Read even for an entry that clears a breakpoint, since the bytes would otherwise be
        // taken for the next address.
        if (g_Version2Mode) condition = request->ByteList();
        // An entry cut short changes nothing, but the entries before it stay applied.
        if (request->Failed()) break;
        if (enabled != 0) {
            int32_t offset = 0;
            if (VMBuffer* buffer = BufferOf(address, &offset))
                Debug_AddBreakpoint(buffer, offset, uint32_t(condition.size()), condition.data());
        } else {
            Debug_RemoveBreakpoint(reinterpret_cast<const uint32_t*>(static_cast<uintptr_t>(address)));
        }
    }
    // Set for an empty or truncated list too.
    g_DebugServer.breakpoint_list_received = true;
    return !request->Failed();
}

void Debug_SetStepMode(int32_t mode) {
    DebuggerState& s = g_DebuggerState;
    const VMFrame* f = g_VMCurrentFrame;
    if (f != nullptr) {
        // Line, source text and depth together record where the step starts; without a frame they
        // become -1, null and 0.
        s.step_line =
            VM_SourceLineNumber(VM_LineTableLookup(f->line_table, f->current_pc), f->source_text, nullptr);
        s.step_source = f->source_text;
        s.step_depth = Depth(f);
    } else {
        s.step_line = -1;
        s.step_source = nullptr;
        s.step_depth = 0;
    }
    s.step_mode = mode;
    g_Paused = false;
}

void Debug_Restart() {
    g_DebuggerState.breakpoints_suspended = true;
    // Runs after the suspension is set and puts the bytecode's own instruction words back.
    Debug_RestoreBreakpoints();
    g_NewRoom = kRoomChangeRestart;
    Debug_LogEvent(2, "Game restarted");
    if (g_Paused) Debug_SetPaused(false);
}

void Debug_EndRestart() {
    g_DebuggerState.breakpoints_suspended = false;
    if (g_DebugServer.server != nullptr) Debug_ArmBreakpoints();
}

int32_t Debug_WaitWhilePaused() {
    // Inside a request or an evaluation nothing serves the connection that
    // could resume the game: it is not held.
    if (Debug_Busy()) return 0;
    g_DebuggerState.pause_requested = false;
    g_Paused = true;
    for (;;) {
        Debug_PickInstanceWhilePaused();
        g_DebuggerState.last_service_time = Timing_Time();
        platform::Window_PumpMessages();
        Debug_Serve();
        // Tested before g_Paused because Debug_SetStepMode clears that as well; in the other order
        // a step would be reported as a plain resume.
        if (g_DebuggerState.step_mode >= 0) return 1;
        if (!g_Paused || platform::Window_QuitSeen()) return 0;
    }
}

void Debug_PickInstanceWhilePaused() {
    const bool held = g_PendingInput.mouse_held[kMouseLeft - 1] != 0;
    // Only a change of the button counts, so holding it down picks once.
    if (held == s_buttonHeld) return;
    s_buttonHeld = held;
    if (!held) return;
    // Dropped before the search, so a click on empty space leaves -1.
    s_picked = -1;
    if (g_RunRoom == nullptr) return;
    int32_t x = 0, y = 0;
    IO_WindowToRoom(g_PendingInput.mouse_x, g_PendingInput.mouse_y, &x, &y);
    for (CInstance* i = g_RunRoom->active.head; i != nullptr; i = i->next) {
        if (!i->IsEligible()) continue;
        if (i->CollisionPoint(float(x), float(y), true)) {
            s_picked = i->id;
            return;
        }
    }
}

int32_t Debug_PickedInstance() {
    return s_picked;
}

void Debug_ResetPaused() {
    s_picked = -1;
    s_buttonHeld = false;
}
