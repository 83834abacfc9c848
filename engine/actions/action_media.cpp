// Legacy actions of sounds and CD audio, resource replacement from files,
// messages, the cursor, the window and waiting. Sound and CD work goes to
// the builtins of the sound system in use.
#include <cmath>
#include <string>

#include "engine/actions/action_builtins.h"
#include "engine/actions/action_support.h"
#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtin_results.h"
#include "engine/core/system/timing.h"
#include "engine/gfx/frame/graphics.h"
#include "engine/input/scores/high_score_table.h"
#include "engine/input/state/input_state.h"
#include "engine/layers/drawing/draw_pipeline.h"
#include "engine/runner/base/game_vars.h"
#include "engine/runner/data/game_options.h"
#include "engine/runner/host/screen_save.h"
#include "engine/runner/resources/resource_libraries.h"
#include "engine/runner/resources/resource_lists.h"
#include "engine/services/url_open.h"

namespace {

// F_ActionSetCursor hands one of these to window_set_cursor: 0 brings back the normal pointer and
// -1 hides it.
constexpr int32_t kCursorDefault = 0, kCursorNone = -1;

// The resource exists and the file does; otherwise the report.
bool CanReplace(bool exists, CInstance* self, const std::string& file) {
    // The resource is tested before the file, so a call with both missing gives one report, the
    // one about the resource.
    if (!exists) {
        Action_Report("Trying to replace non-existing resource.");
        return false;
    }
    // Action_CallNumber also yields 0 when no such builtin is registered, and that counts as a
    // missing file here.
    if (Action_CallNumber("file_exists", self, self, {Action_Text(file.c_str())}) == 0) {
        Action_Report("File does not exist.");
        return false;
    }
    return true;
}

// The caller stands in for both self and other. The value the builtin returns is dropped, so
// builtins whose answer matters go through Action_CallNumber instead.
void Run(const char* builtin, CInstance* self, std::initializer_list<ActionArgument> args) {
    Action_CallBuiltin(builtin, self, self, args);
}

} // namespace

// ---- Sounds and CD audio ----------------------------------------------------------------

void F_ActionSound(ZR_BUILTIN_ARGS) {
    const int32_t sound = QbGetInt32(args, 0);
    const bool loop = QbGetBool(args, 1);
    if (g_Sounds->NewAudio()) {
        // The 1 is the playing priority, the same for every sound started by this action.
        // Existence is not tested on this path; the builtin gets the index as it was read.
        Run("audio_play_sound", self, {Action_Number(sound), Action_Number(1), Action_Number(loop ? 1 : 0)});
        return;
    }
    if (!g_Sounds->Exists(sound)) {
        Action_Report("Trying to play non-existing sound.");
        return;
    }
    // The older sound system has one builtin for looped playing and one for playing once, so the
    // flag picks the name and is not passed on.
    Run(loop ? "sound_loop" : "sound_play", self, {Action_Number(sound)});
}

void F_ActionEndSound(ZR_BUILTIN_ARGS) {
    const int32_t sound = QbGetInt32(args, 0);
    if (g_Sounds->NewAudio()) {
        Run("audio_stop_sound", self, {Action_Number(sound)});
        return;
    }
    // As when playing, only the older system has its index tested here, and a missing sound ends
    // the action with a report.
    if (!g_Sounds->Exists(sound)) {
        Action_Report("Trying to stop non-existing sound.");
        return;
    }
    Run("sound_stop", self, {Action_Number(sound)});
}

void F_ActionIfSound(ZR_BUILTIN_ARGS) {
    const int32_t sound = QbGetInt32(args, 0);
    // With the older system a missing sound answers false without a report, and the short circuit
    // keeps its index away from sound_isplaying.
    if (g_Sounds->NewAudio())
        QbSetTruth(result, Action_CallNumber("audio_is_playing", self, self, {Action_Number(sound)}) != 0);
    else
        QbSetTruth(result, g_Sounds->Exists(sound) &&
                               Action_CallNumber("sound_isplaying", self, self, {Action_Number(sound)}) != 0);
}

void F_ActionCdPlay(ZR_BUILTIN_ARGS) {
    Run("cd_play", self, {Action_Number(QbGetInt32(args, 0)), Action_Number(QbGetInt32(args, 1))});
}

void F_ActionCdStop(ZR_BUILTIN_ARGS) {
    Run("cd_stop", self, {});
}

void F_ActionCdPause(ZR_BUILTIN_ARGS) {
    Run("cd_pause", self, {});
}

void F_ActionCdResume(ZR_BUILTIN_ARGS) {
    Run("cd_resume", self, {});
}

void F_ActionCdPresent(ZR_BUILTIN_ARGS) {
    // The number is turned into a truth value: anything but 0 is true, and so an unregistered
    // builtin reads as false.
    QbSetTruth(result, Action_CallNumber("cd_present", self, self, {}) != 0);
}

void F_ActionCdPlaying(ZR_BUILTIN_ARGS) {
    QbSetTruth(result, Action_CallNumber("cd_playing", self, self, {}) != 0);
}

// ---- Resources from files ------------------------------------------------------------------

