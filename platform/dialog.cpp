#include "platform/dialog.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>

#include <SDL.h>

namespace platform {
namespace {

std::atomic<bool> g_suppressed{false};
std::atomic<DialogAnswerer> g_answerer{nullptr};

bool EnvironmentForbidsDialogs() {
    const char* test = std::getenv("ZR_TEST");
    if (test != nullptr && std::strcmp(test, "1") == 0) return true;
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (display == nullptr || *display == '\0') && (wayland == nullptr || *wayland == '\0');
}

}  // namespace

void Dialog_SetSuppressed(bool suppressed) { g_suppressed = suppressed; }

bool Dialog_IsSuppressed() { return g_suppressed || EnvironmentForbidsDialogs(); }

void Dialog_SetAnswerer(DialogAnswerer answerer) { g_answerer = answerer; }

int Dialog_Show(const std::string& caption, const std::string& text, const std::vector<DialogButton>& buttons,
                int default_id) {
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
    if (SDL_ShowMessageBox(&box, &chosen) != 0 || chosen < 0) {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        return default_id;
    }
    return chosen;
}

}  // namespace platform

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

ChosenFileHooks g_ChosenFileHooks;

namespace {

std::string s_chooser = "zenity";

void Report(const std::string& caption, const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
}

// Runs the chooser with the arguments and collects its standard output;
// false when it cannot start or ends with a non-zero status (cancelled).
bool RunChooser(const std::vector<std::string>& arguments, std::string* output) {
    int out[2];
    if (pipe(out) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> args = {s_chooser};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const bool started = posix_spawnp(&pid, s_chooser.c_str(), &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (!started) {
        close(out[0]);
        return false;
    }
    char buffer[4096];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0)
        output->append(buffer, size_t(n));
    close(out[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        Dialog_Wipe(output);
        return false;
    }
    if (!output->empty() && output->back() == '\n') output->pop_back();
    return true;
}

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

} // namespace

void Dialog_SetChooserProgram(const std::string& program) {
    s_chooser = program;
}

void Dialog_Wipe(std::string* text) {
    volatile char* bytes = text->data();
    for (size_t i = 0; i < text->size(); ++i)
        bytes[i] = 0;
    text->clear();
}

bool Dialog_Question(const std::string& caption, const std::string& text) {
    return Dialog_Show(caption, text, {{1, "Yes"}, {0, "No"}}, 0) == 1;
}

bool Dialog_InputText(const std::string& caption, const std::string& prompt, const std::string& default_text,
                      std::string* answer) {
    if (Dialog_IsSuppressed()) {
        Report(caption, prompt);
        return false;
    }
    std::string output;
    if (!RunChooser({"--entry", "--title=" + caption, "--text=" + prompt, "--entry-text=" + default_text}, &output))
        return false;
    *answer = output;
    return true;
}

bool Dialog_Login(const std::string& caption, std::string* user, std::string* password) {
    if (Dialog_IsSuppressed()) {
        Report(caption, "login");
        return false;
    }
    std::string output;
    if (!RunChooser({"--password", "--username", "--title=" + caption}, &output)) return false;
    const size_t bar = output.find('|');
    *user = output.substr(0, bar);
    *password = bar == std::string::npos ? std::string() : output.substr(bar + 1);
    Dialog_Wipe(&output);
    return true;
}

bool Dialog_ChooseFile(bool save, const std::string& filter, const std::string& name, const std::string& folder,
                       const std::string& title, std::string* path) {
    if (Dialog_IsSuppressed()) {
        Report(title.empty() ? (save ? "Save" : "Open") : title, name);
        return false;
    }
    std::vector<std::string> args = {"--file-selection"};
    if (save) args.insert(args.end(), {"--save", "--confirm-overwrite"});
    if (!title.empty()) args.push_back("--title=" + title);
    std::string start = folder.empty() ? name : folder + "/" + name;
    if (!start.empty()) args.push_back("--filename=" + start);
    // "description|pattern|..." pairs; patterns split at ";".
    size_t at = 0;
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
    if (!RunChooser(args, &output) || output.empty() || !ValidUtf8(output)) return false;
    *path = output;
    return true;
}

} // namespace platform
