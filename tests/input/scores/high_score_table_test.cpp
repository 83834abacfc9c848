// The ten best scores: insertion order, positions outside the table, the
// empty-entry name and the "hiscore.dat" bytes, damaged files included.
#include <gtest/gtest.h>

#include <string>

#include "engine/input/scores/high_score_table.h"

namespace {

// Joins all ten places in order as "name:score ", so one string comparison checks the whole table.
// Empty entries show up as their name and 0.
std::string Names() {
    std::string names;
    for (int32_t p = 1; p <= kHighScoreEntries; ++p)
        names += HighScore_Name(p) + ":" + std::to_string(HighScore_Value(p)) + " ";
    return names;
}

class HighScoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The empty-entry name is set before the clear, so that cleared places read as "" in these
        // tests.
        HighScore_SetStrings("Top Ten Players", "", "press <Escape> to close");
        HighScore_Clear();
    }
    void TearDown() override {
        HighScore_SetStrings("Top Ten Players", "<nobody>", "press <Escape> to close");
    }
};

TEST_F(HighScoreTest, EqualScoresGoBelowAndAFullTableKeepsItsBest) {
    // Empty places hold 0 and an equal score goes below them, so 0 finds no place.
    HighScore_Add("first", 0);
    EXPECT_EQ(HighScore_Name(1), "") << "a score that beats nobody is not entered";
    HighScore_Add("first", 50);
    HighScore_Add("second", 50);
    EXPECT_EQ(HighScore_Name(1), "first");
    EXPECT_EQ(HighScore_Name(2), "second");
    // Ten scores of 500 push both 50s out: p0 ends at place 1 and p9 at place 10.
    for (int i = 0; i < 10; ++i)
        HighScore_Add("p" + std::to_string(i), 500);
    const std::string full = Names();
    HighScore_Add("late", 500);
    EXPECT_EQ(Names(), full);
    HighScore_Add("best", 501);
    EXPECT_EQ(HighScore_Name(1), "best");
    EXPECT_EQ(HighScore_Name(10), "p8") << "the old tenth fell off";
    EXPECT_TRUE(HighScore_Changed());
    // Places run from 1 to 10; outside them the name is empty and the score 0.
    for (int32_t place : {0, 11, -3}) {
        EXPECT_EQ(HighScore_Name(place), "");
        EXPECT_EQ(HighScore_Value(place), 0);
    }
    HighScore_SetStrings("c", "---", "e");
    HighScore_Clear();
    EXPECT_EQ(HighScore_Name(1), "---");
    EXPECT_EQ(HighScore_Name(10), "---");
    EXPECT_EQ(HighScore_Value(1), 0);
}

TEST_F(HighScoreTest, FileBytesRoundTripWithPadding) {
    HighScore_Add("abcde", 30);
    HighScore_Add("abcd", 20);
    const std::string bytes = HighScore_Serialise();
    EXPECT_EQ(bytes.substr(0, 4), "HISC");
    // The length field is little-endian and counts the whole file, the 8 header bytes included.
    // Its low two bytes are enough for a table this small.
    EXPECT_EQ(uint8_t(bytes[4]) | uint8_t(bytes[5]) << 8, bytes.size());
    // "abcde", three 0xF0 bytes, the score 30; then "abcd" without padding.
    EXPECT_EQ(bytes.substr(8, 16), std::string("\x05\0\0\0abcde\xF0\xF0\xF0\x1E\0\0\0", 16));
    // The first entry takes 4 + 8 + 4 = 16 bytes, so the second starts at 8 + 16 = 24. The
    // explicit lengths keep the zero bytes in the expected strings.
    EXPECT_EQ(bytes.substr(24, 12), std::string("\x04\0\0\0abcd\x14\0\0\0", 12));
    HighScore_Clear();
    ASSERT_TRUE(HighScore_Deserialise(bytes));
    EXPECT_EQ(HighScore_Name(1), "abcde");
    EXPECT_EQ(HighScore_Value(2), 20);
    EXPECT_EQ(HighScore_Name(3), "") << "an entry without a name comes back without one";
    EXPECT_EQ(HighScore_Serialise(), bytes);
}

TEST_F(HighScoreTest, DamagedFilesLoseNothingTheyCannotRead) {
    HighScore_Add("one", 3);
    HighScore_Add("two", 2);
    HighScore_Add("three", 1);
    std::string bytes = HighScore_Serialise();
    HighScore_Clear();
    // A refused file must leave this entry in place.
    HighScore_Add("kept", 9);

    std::string longer = bytes;
    longer[4] = char(0xFF);
    EXPECT_FALSE(HighScore_Deserialise(longer)) << "a length field beyond the file";
    EXPECT_FALSE(HighScore_Deserialise("HISX" + bytes.substr(4)));
    EXPECT_FALSE(HighScore_Deserialise("HIS"));
    EXPECT_EQ(HighScore_Name(1), "kept");

    // The third entry claims 300 bytes: entries 1 and 2 load, the rest stay.
    std::string third = bytes;
    // Skips the header and two entries of 12 bytes each (length, padded name, score) to reach the
    // third length field, at 32.
    const size_t at = 8 + (4 + 4 + 4) + (4 + 4 + 4);
    third[at] = char(300 & 0xFF);
    third[at + 1] = char(300 >> 8);
    HighScore_Clear();
    HighScore_Add("a", 9);
    HighScore_Add("b", 8);
    HighScore_Add("c", 7);
    HighScore_Add("d", 6);
    EXPECT_TRUE(HighScore_Deserialise(third));
    EXPECT_EQ(Names().substr(0, 24), "one:3 two:2 c:7 d:6 :0 :");
    // An entry running past the end of the data stops the reading too.
    std::string cut = bytes.substr(0, 26);
    // The 26 bytes hold the header, all of "one" (8 to 19) and the second entry up to "tw". The
    // length field is set to match, so the header passes and only the entry is short.
    cut[4] = char(26);
    cut[5] = cut[6] = cut[7] = 0;
    HighScore_Clear();
    HighScore_Add("x", 5);
    HighScore_Add("y", 4);
    EXPECT_TRUE(HighScore_Deserialise(cut));
    EXPECT_EQ(HighScore_Name(1), "one");
    EXPECT_EQ(HighScore_Name(2), "y");
}

} // namespace
