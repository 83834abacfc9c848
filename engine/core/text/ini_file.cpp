/*
 * Holds an ini document as vectors of owned sections and keys and converts it from and to text. A
 * nested parser walks the text once and appends to those vectors; lookups, edits and output run
 * over them backwards, which is what makes the newest entry come first. Reads go through FindKey,
 * while writes and deletions set a dirty mark that Flush checks before it touches the file.
 * Parsing does not set the mark, so a document that was only loaded is not written back.
 */
#include "engine/core/text/ini_file.h"

#include <climits>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/os_support.h"

// The parser walks the text once. It is forgiving: stray text before the
// first section is ignored, a "[" without its "]" ends the parse, and a key
// whose value is not on its own line is dropped.
class IniFile::Parser {
  public:
    Parser(IniFile& doc, std::string_view text) : m_doc(doc), m_text(text) {}

    void Run() {
        // A UTF-8 byte order mark at the start is stepped over.
        if (m_text.substr(0, 3) == "\xEF\xBB\xBF") m_pos = 3;
        // Leading comment lines are passed before the search, so a "[" inside one of them does not
        // start a section.
        Skip();
        size_t open = m_text.find('[', m_pos);
        if (open == std::string_view::npos) return;
        m_pos = open;
        IniSection* section = ReadSection();
        // ReadKey returns null for three reasons: the text ended, a "[" is next, or a key was
        // dropped. Only the second changes the section; after a dropped key the loop simply tries
        // again from the new position.
        while (section != nullptr && m_pos < m_text.size()) {
            std::unique_ptr<IniKey> key = ReadKey();
            if (key) {
                section->keys.push_back(std::move(key));
            } else if (m_pos < m_text.size() && m_text[m_pos] == '[') {
                section = ReadSection();
            }
        }
    }

  private:
    bool AtEnd() const { return m_pos >= m_text.size(); }

    // Skips spaces, tabs, line ends and comment lines ("#" or ";" to the
    // next CR or LF). Each LF and each comment counts as a line crossed.
    void Skip() {
        while (!AtEnd()) {
            char c = m_text[m_pos];
            if (c == ' ' || c == '\t' || c == '\r') {
                ++m_pos;
            } else if (c == '\n') {
                ++m_pos;
                ++m_lines;
            } else if (c == '#' || c == ';') {
                while (!AtEnd() && m_text[m_pos] != '\r' && m_text[m_pos] != '\n')
                    ++m_pos;
                ++m_lines;
            } else {
                break;
            }
        }
    }

    // At a "[": the name runs to the next "]", untrimmed. Null when there is
    // no "]", which ends the parse.
    IniSection* ReadSection() {
        // The section is added even when one of that name exists; the two are not merged.
        size_t close = m_text.find(']', m_pos + 1);
        if (close == std::string_view::npos) {
            m_pos = m_text.size();
            return nullptr;
        }
        std::string name(m_text.substr(m_pos + 1, close - m_pos - 1));
        m_pos = close + 1;
        return m_doc.AddSection(std::move(name));
    }

    // Expects the position anywhere before a key and leaves it after the value. On null the
    // position is at the end, at a "[", or just past a key that was dropped.
    std::unique_ptr<IniKey> ReadKey() {
        Skip();
        if (AtEnd() || m_text[m_pos] == '[') return nullptr;
        size_t equals = m_text.find('=', m_pos);
        if (equals == std::string_view::npos) {
            m_pos = m_text.size();
            return nullptr;
        }
        std::string_view name = m_text.substr(m_pos, equals - m_pos);
        // Skip has already removed blanks in front of the name, so only the tail needs trimming:
        // "speed = 5" gives the name "speed".
        while (!name.empty() && IsNameTrail(name.back()))
            name.remove_suffix(1);
        m_pos = equals + 1;

        // Skip counts the line ends and comments it crosses, so a changed count means the value
        // was missing. In "a=" LF "b=1" the count rises by one, key a is dropped, and the position
        // is at b for the next call.
        int32_t lines_before = m_lines;
        Skip();
        if (m_lines != lines_before) return nullptr; // no value on the key's line

        auto key = std::make_unique<IniKey>();
        key->name = std::string(name);
        key->value = ReadValue();
        return key;
    }

