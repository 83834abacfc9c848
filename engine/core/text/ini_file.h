// One ini document held in memory: sections of key/value pairs, parsed once
// from a file or a text, edited in memory and written back on flush.
//
// Sections and keys are kept newest first: every new section goes in front of
// the others and every new key in front of its section's keys, whether it
// comes from parsing or from a write. A lookup takes the first match, so of
// two equal names the one added last wins, and a document that is read and
// written back comes out in the reverse of the file's order. Names compare
// byte for byte (case-sensitive).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct IniKey {
    std::string name;
    std::string value;
};

struct IniSection {
    std::string name;
    // Stored oldest first; the document's order is the reverse.
    std::vector<std::unique_ptr<IniKey>> keys;
};

class IniFile {
  public:
    // An empty document with no file name.
    IniFile() = default;
    // Parses the named game file, read from the save area when it is there,
    // else from the bundle folder; a file in neither gives an empty document.
    // The file is read whatever the load flag says.
    IniFile(const std::string& file_name, bool load);

    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    // Parses the text into the document, adding to what is there.
    void ParseText(std::string_view text);

    const IniSection* FindSection(std::string_view name) const;
    const IniKey* FindKey(std::string_view section, std::string_view key) const;

    std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
    // The value read as a decimal integer: leading whitespace and a sign are
    // allowed, reading stops at the first non-digit, no digits give 0, and a
    // value beyond the 32-bit range is clamped to it.
    int32_t ReadInt(std::string_view section, std::string_view key, int32_t def) const;
    // A limit setting: the key's integer replaces *value when it is above 0
    // (a missing key, or 0 and below, keeps *value).
    void ReadLimit(std::string_view section, std::string_view key, int64_t* value) const;

    // Marks the document dirty. Section "SYSTEM_COMMAND" stores nothing: key
    // "INI_FILE_FLUSH" with value "NOW" flushes the document at once; true in
    // every case there. Otherwise a null section or key gives false; missing
    // sections and keys are created; a null value stores an empty text.
    bool WriteString(const char* section, const char* key, const char* value);

    // Remove the first match and mark the document dirty; false when none.
    bool DeleteKey(std::string_view section, std::string_view key);
    bool DeleteSection(std::string_view name);

    // Length of the text form: per section its name + 4, per key its name
    // and value + 5.
    size_t RenderedSize() const;
    // The text form: "[name]" CR LF per section, then name="value" CR LF per
    // key, in document order. When the document is dirty and has a file
    // name the text is written to that file in the save area. The dirty mark
    // is cleared either way. A failed write is not reported.
    std::string Flush();

    bool IsDirty() const { return m_dirty; }
    const std::string& FileName() const { return m_fileName; }
    bool HasFileName() const { return m_hasFileName; }
    // Sections in document order (newest first).
    std::vector<const IniSection*> Sections() const;

  private:
    class Parser;

    IniSection* AddSection(std::string name);
    IniSection* FindSectionMutable(std::string_view name);

    std::string m_fileName;
    bool m_hasFileName = false;
    bool m_dirty = false;
    // Stored oldest first; the document's order is the reverse.
    std::vector<std::unique_ptr<IniSection>> m_sections;
};
