/*
 * Checks that the shared high score texts exist with the expected characters, a stored size that
 * matches, and a single reference.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "engine/core/value/ref_string.h"
#include "engine/core/value/runtime_globals.h"

namespace {

TEST(RuntimeGlobals, HighScoreTextsAreReadyWithOneReferenceEach) {
    const HighScoreTexts& t = Runtime_HighScoreTexts();
    struct Case {
        const RefString* text;
        const char* expected;
    } cases[] = {
        {t.caption, "Top Ten Players"},
        {t.close_hint, "press <Escape> to close"},
        {t.font_name, "Times New Roman"},
        {t.empty_name, "<nobody>"},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.text, nullptr) << c.expected;
        EXPECT_STREQ(c.text->Text(), c.expected);
        // The size excludes the terminator. A count above 1 would mean that something else had
        // taken a reference to the text.
        EXPECT_EQ(c.text->m_Size, static_cast<int32_t>(std::strlen(c.expected)));
        EXPECT_EQ(c.text->m_RefCount, 1) << c.expected;
    }
}

} // namespace