void F_ActionReplaceSprite(ZR_BUILTIN_ARGS) {
    const int32_t sprite = QbGetInt32(args, 0);
    const std::string file = QbGetString(args, 1);
    // The check has to come before Describe, so that the properties copied below belong to a
    // sprite that exists.
    if (!CanReplace(g_Sprites->Exists(sprite), self, file)) return;
    SpriteInfo info;
    g_Sprites->Describe(sprite, &info);
    SpriteLoadOptions options;
    // The old sprite's collision precision, transparency, smoothing, preloading and origin are
    // carried over, so instances that use it keep their alignment after the image changes. The
    // action's third argument goes to Replace as it was read.
    options.precise = info.precise;
    options.remove_background = info.transparent;
    options.smooth = info.smooth;
    options.preload = info.preload;
    options.xorigin = info.xorigin;
    options.yorigin = info.yorigin;
    g_Sprites->Replace(sprite, file, QbGetInt32(args, 2), options);
}

void F_ActionReplaceSound(ZR_BUILTIN_ARGS) {
    const int32_t sound = QbGetInt32(args, 0);
    const std::string file = QbGetString(args, 1);
    if (!CanReplace(g_Sounds->Exists(sound), self, file)) return;
    // Kind and preload flag are read from the old sound while the arguments are evaluated, before
    // Replace runs, so the new file takes over both.
    g_Sounds->Replace(sound, file, g_Sounds->Kind(sound), g_Sounds->Preload(sound));
}

void F_ActionReplaceBackground(ZR_BUILTIN_ARGS) {
    const int32_t background = QbGetInt32(args, 0);
    const std::string file = QbGetString(args, 1);
    if (!CanReplace(Background_Exists(background), self, file)) return;
    // Transparency, smoothing and preloading are taken from the old background before it is
    // replaced; the action itself supplies only the index and the file.
    BackgroundInfo info;
    Background_Describe(background, &info);
    Background_Replace(background, file.c_str(), info.transparent, info.smooth, info.preload);
}

// ---- Messages, the window and waiting -------------------------------------------------------

void F_ActionMessage(ZR_BUILTIN_ARGS) {
    Run("show_message", self, {Action_Text(QbGetString(args, 0))});
    // Input is cleared after the message returns, so that keys or buttons used while it was up do
    // not count as game input.
    IO_Clear();
}

void F_ActionShowInfo(ZR_BUILTIN_ARGS) {
    // Clearing the input is the whole effect of this action; its arguments are not read.
    IO_Clear();
}

void F_ActionShowVideo(ZR_BUILTIN_ARGS) {
    IO_Clear();
}

void F_ActionIfQuestion(ZR_BUILTIN_ARGS) {
    // The answer is stored first and the input cleared afterwards, so that the key or click that
    // answered the question does not reach the game.
    QbSetTruth(result,
               Action_CallNumber("show_question", self, self, {Action_Text(QbGetString(args, 0))}) != 0);
    IO_Clear();
}

void F_ActionSleep(ZR_BUILTIN_ARGS) {
    const double milliseconds = QbGetReal(args, 0);
    // With the second argument set, the screen is redrawn and the frame ended before the wait, so
    // the player sees the current state while the game stands still. A new frame is started at
    // once, because drawing later in the same step needs an open one.
    if (QbGetBool(args, 1)) {
        Draw_All();
        GR_EndFrame(true);
        GR_StartFrame();
    }
    // Capped before the conversion, so that a huge count cannot overflow it.
    const double microseconds = std::nearbyint(milliseconds * 1000.0);
    // Zero, negative and NaN counts fail this test and do not wait. For example, 2.5 ms becomes
    // 2500 microseconds, while 0.0004 ms rounds to 0 and returns at once.
    if (microseconds > 0)
        Timing_Sleep(microseconds < double(kMaxWaitMicroseconds) ? int64_t(microseconds)
                                                                 : kMaxWaitMicroseconds);
}

void F_ActionSetCursor(ZR_BUILTIN_ARGS) {
    // The cursor sprite is set whatever the second argument says, so a game can hide the window's
    // pointer and still have its own sprite as cursor.
    g_CursorSprite = QbGetInt32(args, 0);
    // Read as a number and compared with 0, so 0.3 shows the pointer while 0 and negative values
    // hide it. The option and the window are then both given this choice so that they agree.
    const bool show = QbGetFloat(args, 1) > 0;
    g_GameOptions.show_cursor = show;
    Run("window_set_cursor", self, {Action_Number(show ? kCursorDefault : kCursorNone)});
}

void F_ActionFullscreen(ZR_BUILTIN_ARGS) {
    const int32_t kind = QbGetInt32(args, 0);
    // 1 asks for a window and 2 for the full screen. Any other value toggles: the current state is
    // queried, and a 0 (windowed) makes full true.
    const bool full = kind == 1   ? false
                      : kind == 2 ? true
                                  : Action_CallNumber("window_get_fullscreen", self, self, {}) == 0;
    Run("window_set_fullscreen", self, {Action_Number(full ? 1 : 0)});
}

void F_ActionSnapshot(ZR_BUILTIN_ARGS) {
    Command_ScreenSave(QbGetString(args, 0));
}

void F_ActionWebpage(ZR_BUILTIN_ARGS) {
    // An argument that is not a string becomes an empty address instead of being converted. An
    // empty address is reported without OS_OpenURL being called; otherwise a nonzero return from
    // it counts as failure.
    const std::string address = args[0].Kind() == VALUE_STRING ? QbGetString(args, 0) : "";
    if (address.empty() || OS_OpenURL(address) != 0) Action_Report("Failed to open the webpage.");
}

void F_ActionHighscoreClear(ZR_BUILTIN_ARGS) {
    HighScore_Clear();
}
