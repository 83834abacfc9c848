#include "platform/dialog.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <SDL.h>

namespace platform {
namespace {

std::atomic<bool> g_suppressed{false};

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

int Dialog_Show(const std::string& caption, const std::string& text, const std::vector<DialogButton>& buttons,
                int default_id) {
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
