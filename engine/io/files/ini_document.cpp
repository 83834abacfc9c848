/*
 * Keeps one current ini document behind a static pointer. Both ways of opening go through
 * IniDocument_Close, which takes the text from Flush before freeing the object, so a pointer from
 * IniDocument_Current is dead after any replacement, close or reset.
 */
#include "engine/io/files/ini_document.h"

#include <memory>

#include "engine/core/text/ini_file.h"

namespace {
std::unique_ptr<IniFile> s_current;
} // namespace

void IniDocument_Open(const std::string& name) {
    if (name.empty()) return;
    IniDocument_Close();
    s_current = std::make_unique<IniFile>(name, true);
}

void IniDocument_OpenFromText(std::string_view text) {
    IniDocument_Close();
    s_current = std::make_unique<IniFile>();
    s_current->ParseText(text);
}

std::string IniDocument_Close() {
    if (s_current == nullptr) return std::string();
    std::string text = s_current->Flush();
    s_current.reset();
    return text;
}

IniFile* IniDocument_Current() {
    return s_current.get();
}

void IniDocument_Reset() {
    s_current.reset();
}
