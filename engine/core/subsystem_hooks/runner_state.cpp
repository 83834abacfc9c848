/*
 * Gives the Runner's shared globals their start-up values and wraps some of the hooks so that
 * callers need no null check. Each wrapper tests its pointer at the call, so a hook filled in
 * later takes effect at once; while it is unset, the name wrappers return a placeholder text and
 * the others do nothing.
 */
#include "engine/core/subsystem_hooks/runner_state.h"

bool g_Headless = false;
bool g_NoErrorDialogs = false;
bool g_SteamMode = false;
bool g_CodeExecutionOn = true;
std::string g_OutputFileName;
std::string g_DebugOutputFileName;
bool g_SleepMarginFromCommandLine = false;
bool g_VertexBufferMethodFromCommandLine = false;
bool g_ManualVsyncFromCommandLine = false;

int32_t g_VertexBufferMethod = 0;
int32_t g_AlternateSyncMethod = 0;

bool g_Version2Mode = false;
int32_t g_GameDataVersion = 0;
bool g_AbortOnError = false;
std::string g_GameDisplayName;

int32_t g_ExitCode = 0;
// No change is pending at start. The other special requests are negative too, -100 to -400, which
// keeps them apart from indexes counted from 0.
int32_t g_NewRoom = kRoomChangeNone;
bool g_GameRunning = false;
bool g_RelaunchRequested = false;
bool g_ArgumentRelative = false;
int32_t g_AsyncLoadMap = -1;
int64_t g_EventPassCounter = 0;
CRoom* g_RunRoom = nullptr;
SpatialIndexState g_SpatialIndex;

int32_t g_EventType = 0;
int32_t g_EventSubtype = 0;
int32_t g_EventObject = -1;
int32_t g_EventAction = 0;
int32_t g_CurrentRoom = -1;
std::string g_ShaderName;
bool g_ShaderIsFragment = false;

RunnerHooks g_RunnerHooks;

void Runner_PumpMessages() {
    if (g_RunnerHooks.pump_messages != nullptr) g_RunnerHooks.pump_messages();
}

namespace {
// The placeholder is the text that the hooks give for a missing resource, so error reports read
// alike in both cases.
std::string NameOr(std::string (*hook)(int32_t), int32_t index) {
    return hook != nullptr ? hook(index) : std::string("<undefined>");
}
} // namespace

std::string Runner_ObjectName(int32_t index) {
    return NameOr(g_RunnerHooks.object_name, index);
}
std::string Runner_RoomName(int32_t index) {
    return NameOr(g_RunnerHooks.room_name, index);
}
std::string Runner_TimeLineName(int32_t index) {
    return NameOr(g_RunnerHooks.timeline_name, index);
}

std::string Runner_EventName(int32_t type, int32_t subtype) {
    if (g_RunnerHooks.event_name != nullptr) return g_RunnerHooks.event_name(type, subtype);
    return "<unknown event>";
}

void Runner_PrepareForDialog() {
    if (g_RunnerHooks.prepare_for_dialog != nullptr) g_RunnerHooks.prepare_for_dialog();
}
