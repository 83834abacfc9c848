/*
 * Shows modal message boxes through SDL and runs an external chooser program for text entry,
 * login, file choice and the session dialogs. Dialog_Show asks the answerer first, then the
 * suppression test, and only then opens a box. RunChooser starts the program, reads its output
 * through a pipe to the end and turns its exit status into a result; the session message and
 * question fall back on a box only when it did not start. A DialogSession's lock orders the thread
 * showing a dialog against one calling Dialog_Close.
 */
#include "platform/dialog.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <SDL.h>

namespace platform {
namespace {

std::atomic<bool> g_suppressed{false};
std::atomic<DialogAnswerer> g_answerer{nullptr};

// Either display variable is enough to allow dialogs, and an empty one counts as unset. ZR_TEST
// forbids them only when it is exactly "1".
bool EnvironmentForbidsDialogs() {
    const char* test = std::getenv("ZR_TEST");
    if (test != nullptr && std::strcmp(test, "1") == 0) return true;
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (display == nullptr || *display == '\0') && (wayland == nullptr || *wayland == '\0');
}

} // namespace

void Dialog_SetSuppressed(bool suppressed) {
    g_suppressed = suppressed;
}

bool Dialog_IsSuppressed() {
    // The environment is read again on each call and outweighs the flag: clearing the flag opens
    // nothing where no display is set.
    return g_suppressed || EnvironmentForbidsDialogs();
}

void Dialog_SetAnswerer(DialogAnswerer answerer) {
    g_answerer = answerer;
}

int Dialog_Show(const std::string& caption, const std::string& text, const std::vector<DialogButton>& buttons,
                int default_id) {
    // Loaded once into a local, so a thread that clears the answerer between the test and the call
    // cannot leave a null to be called.
    if (DialogAnswerer answerer = g_answerer.load()) return answerer(text, buttons);
    if (Dialog_IsSuppressed()) {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        std::fflush(stderr);
        return default_id;
    }
    std::vector<SDL_MessageBoxButtonData> data;
    data.reserve(buttons.size());
    for (const DialogButton& b : buttons) {
        Uint32 flags = b.id == default_id ? SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT : 0;
        data.push_back(SDL_MessageBoxButtonData{flags, b.id, b.text.c_str()});
    }
    SDL_MessageBoxData box{};
    box.flags = SDL_MESSAGEBOX_ERROR;
    box.title = caption.c_str();
    box.message = text.c_str();
    box.numbuttons = static_cast<int>(data.size());
    box.buttons = data.data();
    int chosen = default_id;
    // SDL may report -1 when the box is closed without a button, which becomes the default answer.
    // Button ids must therefore not be negative.
    if (SDL_ShowMessageBox(&box, &chosen) != 0 || chosen < 0) {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        return default_id;
    }
    return chosen;
}

} // namespace platform

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

ChosenFileHooks g_ChosenFileHooks;