    static bool IsNameTrail(char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '#' || c == ';';
    }

    // A quoted value keeps blanks, "#" and ";" up to the matching quote or the line end. An
    // unquoted one stops at a comment sign and loses trailing blanks, so "a = b c ; note" gives "b
    // c".
    std::string ReadValue() {
        // An "=" as the very last character crosses no line, so that key is kept with an empty
        // value.
        if (AtEnd()) return std::string();
        char first = m_text[m_pos];
        if (first == '"' || first == '\'') {
            ++m_pos;
            size_t start = m_pos;
            while (!AtEnd() && m_text[m_pos] != first && m_text[m_pos] != '\r' && m_text[m_pos] != '\n')
                ++m_pos;
            std::string value(m_text.substr(start, m_pos - start));
            if (!AtEnd() && m_text[m_pos] == first) {
                // The rest of the line after the closing quote is ignored.
                while (!AtEnd() && m_text[m_pos] != '\r' && m_text[m_pos] != '\n')
                    ++m_pos;
            }
            return value;
        }
        size_t start = m_pos;
        while (!AtEnd()) {
            char c = m_text[m_pos];
            if (c == '#' || c == ';' || c == '\r' || c == '\n') break;
            ++m_pos;
        }
        std::string_view value = m_text.substr(start, m_pos - start);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
            value.remove_suffix(1);
        return std::string(value);
    }

    IniFile& m_doc;
    // A view only: the text must outlive the parser. Names and values are copied into the
    // document, so nothing refers to the text afterwards.
    std::string_view m_text;
    size_t m_pos = 0;
    // Used just for the before-and-after comparison in ReadKey.
    int32_t m_lines = 0;
};

IniFile::IniFile(const std::string& file_name, bool /*load*/) : m_fileName(file_name), m_hasFileName(true) {
    std::string text;
    if (Runner_ReadSaveFile(file_name, text) || Runner_ReadBundleFile(file_name, text)) ParseText(text);
}

void IniFile::ParseText(std::string_view text) {
    Parser(*this, text).Run();
}

IniSection* IniFile::AddSection(std::string name) {
    auto section = std::make_unique<IniSection>();
    section->name = std::move(name);
    m_sections.push_back(std::move(section));
    // The section lives in its own allocation, so this pointer stays valid when the vector grows;
    // it ends when the section is deleted.
    return m_sections.back().get();
}

// Of two sections with one name only the later is seen, even for a key that just the earlier one
// holds. Deleting the later brings the earlier back into view.
IniSection* IniFile::FindSectionMutable(std::string_view name) {
    for (auto it = m_sections.rbegin(); it != m_sections.rend(); ++it) {
        if ((*it)->name == name) return it->get();
    }
    return nullptr;
}

const IniSection* IniFile::FindSection(std::string_view name) const {
    // The cast is sound because FindSectionMutable changes nothing itself; it only returns a
    // pointer that can be written through.
    return const_cast<IniFile*>(this)->FindSectionMutable(name);
}

// The result belongs to the document and must not be used after its key or section is deleted.
const IniKey* IniFile::FindKey(std::string_view section, std::string_view key) const {
    const IniSection* s = FindSection(section);
    if (s == nullptr) return nullptr;
    for (auto it = s->keys.rbegin(); it != s->keys.rend(); ++it) {
        if ((*it)->name == key) return it->get();
    }
    return nullptr;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
    const IniKey* k = FindKey(section, key);
    return std::string(k != nullptr ? std::string_view(k->value) : def);
}

void IniFile::ReadLimit(std::string_view section, std::string_view key, int64_t* value) const {
    // The default 0 makes a missing key fail the test below, just like a stored 0.
    const int32_t v = ReadInt(section, key, 0);
    if (v > 0) *value = v;
}

