// The system clipboard's plain text (UTF-8). Without a video layer there is
// no clipboard: it holds no text and setting it does nothing.
#pragma once

#include <string>

namespace platform {

bool Clipboard_HasText();
// The text, or "" when there is none or it cannot be read.
std::string Clipboard_GetText();
// Empties the clipboard, then stores a non-empty text.
void Clipboard_SetText(const std::string& text);

} // namespace platform