namespace {

constexpr const char* kChooser = "zenity";

std::mutex s_chooserLock;
std::string s_chooser = kChooser;
// Set while a named program replaces kChooser; it lets that program run although dialogs are
// suppressed. Changed together with s_chooser under the lock.
bool s_chooserStandIn = false;

void Report(const std::string& caption, const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
}

// The program and whether it may run now.
bool Chooser(std::string* program) {
    std::lock_guard<std::mutex> guard(s_chooserLock);
    *program = s_chooser;
    return s_chooserStandIn || !Dialog_IsSuppressed();
}

enum class ChooserResult { kAnswered, kCancelled, kNotStarted };

// Runs the chooser with the arguments and collects its standard output:
// answered on a zero exit status, cancelled on any other end (or when the
// session was closed), not started when the program cannot run. The chooser
// runs in a process group of its own, which closing the session ends.
ChooserResult RunChooser(const std::vector<std::string>& arguments, std::string* output,
                         DialogSession* session = nullptr) {
    std::string program;
    // Suppression also ends as kNotStarted, which is why callers ask Dialog_IsSuppressed again
    // before they print the text.
    if (!Chooser(&program)) return ChooserResult::kNotStarted;
    int out[2];
    // Close-on-exec keeps both ends out of other programs started meanwhile; a stray copy of the
    // write end would keep the read loop below from ending.
    if (pipe2(out, O_CLOEXEC) != 0) return ChooserResult::kNotStarted;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child's group id equal its process id, so the stored pid also names the
    // group Dialog_Close signals.
    posix_spawnattr_setpgroup(&attributes, 0);
    std::vector<std::string> args = {program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into the strings of args, which must not change from here until the spawn.
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    bool started = false;
    bool closed_first = false;
    {
        // The closed test, the spawn and the storing of the pid share one lock: a close comes
        // either before, and nothing starts, or after, and finds the pid. Without a session the
        // guard stays empty.
        std::unique_lock<std::mutex> guard;
        if (session != nullptr) guard = std::unique_lock<std::mutex>(session->lock);
        closed_first = session != nullptr && session->closed;
        if (!closed_first) {
            started = posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), environ) == 0;
            if (started && session != nullptr) session->chooser = pid;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent's write end has to go, or the read loop would never see the end of the output.
    close(out[1]);
    if (!started) {
        close(out[0]);
        return closed_first ? ChooserResult::kCancelled : ChooserResult::kNotStarted;
    }
    char buffer[4096];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) != 0) {
        if (n > 0)
            output->append(buffer, size_t(n));
        else if (errno != EINTR)
            break;
    }
    close(out[0]);
    // Until it is reaped the chooser's process id stays its own: the session
    // forgets it first, so a close never signals another process.
    if (session != nullptr) {
        std::lock_guard<std::mutex> guard(session->lock);
        session->chooser = -1;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A chooser killed by the signal from Dialog_Close has no exit status and so lands here too.
    // Partial output may hold a password, hence the wipe.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        Dialog_Wipe(output);
        return ChooserResult::kCancelled;
    }
    if (!output->empty() && output->back() == '\n') output->pop_back();
    return ChooserResult::kAnswered;
}

// Takes the length of each sequence from its lead byte and wants that many continuation bytes:
// 0xC3 0xA9 has 0xC3 >> 5 == 6, so one extra byte, and 0xA9 & 0xC0 is 0x80. A text cut off inside
// a sequence fails, an empty one passes.
bool ValidUtf8(const std::string& text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        int extra = *p < 0x80 ? 0 : (*p >> 5) == 6 ? 1 : (*p >> 4) == 14 ? 2 : (*p >> 3) == 30 ? 3 : -1;
        if (extra < 0 || end - p <= extra) return false;
        for (int i = 1; i <= extra; ++i)
            if ((p[i] & 0xC0) != 0x80) return false;
        p += extra + 1;
    }
    return true;
}

// The message box of a session: not opened once the session is closed (the
// default answer then), and marked open while it shows.
int SessionBox(const std::string& caption, const std::string& text, const std::vector<DialogButton>& buttons,
               int default_id, DialogSession* session) {
    {
        std::lock_guard<std::mutex> guard(session->lock);
        if (session->closed) return default_id;
        session->box_open = true;
    }
    // Shown without the lock, so Dialog_Close can return false at once instead of waiting for the
    // player.
    const int chosen = Dialog_Show(caption, text, buttons, default_id);
    std::lock_guard<std::mutex> guard(session->lock);
    session->box_open = false;
    return chosen;
}

} // namespace

void Dialog_SetChooserProgram(const std::string& program) {
    std::lock_guard<std::mutex> guard(s_chooserLock);
    s_chooserStandIn = !program.empty();
    s_chooser = program.empty() ? kChooser : program;
}

bool Dialog_Close(DialogSession* session) {
    std::lock_guard<std::mutex> guard(session->lock);
    session->closed = true;
    // The negative id signals the whole group. The test matters: -1 would turn into process 1. The
    // chooser is not waited for here; RunChooser reaps it.
    if (session->chooser > 0) kill(-pid_t(session->chooser), SIGTERM);
    return !session->box_open;
}

void Dialog_Wipe(std::string* text) {
    volatile char* bytes = text->data();
    // Has to come before clear(), after which size() is 0 and the loop would touch nothing.
    for (size_t i = 0; i < text->size(); ++i)
        bytes[i] = 0;
    text->clear();
}