int32_t IniFile::ReadInt(std::string_view section, std::string_view key, int32_t def) const {
    const IniKey* k = FindKey(section, key);
    if (k == nullptr) return def;
    std::string_view v = k->value;
    size_t i = 0;
    while (i < v.size() && (v[i] == ' ' || (v[i] >= '\t' && v[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) negative = v[i++] == '-';
    int64_t n = 0;
    for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
        n = n * 10 + (v[i] - '0');
        // Stopping at 2147483648 keeps the next multiplication far from the 64-bit limit and still
        // lets the lowest value through: "-2147483648" is exact, while "3000000000" ends as
        // 2147483647.
        if (n > int64_t{INT32_MAX} + 1) n = int64_t{INT32_MAX} + 1; // saturate; clamped below
    }
    if (negative) n = -n;
    if (n > INT32_MAX) n = INT32_MAX;
    return static_cast<int32_t>(n);
}

bool IniFile::WriteString(const char* section, const char* key, const char* value) {
    // Set ahead of the checks, so the flush command writes the file even when nothing was edited
    // before it.
    m_dirty = true;
    if (section != nullptr && std::string_view(section) == "SYSTEM_COMMAND") {
        if (key != nullptr && value != nullptr && std::string_view(key) == "INI_FILE_FLUSH" &&
            std::string_view(value) == "NOW") {
            Flush();
        }
        return true;
    }
    if (section == nullptr || key == nullptr) return false;
    IniSection* s = FindSectionMutable(section);
    if (s == nullptr) s = AddSection(section);
    IniKey* k = nullptr;
    // Searches from the newest key, the same one FindKey returns, so a later read sees the new
    // value. An overwritten key keeps its place in the order.
    for (auto it = s->keys.rbegin(); it != s->keys.rend() && k == nullptr; ++it) {
        if ((*it)->name == key) k = it->get();
    }
    if (k == nullptr) {
        s->keys.push_back(std::make_unique<IniKey>());
        k = s->keys.back().get();
        k->name = key;
    }
    k->value = value != nullptr ? value : "";
    return true;
}

bool IniFile::DeleteKey(std::string_view section, std::string_view key) {
    IniSection* s = FindSectionMutable(section);
    if (s == nullptr) return false;
    for (auto it = s->keys.rbegin(); it != s->keys.rend(); ++it) {
        if ((*it)->name == key) {
            // A reverse iterator's base() is one element further on, so it is advanced first: with
            // keys a, b, c and a match on c, base() is the end and next(it).base() is c. The erase
            // invalidates the iterator, hence the immediate return.
            s->keys.erase(std::next(it).base());
            m_dirty = true;
            return true;
        }
    }
    return false;
}

bool IniFile::DeleteSection(std::string_view name) {
    for (auto it = m_sections.rbegin(); it != m_sections.rend(); ++it) {
        if ((*it)->name == name) {
            m_sections.erase(std::next(it).base());
            m_dirty = true;
            return true;
        }
    }
    return false;
}

size_t IniFile::RenderedSize() const {
    size_t size = 0;
    for (const auto& s : m_sections) {
        // The 4 covers the brackets, CR and LF; the 5 below covers the equals sign, two quotes, CR
        // and LF. Section "a" with b="1" takes 5 + 7 = 12 bytes.
        size += s->name.size() + 4;
        for (const auto& k : s->keys)
            size += k->name.size() + k->value.size() + 5;
    }
    return size;
}

// Builds and returns the text whether or not it is written, so a caller can also use it to get a
// document without a file name as text.
std::string IniFile::Flush() {
    std::string text;
    text.reserve(RenderedSize());
    for (auto s = m_sections.rbegin(); s != m_sections.rend(); ++s) {
        text += '[';
        text += (*s)->name;
        text += "]\r\n";
        for (auto k = (*s)->keys.rbegin(); k != (*s)->keys.rend(); ++k) {
            text += (*k)->name;
            text += "=\"";
            text += (*k)->value;
            text += "\"\r\n";
        }
    }
    if (m_dirty && m_hasFileName) Runner_WriteSaveFile(m_fileName, text);
    m_dirty = false;
    return text;
}

// The pointers are borrowed; adding sections leaves them valid, deleting one ends its pointer.
std::vector<const IniSection*> IniFile::Sections() const {
    std::vector<const IniSection*> out;
    for (auto it = m_sections.rbegin(); it != m_sections.rend(); ++it)
        out.push_back(it->get());
    return out;
}
