/*
 * Wraps SDL's clipboard calls, which are reached only after a check that SDL's video subsystem is
 * running.
 */
#include "platform/clipboard.h"

#include <SDL.h>

namespace platform {
namespace {

bool VideoStarted() {
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

} // namespace

bool Clipboard_HasText() {
    return VideoStarted() && SDL_HasClipboardText() == SDL_TRUE;
}

std::string Clipboard_GetText() {
    if (!Clipboard_HasText()) return {};
    char* text = SDL_GetClipboardText();
    std::string copy = text != nullptr ? text : "";
    // SDL allocated this buffer, so it goes back through SDL_free once copied.
    SDL_free(text);
    return copy;
}

void Clipboard_SetText(const std::string& text) {
    if (VideoStarted()) SDL_SetClipboardText(text.c_str());
}

} // namespace platform
