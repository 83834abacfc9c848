// Sprites and backgrounds added from addresses in a real run against a local
// server: the add answers at once with an empty slot, and the image-loaded
// event (Other 60) comes once the data is in the slot, with the address, the
// slot, the HTTP status and whether anything arrived.
#include <chrono>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "engine/ds/ds_map.h"
#include "engine/ds/ds_services.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/runner/resources/resource_lists.h"
#include "engine/sprites/sprite/sprite.h"
#include "engine/sprites/sprite/sprite_table.h"
#include "engine/text/backgrounds/background.h"
#include "tests/io/http/http_test_server.h"
#include "tests/io/support/io_game.h"
#include "tests/sprites/support/image_fixtures.h"
#include "tests/sprites/support/sprite_fixtures.h"

namespace {

// One image-loaded event as the game saw it, with the slot's state then.
struct DownloadLoaded {
    // The defaults match none of the values the tests expect, so a key absent from the map shows
    // up as a failed comparison. That is why status starts at -99: -1 is a real answer, given when
    // nothing arrived.
    std::string filename;
    double id = -1, http_status = -1, status = -99;
    int32_t sprite_frames = -1, sprite_width = -1;
    int32_t background_width = -1;
};

// Building from the iterator range keeps zero bytes inside the image data, where a C string would
// end at the first one.
std::string Body(const fixtures::Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// A w x h picture, opaque, red rising to the right.
fixtures::Bytes Picture(int32_t w, int32_t h) {
    fixtures::Bytes rgba(size_t(w) * size_t(h) * 4, 255);
    // Green, blue and alpha keep the 255 of the fill and red alone is written. i / 4 is the pixel
    // number and its remainder by w the column: at w = 96, column 48 gets 48 * 255 / 96 = 127 and
    // the last column 252.
    for (size_t i = 0; i < rgba.size(); i += 4)
        rgba[i] = uint8_t((i / 4) % size_t(w) * 255 / size_t(w));
    return rgba;
}

// A test fills the server, calls StartGame, then WaitForLoaded, and reads the results through Of.
// The event code writes to `loaded` while frames are stepped, so reading it before WaitForLoaded
// returns can miss events.
class ImageDownloadTest : public io_test::GameRun {
  protected:
    // One sprite in the game data (sDot, 4 x 4) and the watcher whose create
    // code runs `create` and whose image-loaded event records async_load.
    void StartGame(io_test::Body create) {
        // Keeps a proxy set in the environment from taking the requests meant for the loopback
        // server.
        setenv("no_proxy", "127.0.0.1", 1);
        datapack::Sprite dot{"sDot", 4, 4};
        dot.frames = {sprite_test::Frame(4, 4, 9)};
        game.sprites = {dot};
        // A failed ASSERT in here leaves just this lambda; the event is then not recorded and
        // WaitForLoaded fails on the count.
        const int32_t on_loaded = Code([this](CInstance*) {
            const CDS_Map* map = GetDsMap(g_AsyncLoadMap);
            ASSERT_NE(map, nullptr);
            DownloadLoaded e;
            map->ForEach([&](const DsMapEntry& entry) {
                const std::string key = RValue_GetRefString(&entry.key);
                if (key == "filename") e.filename = RValue_GetRefString(&entry.value);
                if (key == "id") e.id = entry.value.real;
                if (key == "http_status") e.http_status = entry.value.real;
                if (key == "status") e.status = entry.value.real;
            });
            // The loop above passes over keys it does not know, so the size check is what reveals
            // an extra one.
            EXPECT_EQ(map->Size(), 4);
            // The id is looked up in both tables, because none of the four keys tells a sprite
            // from a background. A number in use in both fills both fields, so a test has to read
            // the one that fits its address.
            if (const CSprite* s = Sprite_Data(int32_t(e.id)))
                e.sprite_frames = s->frame_count, e.sprite_width = s->width;
            if (const CBackground* b = Background_Data(int32_t(e.id))) e.background_width = b->width;
            loaded[e.filename] = e;
        });
        StartWithWatcher({{ev_other, kOtherImageLoaded, on_loaded}, {ev_create, 0, Code(std::move(create))}});
    }

    // Steps frames until `count` image-loaded events came (at most ~10 s).
    void WaitForLoaded(size_t count) {
        // 2000 rounds with a 5 ms sleep give ten seconds, plus the time of the frames themselves.
        // The sleep leaves the transfers time to go on between frames.
        for (int i = 0; i < 2000 && loaded.size() < count; ++i) {
            Frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The map is keyed by address, so this counts distinct addresses: a second event for the
        // same one would overwrite the first. A failure returns from this method alone and the
        // test carries on.
        ASSERT_EQ(loaded.size(), count);
    }
    const DownloadLoaded& Of(const std::string& path) {
        // Static, because a reference to it is returned and must stay valid after the call.
        static const DownloadLoaded none;
        const auto at = loaded.find(server.Url(path));
        if (at != loaded.end()) return at->second;
        ADD_FAILURE() << "no image-loaded event for " << path;
        return none;
    }

    http_test::Server server;
    std::map<std::string, DownloadLoaded> loaded;
};

TEST_F(ImageDownloadTest, DownloadedImagesFillTheirSlotsBeforeTheEvent) {
    server.Add("/strip.png", Body(fixtures::RgbaPng(96, 32, Picture(96, 32))));
    server.Add("/wide.gif", Body(fixtures::BuildGif(20, 2, {0, 0, 0, 255, 255, 255},
                                                    {{0, 0, 20, 2, false, fixtures::Bytes(40, 1), {}, -1}})));
    server.Add("/back.jpg", Body(fixtures::BuildJpeg(48, 16, 3, fixtures::Bytes(48 * 16 * 3, 200))));
    server.Add("/back.png", Body(fixtures::RgbaPng(24, 8, Picture(24, 8))));
    // Set by the create code and read once StartGame has returned; a value still at -1 means the
    // create code did not get that far.
    double added = -1, replaced = -1, background = -1, background_replaced = -1;
    int32_t frames_at_once = -1;
    StartGame([&](CInstance*) {
        // A new sprite goes at the end of the table, so its index equals the count taken before
        // the add.
        const auto sprites_before = Sprite_Number();
        added = Call("sprite_add", {S(server.Url("/strip.png")), N(3), N(0), N(0), N(5), N(6)}).Num();
        EXPECT_EQ(added, sprites_before);
        frames_at_once = Sprite_Data(int32_t(added))->frame_count;
        replaced =
            Call("sprite_replace", {N(0), S(server.Url("/wide.gif")), N(2), N(0), N(0), N(0), N(0)}).Num();
        background = Call("background_add", {S(server.Url("/back.jpg")), N(0), N(0)}).Num();
        // The test serves nothing at /none; the call is there to make a background slot that can
        // be replaced. Its download raises an event as well, which is the fifth one waited for
        // below.
        const double first = Call("background_add", {S(server.Url("/none")), N(0), N(0)}).Num();
        background_replaced =
            Call("background_replace", {N(first), S(server.Url("/back.png")), N(0), N(0)}).Num();
    });
    EXPECT_EQ(frames_at_once, 0) << "the sprite is empty until its data arrives";
    EXPECT_EQ(replaced, 0) << "a replace from an address answers false at once";
    EXPECT_EQ(background_replaced, 0);
    WaitForLoaded(5);

    const DownloadLoaded& strip = Of("/strip.png");
    EXPECT_EQ(strip.id, added);
    EXPECT_EQ(strip.http_status, 200);
    EXPECT_EQ(strip.status, 0);
    EXPECT_EQ(strip.sprite_frames, 3);
    EXPECT_EQ(strip.sprite_width, 32);
    const CSprite* s = Sprite_Data(int32_t(added));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->origin_x, 5);
    EXPECT_EQ(s->origin_y, 6);
    EXPECT_EQ(Sprite_Name(int32_t(added)), "__newsprite" + std::to_string(int32_t(added)));
    EXPECT_EQ(Call("sprite_get_number", {N(added)}).Num(), 3);

    // Slot 0 is sDot from the game data. The 20 pixel wide picture cut into 2 frames gives a width
    // of 10.
    const DownloadLoaded& wide = Of("/wide.gif");
    EXPECT_EQ(wide.id, 0);
    EXPECT_EQ(wide.sprite_frames, 2);
    EXPECT_EQ(wide.sprite_width, 10);
    EXPECT_EQ(Sprite_Name(0), "sDot") << "a replaced slot keeps its name";

    EXPECT_EQ(Of("/back.jpg").id, background);
    EXPECT_EQ(Of("/back.jpg").background_width, 48);
    EXPECT_EQ(Of("/back.png").background_width, 24);
    EXPECT_EQ(Call("background_get_width", {N(background)}).Num(), 48);
}

TEST_F(ImageDownloadTest, FailedDownloadsStillRaiseTheEventAndLeaveTheSlotEmpty) {
    // The same body sits at two addresses because results are kept by address: the sprite and the
    // background need one each.
    server.Add("/text.png", "this is no picture");
    server.Add("/text.png?b", "this is no picture");
    // A PNG's signature and header chunk take 33 bytes, so the first 40 still announce an 8 x 8
    // picture whose pixel data is cut off.
    server.Add("/broken.png", Body(fixtures::RgbaPng(8, 8, Picture(8, 8))).substr(0, 40));
    io_test::Recorder recorder;
    StartGame([&](CInstance*) {
        for (const char* path : {"/missing", "/close", "/text.png", "/broken.png"})
            Call("sprite_add", {S(server.Url(path)), N(1), N(0), N(0), N(0), N(0)});
        Call("background_add", {S(server.Url("/text.png?b")), N(0), N(0)});
    });
    WaitForLoaded(5);
    struct Case {
        const char* path;
        double http_status, status;
        bool background;
    };
    // status tells whether a body arrived, not whether it was usable: the 404 page and the
    // undecodable bodies give 0, and /close gives -1 beside an HTTP status of 200.
    const Case cases[] = {
        {"/missing", 404, 0, false},    // an error page is a body, but not decoded
        {"/close", 200, -1, false},     // nothing arrived
        {"/text.png", 200, 0, false},   // a body that is no image
        {"/broken.png", 200, 0, false}, // a cut-off image
        {"/text.png?b", 200, 0, true},  // the same for a background
    };
    for (const Case& c : cases) {
        const DownloadLoaded& e = Of(c.path);
        EXPECT_EQ(e.http_status, c.http_status) << c.path;
        EXPECT_EQ(e.status, c.status) << c.path;
        // 0 means the slot exists and is empty; the default of -1 would mean the lookup found no
        // slot at all.
        EXPECT_EQ(c.background ? e.background_width : e.sprite_frames, 0) << c.path;
    }
    const std::string debug = recorder.Debug();
    // The newline in the searched text keeps /text.png from matching the line for /text.png?b. The
    // background's failure is reported under the name Sprite_Add too.
    for (const char* path : {"/text.png", "/broken.png", "/text.png?b"})
        EXPECT_NE(debug.find("Failed to decode data in Sprite_Add " + server.Url(path) + "\n"),
                  std::string::npos)
            << path << "\n"
            << debug;
    EXPECT_EQ(debug.find("Failed to decode data in Sprite_Add " + server.Url("/missing")), std::string::npos);
}

} // namespace
