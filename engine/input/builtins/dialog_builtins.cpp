// Script bindings of the dialogs, the high-score table and the legacy
// interaction builtins whose windows no longer exist.
#include "engine/input/builtins/input_builtins.h"

#include <cstdio>
#include <cstdlib>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtin_results.h"
#include "engine/core/subsystem_hooks/debugger_hooks.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/core/system/error_report.h"
#include "engine/core/value/value_text.h"
#include "engine/ds/string_functions.h"
#include "engine/input/dialogs/dialogs.h"
#include "engine/input/scores/high_score_table.h"
#include "engine/input/state/input_state.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/builtin_vars/builtin_vars.h"
#include "engine/runner/data/general_header.h"
#include "engine/text/layout/text_draw.h"

namespace {

using Args = RValue*;

// A value's text form with "#" as a line break in older game data.
std::string Shown(Args args, int n) {
    // Working from the text form lets an argument of another kind than string, such as a number,
    // be shown. The temporary string lives until the end of the full expression, so the pointer
    // stays valid during the call.
    return String_HashToNewline(RValue_TextForm(&args[n]).c_str());
}

// An entry of the remote debugger's event list (version-2 data that is not
// a debug build).
void LogDebuggerEvent(const char* text) {
    // Both conditions must hold, otherwise the event is dropped without a trace. The 1 is the
    // number of arguments that follow for the hook.
    if (g_Version2Mode && g_GeneralHeader.debug_flag == 0)
        RunnerHook_Call(g_DebugHooks.debugger_log_event, 1, text);
}

// Runs a modal dialog; while a debugger is connected its thread keeps the
// connection served until the dialog closes. In a debugger's evaluation the
// dialog answers at once as cancelled (dialogs.h), and nothing is logged.
template <typename Dialog> auto Modal(bool logged, Dialog&& dialog) {
    // The && stops before the hook is asked during an evaluation, so the flag is then false and
    // the logging, the thread start and the thread stop are all skipped. The answer is taken once
    // and kept, which pairs each start with a stop even if the debugger comes or goes while the
    // dialog is open.
    const bool connected = !Debug_Evaluating() && RunnerHook_Ask(g_DebugHooks.debugger_connected, false);
    if (connected) {
        if (logged) LogDebuggerEvent("Show modal dialog");
        RunnerHook_Call(g_DebugHooks.debugger_thread_start);
    }
    // The answer is stored so that the thread can be stopped before returning, which means the
    // callable must return a value; one returning void would not compile here.
    auto answer = dialog();
    if (connected) RunnerHook_Call(g_DebugHooks.debugger_thread_stop);
    return answer;
}

// The lambda returns a dummy 0 only because Modal has to store an answer. The message text is
// built inside the lambda, so after the debugger's thread has been started.
void F_ShowMessage(ZR_BUILTIN_ARGS) {
    Modal(true, [&] {
        Dialog_ShowMessage(Shown(args, 0));
        return 0;
    });
}
void F_ShowQuestion(ZR_BUILTIN_ARGS) {
    QbSetReal(result, Modal(true, [&] { return Dialog_AskQuestion(Shown(args, 0)); }) ? 1 : 0);
}
// The text comes from QbGetString and not from Shown, so no "#" conversion is done here. The event
// is logged after the error display has returned, whereas Modal logs before its dialog opens.
void F_ShowError(ZR_BUILTIN_ARGS) {
    const std::string text = QbGetString(args, 0);
    Error_ShowWithCallStack(text.c_str(), QbGetBool(args, 1));
    LogDebuggerEvent("Show error");
}
void F_GetInteger(ZR_BUILTIN_ARGS) {
    const std::string prompt = QbGetString(args, 0);
    // Only the default in argument 1 goes through Shown; the prompt is passed as QbGetString gives
    // it. The false keeps this dialog out of the debugger's event list.
    const std::optional<std::string> answer =
        Modal(false, [&] { return Dialog_AskText(prompt, Shown(args, 1)); });
    // A cancelled dialog leaves the result untouched. Otherwise strtod reads the leading number
    // and ignores the rest: "12.5" gives 12.5 with its fraction kept, "12abc" gives 12, and "abc"
    // gives 0.
    if (answer) QbSetReal(result, std::strtod(answer->c_str(), nullptr));
}
void F_GetString(ZR_BUILTIN_ARGS) {
    const std::string prompt = QbGetString(args, 0);
    // Cancelling yields the empty text, so a script cannot tell it from an empty entry;
    // F_GetInteger instead leaves its result alone when cancelled.
    QbSetText(result, Modal(false, [&] { return Dialog_AskText(prompt, Shown(args, 1)); }).value_or(""));
}
void F_ShowMessageAsync(ZR_BUILTIN_ARGS) {
    // The request is made directly and not through Modal, so no debugger thread is started and no
    // event is logged here. The input state is cleared only after the request has been made.
    QbSetReal(result, DialogRequest_Message(Shown(args, 0)));
    IO_Clear();
}
void F_ShowQuestionAsync(ZR_BUILTIN_ARGS) {
    QbSetReal(result, DialogRequest_Question(Shown(args, 0)));
    IO_Clear();
}
void F_GetIntegerAsync(ZR_BUILTIN_ARGS) {
    // Reading the prompt in its own statement fixes the order of the argument reads, because C++
    // leaves the evaluation order inside a call's argument list unspecified. The other bindings
    // with named locals gain the same guarantee.
    const std::string prompt = QbGetString(args, 0);
    QbSetReal(result, DialogRequest_InputQuery(prompt, Shown(args, 1)));
}
void F_GetLoginAsync(ZR_BUILTIN_ARGS) {
    const std::string user = QbGetString(args, 0);
    const std::string password = QbGetString(args, 1);
    QbSetReal(result, DialogRequest_Login(user, password));
}
void F_GetOpenFilename(ZR_BUILTIN_ARGS) {
    const std::string filter = QbGetString(args, 0);
    // The last two parameters stay empty in this short form; F_GetOpenFilenameExt fills them from
    // arguments 2 and 3. Neither form runs under Modal.
    QbSetText(result, Dialog_OpenFile(filter, QbGetString(args, 1), "", ""));
}
void F_GetOpenFilenameExt(ZR_BUILTIN_ARGS) {
    const std::string filter = QbGetString(args, 0), name = QbGetString(args, 1), dir = QbGetString(args, 2);
    QbSetText(result, Dialog_OpenFile(filter, name, dir, QbGetString(args, 3)));
}
void F_GetSaveFilename(ZR_BUILTIN_ARGS) {
    const std::string filter = QbGetString(args, 0);
    // Follows the same split as the open dialogs: the short form leaves out what the extended one
    // takes from arguments 2 and 3.
    QbSetText(result, Dialog_SaveFile(filter, QbGetString(args, 1), "", ""));
}
void F_GetSaveFilenameExt(ZR_BUILTIN_ARGS) {
    const std::string filter = QbGetString(args, 0), name = QbGetString(args, 1), dir = QbGetString(args, 2);
    QbSetText(result, Dialog_SaveFile(filter, name, dir, QbGetString(args, 3)));
}

// ---- High scores ---------------------------------------------------------------------------

void F_HighscoreAdd(ZR_BUILTIN_ARGS) {
    const std::string name = QbGetString(args, 0);
    HighScore_Add(name, QbGetInt32(args, 1));
}
// Fetches the score through the built-in variable's getter, as a script reading that variable
// would, and records it under a fixed name.
void F_HighscoreAddCurrent(ZR_BUILTIN_ARGS) {
    RValue score;
    const BuiltinVariableGetter getter = g_ForeignVariables[int32_t(ForeignVariable::Score)].getter;
    // The getter may be null; the local value then keeps its default and goes through the same
    // kind test below.
    if (getter != nullptr) getter(nullptr, 0, &score);
    // Only a real or a 32-bit integer is converted; a score of another kind, such as a string, is
    // recorded as 0. The local value is passed as if it were an argument list of length one.
    HighScore_Add("DEFAULT",
                  score.Kind() == VALUE_REAL || score.Kind() == VALUE_INT32 ? QbGetInt32(&score, 0) : 0);
    // The getter may have stored a value that owns memory, so the local must be released by hand.
    RValue_Free(&score);
    IO_Clear();
}
void F_HighscoreClear(ZR_BUILTIN_ARGS) {
    HighScore_Clear();
}
void F_HighscoreName(ZR_BUILTIN_ARGS) {
    // Places count from 1, as the loop in F_DrawHighscore shows; the number is passed on without a
    // range test here.
    QbSetText(result, HighScore_Name(QbGetInt32(args, 0)));
}
void F_HighscoreValue(ZR_BUILTIN_ARGS) {
    QbSetReal(result, HighScore_Value(QbGetInt32(args, 0)));
}
// The ten places top-down from y1, a tenth of the box apart: each name at
// x1 and its score ending at x2, in the current font, colour and alignment.
// Positions are worked out in 64 bits, so a box at the ends of the integer
// range puts its rows where it says.
void F_DrawHighscore(ZR_BUILTIN_ARGS) {
    const int64_t x1 = QbGetInt32(args, 0), y1 = QbGetInt32(args, 1);
    const int64_t x2 = QbGetInt32(args, 2), y2 = QbGetInt32(args, 3);
    // The division drops the remainder: with ten entries, y1 = 0 and y2 = 205 the step is 20, and
    // the rows start at 0, 20 and so on to 180. If y2 lies above y1 the step is negative and the
    // places run upwards.
    const int64_t step = (y2 - y1) / kHighScoreEntries;
    int64_t y = y1;
    for (int32_t place = 1; place <= kHighScoreEntries; ++place, y += step) {
        GR_Text_Draw(float(x1), float(y), HighScore_Name(place).c_str(), -1, -1);
        // An int needs at most 11 characters and the terminator, so the buffer has ample room.
        char score[256];
        std::snprintf(score, sizeof score, "%d", HighScore_Value(place));
        // Subtracting the text's width places its start: with x2 = 300 and a score 40 wide,
        // drawing begins at 260.
        GR_Text_Draw(float(x2 - GR_Text_Width(score, -1, -1)), float(y), score, -1, -1);
    }
}
void F_HighscoreShow(ZR_BUILTIN_ARGS) {
    // The getter still runs on the argument, but its value is dropped; the lasting effect is the
    // cleared input state.
    QbGetInt32(args, 0);
    IO_Clear();
}
void F_HighscoreShowExt(ZR_BUILTIN_ARGS) {
    QbGetInt32(args, 0);
    QbGetInt32(args, 1);
    QbGetBool(args, 2);
    QbGetInt32(args, 3);
    QbGetInt32(args, 4);
    QbGetString(args, 5);
    QbGetInt32(args, 6);
    IO_Clear();
}
void F_HighscoreSetFont(ZR_BUILTIN_ARGS) {
    // Both arguments are read and discarded, and unlike the two bindings above the input state is
    // kept.
    QbGetString(args, 0);
    QbGetInt32(args, 1);
}
void F_HighscoreSetStrings(ZR_BUILTIN_ARGS) {
    const std::string caption = QbGetString(args, 0), nobody = QbGetString(args, 1);
    HighScore_SetStrings(caption, nobody, QbGetString(args, 2));
}

// Settings of forms that no longer exist are read and have no effect.
void F_ReadInt(ZR_BUILTIN_ARGS) {
    QbGetInt32(args, 0);
}
void F_ReadInts(ZR_BUILTIN_ARGS) {
    // The loop follows argc, so one function serves rows with different argument counts, including
    // none.
    for (int i = 0; i < argc; ++i)
        QbGetInt32(args, i);
}
void F_ReadBool(ZR_BUILTIN_ARGS) {
    QbGetBool(args, 0);
}
void F_ReadReal(ZR_BUILTIN_ARGS) {
    QbGetReal(args, 0);
}
void F_ReadString(ZR_BUILTIN_ARGS) {
    QbGetString(args, 0);
}
// Images, texts and videos are shown by nothing and report success.
void F_ShowAndClear(ZR_BUILTIN_ARGS) {
    IO_Clear();
}

// Notices of builtins whose windows no longer exist.
template <const char* Notice, int Result, bool Clear> void F_Notice(ZR_BUILTIN_ARGS) {
    // The notice is a template argument, so each instantiation is a plain function with the
    // builtin signature. Printing it through "%s" keeps its text from being read as a format.
    g_DebugConsole->Output("%s", Notice);
    // A negative Result means that the result is left as the caller set it, so this template
    // cannot answer with a negative number.
    if (Result >= 0) QbSetReal(result, Result);
    if (Clear) IO_Clear();
}
constexpr int kNoResult = -1;
// The notices are named arrays because a string literal cannot be a template argument, while an
// array with static storage can.
constexpr char kGetColor[] = "get_color(def) is not implemented\n";
constexpr char kShowMenu[] = "show_menu(str,default) not implemented.\n";
constexpr char kShowMenuPos[] = "show_menu_pos(X,Y,str,default) not implemented.\n";
constexpr char kShowMessageExt[] = "show_message_ext(str,but1,but2,but3) not impleneted\n";
constexpr char kShowInfo[] = "show_info(str) not supported\n";
constexpr char kLoadInfo[] = "load_info(str) not supported\n";
constexpr char kAlpha[] = "message_alpha(alpha) not impleneted\n";
constexpr char kBackground[] = "message_background(back) not impleneted\n";
constexpr char kButton[] = "message_button(spr) not impleneted\n";
constexpr char kTextFont[] = "message_text_font(name,size,color,style) not impleneted\n";
constexpr char kButtonFont[] = "message_button_font(name,size,color,style) not impleneted\n";
constexpr char kInputFont[] = "message_input_font(name,size,color,style) not impleneted\n";
constexpr char kMouseColor[] = "message_mouse_color(col) not impleneted\n";
constexpr char kInputColor[] = "message_input_color(col) not impleneted\n";
constexpr char kPosition[] = "message_position(x,y) not impleneted\n";
constexpr char kSize[] = "message_size(w,h)not impleneted\n";
constexpr char kCaption[] = "message_caption(show,str) not impleneted\n";
// The script's arguments are never read, so the answer is a fixed 0 and not the default that was
// passed in.
constexpr auto F_GetColor = F_Notice<kGetColor, 0, true>;
constexpr auto F_ShowMenu = F_Notice<kShowMenu, 0, true>;
constexpr auto F_ShowMenuPos = F_Notice<kShowMenuPos, 0, true>;
// This is the one notice that answers 1.
constexpr auto F_ShowMessageExt = F_Notice<kShowMessageExt, 1, true>;
constexpr auto F_ShowInfo = F_Notice<kShowInfo, kNoResult, true>;
// Answers 0 but keeps the input state, unlike the notices above.
constexpr auto F_LoadInfo = F_Notice<kLoadInfo, 0, false>;
// From here on the notices only print: they set no result and clear nothing.
constexpr auto F_MessageAlpha = F_Notice<kAlpha, kNoResult, false>;
constexpr auto F_MessageBackground = F_Notice<kBackground, kNoResult, false>;
constexpr auto F_MessageButton = F_Notice<kButton, kNoResult, false>;
constexpr auto F_MessageTextFont = F_Notice<kTextFont, kNoResult, false>;
constexpr auto F_MessageButtonFont = F_Notice<kButtonFont, kNoResult, false>;
constexpr auto F_MessageInputFont = F_Notice<kInputFont, kNoResult, false>;
constexpr auto F_MessageMouseColor = F_Notice<kMouseColor, kNoResult, false>;
constexpr auto F_MessageInputColor = F_Notice<kInputColor, kNoResult, false>;
constexpr auto F_MessagePosition = F_Notice<kPosition, kNoResult, false>;
constexpr auto F_MessageSize = F_Notice<kSize, kNoResult, false>;
constexpr auto F_MessageCaption = F_Notice<kCaption, kNoResult, false>;

// The two directory pickers answer the empty text.
void F_GetDirectory(ZR_BUILTIN_ARGS) {
    // Written out by hand because F_Notice can set only a numeric result, and these two answer
    // with text.
    g_DebugConsole->Output("get_directory(dname) not implemented.\n");
    QbSetText(result, "");
    IO_Clear();
}
void F_GetDirectoryAlt(ZR_BUILTIN_ARGS) {
    g_DebugConsole->Output("get_directory_alt(capt,root) not implemented.\n");
    QbSetText(result, "");
    IO_Clear();
}

} // namespace

// The table stands in the same translation unit as the functions above, so its rows can name them
// despite the unnamed namespace. The extern declaration in input_builtins.h gives the const array
// external linkage; without it the array would be private to this file.
const BuiltinRow kDialogBuiltinRows[] = {
#include "engine/input/builtins/dialog_builtin_table.inc"
};
const BuiltinRow kLegacyInteractionRows[] = {
#include "engine/input/builtins/legacy_builtin_table.inc"
};
// Other files see the array without its length, so the count has to be computed here, where sizeof
// knows the full type.
const size_t kDialogBuiltinRowCount = sizeof kDialogBuiltinRows / sizeof kDialogBuiltinRows[0];
const size_t kLegacyInteractionRowCount = sizeof kLegacyInteractionRows / sizeof kLegacyInteractionRows[0];
