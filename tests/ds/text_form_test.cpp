#include <chrono>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/core/value/ref_array.h"
#include "engine/core/value/value_array.h"
#include "engine/ds/ds_grid.h"
#include "engine/ds/ds_list.h"
#include "engine/ds/ds_map.h"
#include "engine/ds/ds_priority.h"
#include "engine/ds/ds_queue.h"
#include "engine/ds/ds_stack.h"
#include "engine/ds/ds_text.h"
#include "tests/ds/ds_test_support.h"

namespace {

using TextFormTest = DsTest;

// One structure behind a uniform face, so that every kind runs through the
// same round-trip and damage checks.
struct Structure {
    std::string name;
    std::function<std::string()> write;
    std::function<bool(const char*)> read;
};

struct Kinds {
    CDS_List list;
    CDS_Map map;
    CDS_Stack stack;
    CDS_Queue queue;
    CDS_Priority priority;
    CDS_Grid grid{0, 0};

    std::vector<Structure> All() {
        return {
            {"list", [this] { return list.WriteText(); },
             [this](const char* t) { return list.ReadText(t, false); }},
            {"map", [this] { return map.WriteText(); },
             [this](const char* t) { return map.ReadText(t, false); }},
            {"stack", [this] { return stack.WriteText(); },
             [this](const char* t) { return stack.ReadText(t, false); }},
            {"queue", [this] { return queue.WriteText(); },
             [this](const char* t) { return queue.ReadText(t, false); }},
            {"priority", [this] { return priority.WriteText(); },
             [this](const char* t) { return priority.ReadText(t, false); }},
            {"grid", [this] { return grid.WriteText(); },
             [this](const char* t) { return grid.ReadText(t, false); }},
        };
    }
};

// Texts of every kind written by hand from the record layout.
struct Golden {
    const char* name;
    const char* text;
};
const Golden kGolden[] = {
    // list: 302, count 2, number 1.0, string "ab"
    {"list", "2E0100000200000000000000000000000000F03F01000000020000006162"},
    // map: 402, count 1, key "k", value 1.0
    {"map", "92010000010000000100000001000000"
            "6B"
            "00000000000000000000F03F"},
    // stack: 102, count 2, int32 7 (bottom), undefined (top)
    {"stack", "66000000"
              "02000000"
              "0700000007000000"
              "05000000"},
    // queue: 202, tail 2, head 1, capacity 3: a dead slot, a live one, a spare
    {"queue", "CA000000"
              "02000000"
              "01000000"
              "03000000"
              "0000000000000000000000C0"
              "0A000000FFFFFFFFFFFFFFFF"
              "0000000000000000"
              "00000000"},
    // priority: 502, count 1, priority 5.0, value "a"
    {"priority", "F6010000"
                 "01000000"
                 "000000000000000000001440"
                 "010000000100000061"},
    // grid: 602, 2 x 3, cells by columns: int32 0, 1, 2, 10, 11, 12
    {"grid", "5A020000"
             "02000000"
             "03000000"
             "0700000000000000"
             "0700000001000000"
             "0700000002000000"
             "070000000A000000"
             "070000000B000000"
             "070000000C000000"},
};

TEST_F(TextFormTest, GoldenTextsRoundTripByteForByte) {
    Kinds kinds;
    auto all = kinds.All();
    for (size_t i = 0; i < all.size(); ++i) {
        ASSERT_EQ(all[i].name, kGolden[i].name);
        ASSERT_TRUE(all[i].read(kGolden[i].text)) << kGolden[i].name;
        EXPECT_EQ(all[i].write(), kGolden[i].text) << kGolden[i].name;
    }
    EXPECT_EQ(kinds.queue.Size(), 1);
    EXPECT_EQ(kinds.queue.Head()->v64, -1);
    EXPECT_EQ(kinds.grid.Cell(1, 2)->v32, 12);
    EXPECT_STREQ(RValue_TextOrEmpty(kinds.list.GetItem(1)[0]), "ab");
}

TEST_F(TextFormTest, WritersProduceTheLayout) {
    CDS_List list;
    list.Add(*Val(1.0));
    list.Add(*Val::Str("ab"));
    EXPECT_EQ(list.WriteText(), kGolden[0].text);

    CDS_Grid grid(2, 3);
    for (int32_t x = 0; x < 2; ++x) {
        for (int32_t y = 0; y < 3; ++y)
            DSGrid_SetCell(&grid, x, y, *Val::I32(10 * x + y));
    }
    EXPECT_EQ(grid.WriteText(), kGolden[5].text);

    CDS_List marked;
    marked.Add(*Val::Kind(VALUE_REAL | kDsMapMark, 0)); // marks are not written
    EXPECT_EQ(marked.WriteText(), "2E01000001000000000000000000000000000000");
}

TEST_F(TextFormTest, OlderRecordsAndTheLegacyValueForm) {
    CDS_List list;
    // 301: number 2.0, a bool (reads no payload: false), string "z"
    ASSERT_TRUE(list.ReadText("2D010000"
                              "03000000"
                              "000000000000000000000040"
                              "0D000000"
                              "01000000"
                              "01000000"
                              "7A",
                              false));
    ASSERT_EQ(list.Size(), 3);
    EXPECT_EQ(list.GetItem(0)->real, 2.0);
    EXPECT_EQ(list.GetItem(1)->Kind(), VALUE_BOOL);
    EXPECT_EQ(list.GetItem(1)->real, 0.0);
    EXPECT_STREQ(RValue_TextOrEmpty(*list.GetItem(2)), "z");

    // Legacy flag: every value is (kind, double, string) and reads as the string.
    CDS_Stack stack;
    ASSERT_TRUE(stack.ReadText("66000000"
                               "01000000"
                               "00000000"
                               "0000000000000000"
                               "020000006869",
                               true));
    EXPECT_STREQ(RValue_TextOrEmpty(*stack.Top()), "hi");
    EXPECT_FALSE(list.ReadText("2F010000"
                               "00000000",
                               false)); // 303 is no list
}

TEST_F(TextFormTest, LegacyMapText) {
    struct Case {
        const char* text;
        bool ok;
        int32_t size;
    };
    const Case cases[] = {
        {"0:3FF0:4000", true, 1},
        {"1:6B:3FF0", true, 1},
        {"3:6B:6C,0:4000:4008,", true, 2},
        {"1:6B:3FF0,1:6B:4000", true, 1},        // a repeated key keeps its first value
        {"4:6B:3FF0", false, 0},                 // digit out of range
        {"1:6:3FF0", false, 0},                  // odd number of digits
        {"0:3ff0:4000", false, 0},               // lowercase is not a digit here
        {"0:3FF000000000000000:4000", false, 0}, // more than 8 bytes
        {"0:3FF0", false, 0},                    // no value field
    };
    for (const auto& c : cases) {
        CDS_Map map;
        map.Add(*Val::Str("before"), *Val(0.0));
        EXPECT_EQ(map.ReadText(c.text, false), c.ok) << c.text;
        EXPECT_EQ(map.Size(), c.ok ? c.size : 1) << c.text;
    }
    CDS_Map map;
    ASSERT_TRUE(map.ReadText("0:3FF0:4000", false));
    EXPECT_EQ(map.Find(*Val(1.0))->value.real, 2.0);
    ASSERT_TRUE(map.ReadText("1:6B:3FF0", false));
    EXPECT_EQ(map.Find(*Val::Str("k"))->value.real, 1.0);
}

TEST_F(TextFormTest, ArraysRoundTripAndCyclesAreCutShort) {
    Val array;
    for (int i = 0; i < 3; ++i) {
        Val item(i);
        Array_SetValue(&array.v, &item.v, 32000 + i); // row 1
    }
    CDS_List list;
    list.Add(*array);
    CDS_List back;
    ASSERT_TRUE(back.ReadText(list.WriteText().c_str(), false));
    const RValue* read = back.GetItem(0);
    ASSERT_EQ(read->Kind(), VALUE_ARRAY);
    ASSERT_EQ(read->arr->m_RowCount, 2);
    EXPECT_EQ(read->arr->m_Rows[0].m_Length, 0);
    ASSERT_EQ(read->arr->m_Rows[1].m_Length, 3);
    EXPECT_EQ(read->arr->m_Rows[1].m_Items[2].real, 2.0);
    EXPECT_EQ(back.WriteText(), list.WriteText());

    // An array that holds itself: the inner occurrence is written empty.
    Val cyclic;
    Val one(1.0);
    Array_SetValue(&cyclic.v, &one.v, 0);
    Val self(cyclic);
    Array_SetValue(&cyclic.v, &self.v, 1);
    CDS_List holder;
    holder.Add(*cyclic);
    std::string text = holder.WriteText();
    EXPECT_EQ(text, "2E0100000100000002000000010000000200000000000000000000000000F03F0200000000000000");
    // Break the cycle so the test does not leak the array.
    RValue_SetUndefined(&cyclic.v.arr->m_Rows[0].m_Items[1]);
}

TEST_F(TextFormTest, UnsupportedKindsWriteOnlyTheirKind) {
    int object = 0;
    CDS_List list;
    list.Add(*Val(RValue::Object(reinterpret_cast<QbObjectBase*>(&object))));
    std::string text = list.WriteText();
    EXPECT_EQ(text, "2E0100000100000006000000");
    EXPECT_EQ(DebugText(), "Attempting to WriteValue for unsupported type 6\n");
    CDS_List back;
    ASSERT_TRUE(back.ReadText(text.c_str(), false));
    EXPECT_EQ(back.GetItem(0)->Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(
        DebugText(),
        "Attempting to WriteValue for unsupported type 6\nAttempting to ReadValue for unsupported type 6\n");
}

TEST_F(TextFormTest, ReadsNeverTakePointersOrMarksFromTheText) {
    CDS_List list;
    // ptr with a payload, then number 4 with the map mark set in its kind word
    ASSERT_TRUE(list.ReadText("2E010000"
                              "02000000"
                              "03000000EFBEADDE00000000"
                              "00000080"
                              "0000000000001040",
                              false));
    EXPECT_EQ(list.GetItem(0)->Kind(), VALUE_PTR);
    EXPECT_EQ(list.GetItem(0)->ptr, nullptr);
    EXPECT_EQ(list.GetItem(1)->kind, static_cast<uint32_t>(VALUE_REAL));
}

// Every cut of every golden text, and texts with bad counts, are refused and
// leave the structure exactly as it was.
TEST_F(TextFormTest, DamagedTextsAreRefusedWithoutChange) {
    Kinds kinds;
    auto all = kinds.All();
    for (size_t i = 0; i < all.size(); ++i) {
        ASSERT_TRUE(all[i].read(kGolden[i].text));
        const std::string before = all[i].write();
        const std::string golden = kGolden[i].text;
        for (size_t cut = 0; cut + 2 <= golden.size(); cut += 2) {
            EXPECT_FALSE(all[i].read(golden.substr(0, cut).c_str())) << all[i].name << " cut at " << cut;
            ASSERT_EQ(all[i].write(), before) << all[i].name;
        }
        std::string huge = golden.substr(0, 8) + "FFFFFF7F" + golden.substr(16);
        std::string negative = golden.substr(0, 8) + "FFFFFFFF" + golden.substr(16);
        for (const std::string& bad : {huge, negative, std::string("0000000000000000")}) {
            EXPECT_FALSE(all[i].read(bad.c_str())) << all[i].name << ": " << bad;
            ASSERT_EQ(all[i].write(), before) << all[i].name;
        }
    }
    // A queue whose head lies beyond its tail.
    EXPECT_FALSE(kinds.queue.ReadText("CA000000"
                                      "00000000"
                                      "01000000"
                                      "00000000",
                                      false));
    // A list read in place of a map, and a map in place of a list.
    EXPECT_FALSE(kinds.map.ReadText(kGolden[0].text, false));
    EXPECT_FALSE(kinds.list.ReadText(kGolden[1].text, false));
    EXPECT_EQ(kinds.map.Size(), 1);
    EXPECT_EQ(kinds.list.Size(), 2);
}

// Random damage to the golden texts (older kind numbers included): whatever
// a reader accepts must write back to a text that reads again and settles;
// whatever it refuses must leave the structure unchanged.
TEST_F(TextFormTest, FuzzedTextsNeverCrashOrHalfChange) {
    std::mt19937 rng(20240611);
    const char digits[] = "0123456789ABCDEF";
    Kinds kinds;
    auto all = kinds.All();
    auto start = std::chrono::steady_clock::now();
    int accepted = 0;
    for (int round = 0; round < 30000; ++round) {
        size_t k = rng() % all.size();
        ASSERT_TRUE(all[k].read(kGolden[k].text));
        std::string text = kGolden[k].text;
        if (rng() % 2 == 0) { // the older kind number: 302 -> 301 and so on
            int low = std::stoi(text.substr(0, 2), nullptr, 16) - 1;
            text[0] = digits[low / 16];
            text[1] = digits[low % 16];
        }
        int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits && !text.empty(); ++e) {
            size_t at = rng() % text.size();
            switch (rng() % 3) {
            case 0:
                text[at] = digits[rng() % 16];
                break;
            case 1:
                text.erase(at, 2);
                break;
            default:
                text.insert(at, std::string(1, digits[rng() % 16]) + digits[rng() % 16]);
                break;
            }
        }
        const std::string before = all[k].write();
        if (all[k].read(text.c_str())) {
            // A kind that only older records carry (read with a zero
            // payload) is written as its kind and reads back undefined, so
            // the text settles after the second writing.
            ++accepted;
            ASSERT_TRUE(all[k].read(all[k].write().c_str())) << all[k].name << ": " << text;
            std::string settled = all[k].write();
            ASSERT_TRUE(all[k].read(settled.c_str())) << all[k].name << ": " << text;
            std::string again = all[k].write();
            if (all[k].name == "map") {
                // Array keys hash by their record's address, so the walk
                // order of a map read afresh may differ; its size may not.
                ASSERT_EQ(again.size(), settled.size()) << text;
            } else {
                ASSERT_EQ(again, settled) << all[k].name << ": " << text;
            }
        } else {
            ASSERT_EQ(all[k].write(), before) << all[k].name << ": " << text;
        }
    }
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    RecordProperty("fuzz_ms", static_cast<int>(ms.count()));
    RecordProperty("fuzz_accepted", accepted);
    EXPECT_GT(accepted, 0);
}

} // namespace
