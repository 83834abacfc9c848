// The one road to a modal dialog. When no dialog may block (headless runs,
// tests, no display), the text goes to standard error and the default answer
// comes back at once.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace platform {

struct DialogButton {
    int id;           // returned when the button is chosen
    std::string text; // the button's label
};

// When true, dialogs never open: set by the Runner for "-headless" and by
// tests. The environment variable ZR_TEST=1 and a missing display set it too.
void Dialog_SetSuppressed(bool suppressed);
bool Dialog_IsSuppressed();

// Shows a modal, topmost message box. Returns the id of the chosen button;
// when suppressed or when the box cannot be shown, prints caption and text
// to standard error and returns default_id.
int Dialog_Show(const std::string& caption, const std::string& text, const std::vector<DialogButton>& buttons,
                int default_id);

// A stand-in for the player, as tests use it: while set, every message box is
// answered by it (suppressed or not) with the id of a button. Null restores
// the real boxes.
using DialogAnswerer = int (*)(const std::string& text, const std::vector<DialogButton>& buttons);
void Dialog_SetAnswerer(DialogAnswerer answerer);

} // namespace platform

namespace platform {

// A dialog shown on a worker thread that another thread may close: the
// chooser program it runs is ended (the dialog then counts as cancelled), and
// nothing opens under the session once it is closed. A message box shown by
// SDL (or answered by the test answerer) cannot be closed.
struct DialogSession {
    std::mutex lock;
    long chooser = -1; // the running chooser's process group
    bool box_open = false;
    bool closed = false;
};
// True when nothing under the session is left open: no dialog, or a chooser
// that has been ended; false while a message box stays up.
bool Dialog_Close(DialogSession* session);

// A modal question with Yes and No; true for Yes. When suppressed, or when
// the box cannot be shown, prints the text and answers No.
bool Dialog_Question(const std::string& caption, const std::string& text);

// The message and the question of a dialog that may have to be closed: the
// chooser's "--info" and "--question" when it can run, otherwise the message
// box (or the test answerer). Suppressed: printed, answered OK and No.
void Dialog_MessageInSession(const std::string& caption, const std::string& text, DialogSession* session);
bool Dialog_QuestionInSession(const std::string& caption, const std::string& text, DialogSession* session);

// Text entry, login and file choice run the program "zenity" (an argument
// vector, never a shell) when it is installed; without it, and when
// suppressed, they are cancelled. Every answer is a growing string.
// False when cancelled; the answer is then untouched. A session, when given,
// lets another thread close the dialog.
bool Dialog_InputText(const std::string& caption, const std::string& prompt, const std::string& default_text,
                      std::string* answer, DialogSession* session = nullptr);
// The user name and password; the caller wipes the password when done.
bool Dialog_Login(const std::string& caption, std::string* user, std::string* password,
                  DialogSession* session = nullptr);
// A file to open (it must exist) or to save. The filter is the engine's
// "description|pattern|description|pattern" list. A chosen path that is no
// valid UTF-8 counts as cancelled.
bool Dialog_ChooseFile(bool save, const std::string& filter, const std::string& name,
                       const std::string& folder, const std::string& title, std::string* path);
// The program the choosers run. Tests point it at a stand-in, which runs
// even where dialogs are suppressed; an empty name restores "zenity".
void Dialog_SetChooserProgram(const std::string& program);

// Files the player chose in a dialog may be read (or written) although they
// lie outside the game's folders: the file sandbox fills these.
struct ChosenFileHooks {
    void (*allow_read)(const std::string& path) = nullptr;
    void (*allow_write)(const std::string& path) = nullptr;
};
extern ChosenFileHooks g_ChosenFileHooks;

// Overwrites the text's bytes with zeros, in a way the compiler keeps.
void Dialog_Wipe(std::string* text);

} // namespace platform