bool Dialog_Question(const std::string& caption, const std::string& text) {
    return Dialog_Show(caption, text, {{1, "Yes"}, {0, "No"}}, 0) == 1;
}

void Dialog_MessageInSession(const std::string& caption, const std::string& text, DialogSession* session) {
    std::string output;
    // RunChooser knows nothing of the answerer, so it is tested first. A cancelled message also
    // returns, as it has been shown or its session closed.
    if (g_answerer.load() == nullptr && RunChooser({"--info", "--title=" + caption, "--text=" + text},
                                                   &output, session) != ChooserResult::kNotStarted)
        return;
    SessionBox(caption, text, {{1, "OK"}}, 1, session);
}

bool Dialog_QuestionInSession(const std::string& caption, const std::string& text, DialogSession* session) {
    std::string output;
    if (g_answerer.load() == nullptr) {
        const ChooserResult result =
            RunChooser({"--question", "--title=" + caption, "--text=" + text}, &output, session);
        if (result != ChooserResult::kNotStarted) return result == ChooserResult::kAnswered;
    }
    return SessionBox(caption, text, {{1, "Yes"}, {0, "No"}}, 0, session) == 1;
}

bool Dialog_InputText(const std::string& caption, const std::string& prompt, const std::string& default_text,
                      std::string* answer, DialogSession* session) {
    std::string output;
    const ChooserResult result =
        RunChooser({"--entry", "--title=" + caption, "--text=" + prompt, "--entry-text=" + default_text},
                   &output, session);
    if (result == ChooserResult::kNotStarted && Dialog_IsSuppressed()) Report(caption, prompt);
    if (result != ChooserResult::kAnswered) return false;
    *answer = output;
    return true;
}

bool Dialog_Login(const std::string& caption, std::string* user, std::string* password,
                  DialogSession* session) {
    std::string output;
    const ChooserResult result =
        RunChooser({"--password", "--username", "--title=" + caption}, &output, session);
    if (result == ChooserResult::kNotStarted && Dialog_IsSuppressed()) Report(caption, "login");
    if (result != ChooserResult::kAnswered) return false;
    // Splits at the first bar: "ann|p|q" gives user "ann" and password "p|q". Without a bar all of
    // it is the user and the password is empty.
    const size_t bar = output.find('|');
    *user = output.substr(0, bar);
    *password = bar == std::string::npos ? std::string() : output.substr(bar + 1);
    Dialog_Wipe(&output);
    return true;
}

bool Dialog_ChooseFile(bool save, const std::string& filter, const std::string& name,
                       const std::string& folder, const std::string& title, std::string* path) {
    std::vector<std::string> args = {"--file-selection"};
    if (save) args.insert(args.end(), {"--save", "--confirm-overwrite"});
    if (!title.empty()) args.push_back("--title=" + title);
    std::string start = folder.empty() ? name : folder + "/" + name;
    if (!start.empty()) args.push_back("--filename=" + start);
    // "description|pattern|..." pairs; patterns split at ";".
    size_t at = 0;
    // "Text|*.txt;*.md": bar is 4, end becomes the size 15, and the filter reads "Text | *.txt
    // *.md"; at is then 16 and the loop ends. A last description without a bar is dropped.
    while (at < filter.size()) {
        size_t bar = filter.find('|', at);
        if (bar == std::string::npos) break;
        size_t end = filter.find('|', bar + 1);
        if (end == std::string::npos) end = filter.size();
        std::string patterns = filter.substr(bar + 1, end - bar - 1);
        for (char& c : patterns)
            if (c == ';') c = ' ';
        args.push_back("--file-filter=" + filter.substr(at, bar - at) + " | " + patterns);
        at = end + 1;
    }
    std::string output;
    const ChooserResult result = RunChooser(args, &output);
    if (result == ChooserResult::kNotStarted && Dialog_IsSuppressed())
        Report(title.empty() ? (save ? "Save" : "Open") : title, name);
    // An empty answer counts as cancelled even on a zero exit status.
    if (result != ChooserResult::kAnswered || output.empty() || !ValidUtf8(output)) return false;
    *path = output;
    return true;
}

} // namespace platform
