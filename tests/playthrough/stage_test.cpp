// Stages of the way through the game, each from save files of its own and a
// short pilot leg.
#include <gtest/gtest.h>

#include <string>

#include "tests/playthrough/support/playthrough_run.h"

namespace playthrough {

using pilot::GameView;
using route::Key_FromName;

namespace {

// A progress file: the defaults of a new game with the members given
// (`"name":value` pairs joined by commas) in place of theirs.
std::string Progress(const std::string& members) {
    std::string json = "{\"char_max_hp\":3,\"megapresent\":0,\"megaslimey\":0,\"megawigglis\":0,"
                       "\"megaflowerfluff\":0,\"finalboss\":0,\"fast\":0,\"hi\":0,\"can_duck\":0,"
                       "\"char_x\":72,\"char_y\":152,\"char_room\":4}";
    size_t from = 0;
    while (from < members.size()) {
        size_t end = members.find(',', from);
        if (end == std::string::npos) end = members.size();
        const std::string member = members.substr(from, end - from);
        const std::string key = member.substr(0, member.find(':') + 1);
        const size_t at = json.find(key);
        if (at == std::string::npos) {
            json.insert(json.size() - 1, "," + member);
        } else {
            const size_t stop = json.find_first_of(",}", at);
            json.replace(at, stop - at, member);
        }
        from = end + 1;
    }
    return json;
}

// The number a progress file holds for a member, or NaN.
double Member(const std::string& json, const std::string& name) {
    const size_t at = json.find("\"" + name + "\":");
    if (at == std::string::npos) return std::numeric_limits<double>::quiet_NaN();
    return std::stod(json.substr(at + name.size() + 3));
}

} // namespace

class StageTest : public PlaythroughRun {};

TEST_F(StageTest, CtrlShiftKDeletesBothSavesAndShowsTheTitle) {
    Boot(Progress("\"got136_152_rmSnow\":1"), "got136_152_rmSnow\n");
    ASSERT_TRUE(WaitForRoom("rmSnow", 30));
    driver->Hold(0, 10);
    ASSERT_TRUE(SaveFileExists("save.rodoro"));
    ASSERT_TRUE(SaveFileExists("presence.rodoro"));
    driver->Hold(Key_FromName("Ctrl") | Key_FromName("Shift"), 2);
    driver->Hold(Key_FromName("Ctrl") | Key_FromName("Shift") | Key_FromName("K"), 1);
    driver->Hold(0, 1);
    EXPECT_FALSE(SaveFileExists("save.rodoro"));
    EXPECT_FALSE(SaveFileExists("presence.rodoro"));
    ASSERT_TRUE(WaitForRoom("rmTitle", 30)) << driver->LastView().room_name;
    driver->Hold(0, 24);
    int32_t w = 0, h = 0;
    const std::vector<uint8_t> frame = RunnerHarness::FramePixels(&w, &h);
    EXPECT_EQ(Goldens()("title", frame, w, h), "");
    EXPECT_TRUE(errors.empty()) << errors.front();
}

} // namespace playthrough
