// The one ini document the ini builtins work on. Closing it (also by
// opening another) writes a changed, named document to the save area. A
// document still open at the end of the run is dropped unwritten.
#pragma once

#include <string>
#include <string_view>

class IniFile;

// An empty name changes nothing; otherwise the current document is closed
// and the named file (save area first, then the bundle) becomes current.
void IniDocument_Open(const std::string& name);
// A nameless document parsed from the text, never written to a file.
void IniDocument_OpenFromText(std::string_view text);
// The document's text (after writing it back), or "" without a document.
std::string IniDocument_Close();
// The current document, or null.
IniFile* IniDocument_Current();
// Drops the current document unwritten.
void IniDocument_Reset();
