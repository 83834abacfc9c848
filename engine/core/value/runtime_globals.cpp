/*
 * Creates four string records during static initialisation and deletes them at process exit;
 * Runtime_HighScoreTexts returns a reference to that one set, so a text replaced by one caller is
 * seen by all.
 */
#include "engine/core/value/runtime_globals.h"

#include <initializer_list>

#include "engine/core/value/ref_string.h"

int32_t g_NextSoundInstanceId = kVoiceIdBase + 1;

namespace {

// Owns the records for the life of the process.
struct HighScoreTextsHolder {
    HighScoreTexts texts{
        RefString_Create("Top Ten Players"),
        RefString_Create("press <Escape> to close"),
        RefString_Create("Times New Roman"),
        RefString_Create("<nobody>"),
    };
    ~HighScoreTextsHolder() {
        // delete ignores the reference count, so nobody may use these records afterwards.
        for (RefString* s : {texts.caption, texts.close_hint, texts.font_name, texts.empty_name})
            delete s;
    }
};

HighScoreTextsHolder s_highScoreTexts;

} // namespace

HighScoreTexts& Runtime_HighScoreTexts() {
    return s_highScoreTexts.texts;
}
