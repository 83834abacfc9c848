/*
 * Keeps the high score table in a fixed array sorted best first and converts it to and from a byte
 * string for the save file. HighScore_Add keeps the order by inserting and shifting, so nothing
 * ever sorts the array. The s_changed flag links adding to saving: an insertion sets it, and
 * loading or saving clears it. The name for empty entries comes from the runtime's text slots,
 * which HighScore_SetStrings replaces.
 */
#include "engine/input/scores/high_score_table.h"
#include "engine/core/system/os_support.h"

#include <cstring>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/value/ref_string.h"
#include "engine/core/value/runtime_globals.h"

namespace {

constexpr const char* kFileName = "hiscore.dat";
constexpr int32_t kNameLimit = 256;

struct Entry {
    std::string name;
    bool has_name = false;
    int32_t score = 0;
};
Entry s_entries[kHighScoreEntries];
bool s_changed = false;

// Works on the unsigned value so the shifts are well defined for negative scores: 300 becomes 2C
// 01 00 00 and -1 becomes four FF bytes.
void PutInt(std::string* bytes, int32_t value) {
    uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        bytes->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Moves *at forward only on success. The cast to uint8_t keeps bytes of 80 and above from being
// sign-extended into the higher bits.
bool GetInt(const std::string& bytes, size_t* at, int32_t* value) {
    if (*at + 4 > bytes.size()) return false;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(static_cast<uint8_t>(bytes[*at + size_t(i)])) << (8 * i);
    *value = static_cast<int32_t>(v);
    *at += 4;
    return true;
}

void Replace(RefString** slot, const std::string& text) {
    // The new string goes into the slot before the old one is released, so the slot never points
    // at a released string.
    RefString* old = *slot;
    *slot = RefString_Create(text.c_str());
    if (old != nullptr) old->Release();
}

} // namespace

void HighScore_Init() {
    HighScore_Clear();
}

void HighScore_Clear() {
    // The name is copied into the entries now; a later HighScore_SetStrings does not rename
    // entries already filled.
    const RefString* empty = Runtime_HighScoreTexts().empty_name;
    for (Entry& e : s_entries)
        e = Entry{empty != nullptr ? empty->TextOrEmpty() : "", true, 0};
}

void HighScore_Add(const std::string& name, int32_t score) {
    int32_t place = 0;
    // Passing equal scores puts a newcomer below them: adding 40 to 50, 40, 40, 10 stops at index
    // 3.
    while (place < kHighScoreEntries && s_entries[place].score >= score)
        ++place;
    if (place == kHighScoreEntries) return;
    // Runs from the bottom up so no entry is overwritten before it has been moved; the last one
    // drops out.
    for (int32_t i = kHighScoreEntries - 1; i > place; --i)
        s_entries[i] = s_entries[i - 1];
    s_entries[place] = Entry{name, true, score};
    s_changed = true;
}

std::string HighScore_Name(int32_t place) {
    return place >= 1 && place <= kHighScoreEntries ? s_entries[place - 1].name : std::string();
}

int32_t HighScore_Value(int32_t place) {
    return place >= 1 && place <= kHighScoreEntries ? s_entries[place - 1].score : 0;
}

bool HighScore_Changed() {
    return s_changed;
}

std::string HighScore_Serialise() {
    std::string bytes = "HISC";
    PutInt(&bytes, 0);
    for (const Entry& e : s_entries) {
        const int32_t length = e.has_name ? int32_t(e.name.size()) : 0;
        PutInt(&bytes, length);
        bytes += e.name.substr(0, size_t(length));
        // The outer remainder turns a padding of 4 into 0: length 5 gets 3 bytes, length 8 gets
        // none.
        bytes.append(size_t((4 - length % 4) % 4), static_cast<char>(0xF0));
        PutInt(&bytes, e.score);
    }
    const int32_t total = int32_t(bytes.size());
    std::string length;
    PutInt(&length, total);
    // The total is known only now, so it replaces the placeholder 0 written after the magic.
    bytes.replace(4, 4, length);
    return bytes;
}

bool HighScore_Deserialise(const std::string& bytes) {
    size_t at = 4;
    int32_t declared = 0;
    if (bytes.size() < 8 || bytes.compare(0, 4, "HISC") != 0 || !GetInt(bytes, &at, &declared)) return false;
    if (declared > int32_t(bytes.size())) return false;
    for (Entry& e : s_entries) {
        int32_t length = 0;
        // Entries already read stay in the table and the rest keep their earlier values, yet the
        // answer is still true.
        if (!GetInt(bytes, &at, &length) || length < 0 || length > kNameLimit) return true;
        const size_t padded = size_t(length + (4 - length % 4) % 4);
        int32_t score = 0;
        // A second position reads the score while `at` stays on the name. For a first entry with
        // length 5, `at` is 12, the score is at 20 and the next entry starts at 24.
        size_t score_at = at + padded;
        if (at + padded > bytes.size() || !GetInt(bytes, &score_at, &score)) return true;
        e.has_name = length > 0;
        e.name = bytes.substr(at, size_t(length));
        e.score = score;
        at = score_at;
    }
    return true;
}

void HighScore_Load() {
    std::string bytes;
    if (Runner_ReadSaveFile(kFileName, bytes)) HighScore_Deserialise(bytes);
    s_changed = false;
}

void HighScore_Save() {
    if (s_changed) Runner_WriteSaveFile(kFileName, HighScore_Serialise());
    s_changed = false;
}

void HighScore_SetStrings(const std::string& caption, const std::string& nobody, const std::string& escape) {
    HighScoreTexts& texts = Runtime_HighScoreTexts();
    Replace(&texts.caption, caption);
    Replace(&texts.empty_name, nobody);
    Replace(&texts.close_hint, escape);
}
