// Dialogs that talk to the player: modal ones block the calling script and
// return the answer; asynchronous ones return a request id at once, show
// their dialog on a worker thread while the game goes on, and hand the answer
// back in a later asynchronous pass as the dialog event (subtype 63) with the
// answer in async_load. Asynchronous dialogs are shown one at a time, oldest
// first: the next opens in the pass that hands back the one before. When
// dialogs are suppressed (headless runs, tests, no display) nothing blocks:
// modal dialogs answer their cancel value and asynchronous ones complete as
// cancelled. Modal dialogs answer their cancel value at once, too, while the
// remote debugger evaluates a watch or a condition (which may run on the
// debugger's thread while the game's own dialog holds the main thread).
// The functions here run on the main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

constexpr int32_t kDialogEventSubtype = 63; // ev_dialog

// Modal forms; the caption is the window's caption. Each clears the input
// state afterwards except where its builtin says otherwise.
void Dialog_ShowMessage(const std::string& text);
bool Dialog_AskQuestion(const std::string& text);
// The entered text, or nothing when cancelled.
std::optional<std::string> Dialog_AskText(const std::string& prompt, const std::string& default_text);
// The chosen path, "" when cancelled; the path may then be read (open) or
// written (save) by the file builtins.
std::string Dialog_OpenFile(const std::string& filter, const std::string& name, const std::string& folder,
                            const std::string& title);
std::string Dialog_SaveFile(const std::string& filter, const std::string& name, const std::string& folder,
                            const std::string& title);
// The default extension of a save dialog: the first pattern's text after its
// first "." ("txt" for "Text|*.txt|...").
std::string Dialog_DefaultExtension(const std::string& filter);

// Asynchronous forms: each returns the request id.
int32_t DialogRequest_Message(const std::string& text);
int32_t DialogRequest_Question(const std::string& text);
int32_t DialogRequest_InputQuery(const std::string& prompt, const std::string& default_text);
int32_t DialogRequest_Login(const std::string& user, const std::string& password);

// The end (or start) of a run: the dialog on screen is closed, no answer of
// this run reaches a later one, and the queue is forgotten.
void DialogQueue_Close();
