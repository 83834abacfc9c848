// OPTN in either layout, and LANG.
#include "tools/datapack/chunk_writers.h"

namespace datapack {

namespace optn = data_format::optn;

namespace {

// The count comes first, then name and value in turn, both as string references. Both layouts end
// with this list.
void WriteConstants(DataBuilder& out, const std::vector<Constant>& constants) {
    out.U32(uint32_t(constants.size()));
    for (const Constant& constant : constants) {
        out.StringRef(constant.name);
        out.StringRef(constant.value);
    }
}

// The older layout: one word per option, in the order of its offsets.
void WriteOlderLayout(DataBuilder& out, const Options& o) {
    // Spreads one bit of the flags word into a full word of 0 or 1. Fields are found by offset, so
    // a word added or left out would move all that follow.
    auto flag = [&](uint32_t bit) { out.U32((o.flags & bit) != 0 ? 1 : 0); };
    flag(optn::kFullScreen);         // 0
    flag(0x2);                       // 4
    flag(optn::kNewAudio);           // 8
    flag(0x8);                       // 12
    flag(optn::kShowCursor);         // 16
    out.I32(o.ignored_words[0]);     // 20
    flag(0x20);                      // 24
    flag(0x40);                      // 28
    out.U32(o.window_colour);        // 32
    flag(optn::kChangeDisplayMode);  // 36
    out.I32(o.colour_depth);         // 40
    out.I32(o.resolution);           // 44
    out.I32(o.frequency);            // 48
    flag(0x100);                     // 52
    out.I32(o.ignored_words[1]);     // 56
    flag(optn::kAltEnterFullScreen); // 60
    // Five bits in rising order fill five words, 0x400 at 64 and 0x4000 at 80.
    for (uint32_t bit : {0x400u, 0x800u, 0x1000u, 0x2000u, 0x4000u})
        flag(bit);                     // 64..80
    out.I32(o.ignored_words[2]);       // 84
    flag(optn::kFreezeInactive);       // 88
    flag(0x10000);                     // 92
    out.Zeros(8);                      // 96, 100
    out.StringRef(o.text_reference);   // 104
    flag(0x20000);                     // 108
    out.U32(o.ignored_switch ? 1 : 0); // 112
    flag(0x40000);                     // 116
    out.U32(0);                        // 120
    flag(0x100000);                    // 124
    flag(optn::kAbortOnError);         // 128
    flag(0x400000);                    // 132
    // The last fixed word covers bytes 136 to 139, so the constants' count that the caller writes
    // next lands at 140.
    flag(optn::kVersion5Only);         // 136
}

} // namespace

bool WriteOptions(WriteContext& c) {
    const Options& o = c.game.options;
    DataBuilder& out = c.out;
    out.BeginChunk(data_format::kTagOPTN);
    // The older layout has no marker or layout version and spreads its flags over separate words;
    // the newer one keeps them packed in one.
    if (o.older_layout) {
        WriteOlderLayout(out, o);
        WriteConstants(out, o.constants);
        return true;
    }
    // The marker tells the layouts apart: the older one starts with a flag word of 0 or 1, which
    // is never negative, while this word has its sign bit set.
    out.U32(0x80000000u); // marker: any negative word
    out.I32(o.layout_version);
    out.U32(o.flags);
    out.U32(0);
    out.I32(o.ignored_words[0]);
    out.U32(o.window_colour);
    out.I32(o.colour_depth);
    out.I32(o.resolution);
    out.I32(o.frequency);
    // The three ignored words are not adjacent as a group: the first comes before the colour and
    // the other two after the frequency.
    out.I32(o.ignored_words[1]);
    out.I32(o.ignored_words[2]);
    out.Zeros(8);
    out.StringRef(o.text_reference);
    out.U32(o.ignored_switch ? 1 : 0);
    WriteConstants(out, o.constants);
    return true;
}

bool WriteLanguages(WriteContext& c) {
    const Languages& l = c.game.languages;
    DataBuilder& out = c.out;
    // All languages are checked before the chunk is begun. Their entries are written without a
    // count of their own, so a list of another length would shift everything behind it.
    for (const Language& language : l.languages) {
        if (language.entries.size() != l.identifiers.size()) {
            return c.Fail("language \"%s\" has %zu entries for %zu identifiers", language.name.c_str(),
                          language.entries.size(), l.identifiers.size());
        }
    }
    out.BeginChunk(data_format::kTagLANG);
    out.U32(1);
    out.U32(uint32_t(l.languages.size()));
    out.U32(uint32_t(l.identifiers.size()));
    // The identifiers are written once, and entry k of each language belongs to identifier k. With
    // 3 identifiers and 2 languages that makes 3 + 2 * (2 + 3) = 13 string references.
    for (const std::string& identifier : l.identifiers)
        out.StringRef(identifier);
    for (const Language& language : l.languages) {
        out.StringRef(language.name);
        out.StringRef(language.region);
        for (const std::string& entry : language.entries)
            out.StringRef(entry);
    }
    return true;
}

} // namespace datapack
