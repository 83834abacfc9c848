// draw_highscore through the real engine wiring: the ten places of the score
// table drawn a tenth of the box apart, names from the left edge and scores
// ending at the right edge, in the current font.
#include "engine/input/scores/high_score_table.h"
#include "tests/fonts/support/text_game.h"
#include "tests/support/golden_image.h"

namespace {

using namespace text_test;

constexpr uint32_t kBlack = Rgb(0, 0, 0);
constexpr uint32_t kWhite = Rgb(255, 255, 255);

TEST(HighScoreDrawTest, PlacesAreRowsWithScoresEndingAtTheRightEdge) {
    datapack::GameDescription game = MinimalGame();
    game.fonts.push_back(BlockFont());
    TextGame run(game, 48, 96, "hiscore");
    ASSERT_TRUE(run.Started());
    Call("highscore_set_strings", {Str("Top"), Str("B"), Str("Esc")});
    Call("highscore_clear", {});
    Call("highscore_add", {Str("AB"), Num(7)});
    Call("highscore_add", {Str("DAC"), Num(12)});
    Call("draw_set_font", {Num(0)});
    Call("draw_set_colour", {Num(0xFFFFFF)});
    const std::vector<uint8_t> screen = run.Draw(kBlack, [] {
        Call("draw_highscore", {Num(1), Num(2), Num(46), Num(93)});
    });
    EXPECT_TRUE(MatchesGolden("tests/fonts/golden/high_scores.png", screen.data(), 48, 96));
    // Rows are (93 - 2) / 10 = 9 apart: "DAC" at y 2, "AB" at y 11, then the
    // empty-entry name "B" from y 20 on.
    EXPECT_EQ(PixelAt(screen, 48, 1, 2 + 2), kWhite) << "D of the best place";
    EXPECT_EQ(PixelAt(screen, 48, 1, 2 + 7), kBlack) << "D is the top half";
    EXPECT_EQ(PixelAt(screen, 48, 1, 11 + 7), kWhite) << "A of the second place";
    EXPECT_EQ(PixelAt(screen, 48, 1, 83 + 2), kWhite) << "B of the tenth place";
    EXPECT_EQ(PixelAt(screen, 48, 3, 83 + 4), kBlack) << "B is a hollow box";
    // Each score's last glyph (advance 7) ends at x 46: its cross spans
    // x 39 to 44.
    for (int32_t row : {2, 11, 83}) {
        EXPECT_EQ(PixelAt(screen, 48, 44, row + 3), kWhite) << row;
        EXPECT_EQ(PixelAt(screen, 48, 45, row + 3), kBlack) << row;
    }
    EXPECT_EQ(PixelAt(screen, 48, 32, 2 + 3), kWhite) << "12 is two glyphs";
    EXPECT_EQ(PixelAt(screen, 48, 32, 11 + 3), kBlack) << "7 is one";
    EXPECT_EQ(HighScore_Name(1), "DAC");
}

// A box from near the lowest integer to the highest: rows 429,496,727 apart,
// so only the sixth place's row (the empty-entry name "B") lands on the
// screen, at y 7; the scores end far to the left.
TEST(HighScoreDrawTest, ABoxAtTheEndsOfTheIntegerRangePutsItsRowsWhereItSays) {
    datapack::GameDescription game = MinimalGame();
    game.fonts.push_back(BlockFont());
    TextGame run(game, 48, 96, "hiscore_range");
    ASSERT_TRUE(run.Started());
    Call("highscore_set_strings", {Str("Top"), Str("B"), Str("Esc")});
    Call("highscore_clear", {});
    Call("draw_set_font", {Num(0)});
    Call("draw_set_colour", {Num(0xFFFFFF)});
    const std::vector<uint8_t> screen = run.Draw(kBlack, [] {
        Call("draw_highscore", {Num(1), Num(-2147483628.0), Num(-2147483648.0), Num(2147483647.0)});
    });
    EXPECT_EQ(PixelAt(screen, 48, 1, 7 + 2), kWhite) << "B of the sixth place";
    EXPECT_EQ(PixelAt(screen, 48, 3, 7 + 4), kBlack) << "B is a hollow box";
    EXPECT_EQ(PixelAt(screen, 48, 1, 7 - 2), kBlack) << "nothing above it";
    EXPECT_EQ(PixelAt(screen, 48, 1, 7 + 12), kBlack) << "nothing below it";
}

} // namespace
