/*
 * Reads the language table into g_Languages as pointers into the data image, so the image must
 * outlive the table. Language_Load clears the old table, fills a local one and moves it into the
 * global only after all texts have passed.
 */
#include "engine/runner/data/language.h"

#include "engine/runner/data/data_format.h"

namespace lang = data_format::lang;

LanguageTable g_Languages;

void Language_Clear() {
    g_Languages = LanguageTable{};
}

bool Language_Load(const DataImage& image, const Chunk& chunk, std::string* error) {
    Language_Clear();
    ChunkReader reader(image, chunk, error);
    int32_t languages = 0;
    int32_t entries = 0;
    if (!reader.Int(lang::kLanguageCount, &languages, "language count") ||
        !reader.Int(lang::kEntryCount, &entries, "entry count")) {
        return false;
    }
    // Having no languages or entries counts as success.
    if (languages <= 0 || entries <= 0) return true;

    // Identifiers, then one record of (entries + 2) words per language.
    const uint64_t words = uint64_t(entries) + uint64_t(languages) * (uint64_t(entries) + 2);
    // The sum is 64-bit so large counts don't wrap: 2 languages of 3 entries need 3 + 2 * 5 = 13
    // words. HasBody goes first because the subtraction would wrap on a shorter body.
    if (!reader.HasBody(lang::kEntries, 0) || words > (chunk.length - lang::kEntries) / 4) {
        return reader.Fail("%d languages of %d entries do not fit in the %u-byte body", languages, entries,
                           chunk.length);
    }
    LanguageTable table;
    size_t position = lang::kEntries;
    // Each call moves on one word, so the calls below must follow the file's order.
    auto text = [&](const char** out, const char* what) {
        const bool ok = reader.Text(image.U32(reader.At(position)), out, what);
        position += 4;
        return ok;
    };
    table.identifiers.resize(size_t(entries));
    for (const char*& identifier : table.identifiers) {
        if (!text(&identifier, "entry identifier")) return false;
    }
    table.languages.resize(size_t(languages));
    for (LanguageRecord& record : table.languages) {
        if (!text(&record.name, "language name") || !text(&record.region, "language region")) return false;
        record.entries.resize(size_t(entries));
        for (const char*& entry : record.entries) {
            if (!text(&entry, "language entry")) return false;
        }
    }
    table.current = 0;
    g_Languages = std::move(table);
    return true;
}
