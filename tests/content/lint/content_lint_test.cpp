// The content lint and the manifest's asset statements on the game's own
// content: the sources as they are pass; each broken copy is refused with a
// message naming the file and line of the fault.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <unistd.h>

#include "tools/datapack/lint/content_lint.h"
#include "tools/datapack/manifest.h"

namespace {

namespace fs = std::filesystem;
using namespace datapack;

// Binary mode keeps the bytes as they are, so the markers the tests search for match on any
// platform. A file that cannot be opened gives an empty string; the fault then shows up in
// whichever search or load follows.
std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Truncates and rewrites the whole file. The stream is a temporary, so it is flushed and closed at
// the end of the statement and a Read right after sees the new text.
void Write(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

// Changes the first occurrence of `from`, so callers pass enough text to make it the one they
// mean.
void Replace(const fs::path& p, const std::string& from, const std::string& to) {
    std::string text = Read(p);
    const size_t at = text.find(from);
    // ASSERT_NE returns from this helper alone: the test is marked failed, but the caller runs on
    // with the file unchanged.
    ASSERT_NE(at, std::string::npos) << from << " in " << p;
    text.replace(at, from.size(), to);
    Write(p, text);
}

// Adds instance lines at the top of rmTitle's instance list.
void AddToTitle(const fs::path& d, const std::string& lines) {
    // The added lines push the instances below them down, which is why Where() has to look up line
    // numbers in the changed copy.
    Replace(d / "rooms/rmTitle.room", "instances\n", "instances\n" + lines);
}

// A rectangle of map cells (inclusive) set to one character.
struct Cells {
    // Cells are 16 pixels a side and count from the room's top left, not from a screen's.
    // WorldRoom writes them without a bounds check, so a rectangle must lie inside the room's map.
    int x0, y0, x1, y1;
    char c;
};

// A world room file of W x H screens with its instance layers only: the floor band of
// every screen row (cell rows 10-11, 21-22, 32-33, 43-44) across the room,
// then `cells`, then the instance lines. Map rows end in "| row N".
std::string WorldRoom(const std::string& name, int index, int screens_x, int screens_y,
                      const std::string& blocks, const std::vector<Cells>& cells,
                      const std::string& instances) {
    // A screen is 320 x 180 pixels, so 20 cells wide but 11.25 cells high. The row count is
    // rounded up over the whole room: 4 screens give (720 + 15) / 16 = 45 rows, and 1 screen gives
    // 12.
    const int cols = screens_x * 20, rows = (screens_y * 180 + 15) / 16;
    std::vector<std::string> map(size_t(rows), std::string(size_t(cols), '.'));
    // Screen edges at y = 180, 360 and 540 fall inside cell rows 11, 22 and 33, so a floor takes
    // the row above the edge too. Row 0 is a multiple of 11 as well and is left out, or the room
    // would get a ceiling.
    for (int y = 0; y < rows; ++y)
        if (y % 11 == 10 || (y % 11 == 0 && y > 0)) map[size_t(y)] = std::string(size_t(cols), '#');
    // Applied in order over the floor bands, so a later rectangle wins over an earlier one, and
    // '.' cuts a hole into a floor.
    for (const Cells& c : cells)
        for (int y = c.y0; y <= c.y1; ++y)
            for (int x = c.x0; x <= c.x1; ++x)
                map[size_t(y)][size_t(x)] = c.c;
    std::string text = "room " + name + "\nindex " + std::to_string(index) + "\nscreens " +
                       std::to_string(screens_x) + " " + std::to_string(screens_y) + "\nspeed 60\nblocks " +
                       blocks +
                       "\nlayer Instances instances 0\nlayer Front instances -150\ncode music\nmap\n";
    // The "| row N" tail gives each map line a text of its own, so a test can ask Where() for the
    // line of a map row, such as "| row 19".
    for (int y = 0; y < rows; ++y)
        text += "  |" + map[size_t(y)] + "| row " + std::to_string(y) + "\n";
    // The first "end" closes the map, the second the instance list. `instances` must therefore be
    // empty or end in a newline, or the last instance would run into that "end".
    return text + "end\ninstances\n" + instances + "end\n";
}

// rmPurple with no map: exits into it are not compared.
const std::string kPurpleWithoutMap = "room rmPurple\nindex 6\nscreens 4 4\nspeed 60\nblocks "
                                      "oPurpleBlock\nlayer Instances instances 0\ncode music\n";

// Puts a room file in place of the manifest's block of that room.
void UseRoomFile(const fs::path& d, const std::string& name, const std::string& text) {
    // The room file is written in either case; what follows only makes the manifest point to it.
    Write(d / "rooms" / (name + ".room"), text);
    std::string manifest = Read(d / "manifest.txt");
    // The newline right after the name tells an inline room block from a "room NAME file ..."
    // statement, which goes on after the name.
    const size_t from = manifest.find("room " + name + "\n");
    if (from == std::string::npos) {
        // With no inline block, the manifest must already name the same path that was just
        // written; otherwise the new file would go unread and the test would check the old room.
        ASSERT_NE(manifest.find("room " + name + " file rooms/" + name + ".room\n"), std::string::npos)
            << name;
        return; // the content's room file is replaced
    }
    // The block runs to the first unindented "end" line after its head. Adding 5, the length of
    // "\nend\n", takes that line and its newline into the part replaced.
    const size_t to = manifest.find("\nend\n", from) + 5;
    manifest.replace(from, to - from, "room " + name + " file rooms/" + name + ".room\n");
    Write(d / "manifest.txt", manifest);
}

// Arena A in rmSnow's screen (1,1): walls at columns 23 and 36 above the
// doors (boss blocks, rows 19-20), the trigger at column 34.
const std::vector<Cells> kArenaA = {
    {23, 12, 23, 18, '#'}, {23, 19, 23, 20, 'B'}, {36, 12, 36, 18, '#'}, {36, 19, 36, 20, 'B'}};
// Screen (1,1) spans columns 20-39. The boss at x = 424 is in column 26 and the trigger at x = 544
// in column 34, both between the walls at 23 and 36. The floor starts at row 21, y = 336, right
// under the doors.
constexpr const char* kArenaAInstances = "  oMegaSlimey 424 320\n  oBossTrigger 544 208 ys=8\n";
// Arena B in rmPink's screen (1,0), open to the room top.
const std::vector<Cells> kArenaB = {
    {23, 0, 23, 7, '#'}, {23, 8, 23, 9, 'B'}, {36, 0, 36, 7, '#'}, {36, 8, 36, 9, 'B'}};
// The boss is in column 32 and the trigger in column 25, again between walls 23 and 36. The doors
// in rows 8-9 rest on the floor band that starts at row 10.
constexpr const char* kArenaBInstances = "  oMegaWigglis 520 144\n  oBossTrigger 400 0 ys=10\n";

// A small Snow with two gates: holes at columns 44-47 drop her from the
// first floor to the third (screens (2,0), (2,1), (2,2)); a chasm of
// `chasm` cells from column 50 in the third floor, over the fourth; the
// tunnel of screen (0,3) (columns 4-12, only cell row 42 free); the start
// checkpoint in screen (0,0); its exits to the rooms beside.
std::string GateSnow(int chasm, bool tunnel_shut, const std::string& more) {
    // These cut into the floor bands that WorldRoom draws. A chasm of 10 clears columns 50-59, 160
    // pixels; one of 7 clears columns 50-56, 112 pixels. The tunnel block reaches down to row 41
    // and leaves row 42 free above the floor at row 43; shut, it fills row 42 as well.
    std::vector<Cells> cells = {{44, 10, 47, 11, '.'},
                                {44, 21, 47, 22, '.'},
                                {50, 32, 49 + chasm, 33, '.'},
                                {4, 34, 12, tunnel_shut ? 42 : 41, '#'}};
    // An exit record starts with the screen left, then gives the index of the room entered and the
    // screen there: 3,2=5,0,2,0 leads from screen (3,2) to room 5, rmPink, at screen (0,2).
    // GatePink holds the record for the way back, so the two must change together.
    return WorldRoom("rmSnow", 4, 4, 4, "oSnowBlock", cells,
                     "  oCheckpoint 72 152\n"
                     "  oExitControl 8 8 as=rmSnow_0 exit 3,2=5,0,2,0 exit 0,3=6,3,3,0\n" +
                         more);
}
// A Pink of floors only, entered from Snow at screen (0,2).
std::string GatePink() {
    // The record 0,2=4,3,2,0 returns to rmSnow, index 4, at screen (3,2). The checkpoint at y =
    // 504 is in the arrival screen (0,2), just above the floor band that starts at y = 512.
    return WorldRoom("rmPink", 5, 3, 4, "oPinkBlock", {},
                     "  oExitControl 8 8 as=rmPink_0 exit 0,2=4,3,2,0 exit 2,3=6,0,0,1\n"
                     "  oCheckpoint 32 504\n");
}

// Gives a test its own copy of the content folder to break. The usual order is to change files
// under m_dir, load and lint them with Check() or Report(), and then build the expected text with
// Where(), which reads the same changed files.
class ContentLintTest : public ::testing::Test {
  protected:
    // Tests also call this themselves to start over between cases, so it deletes the old copy
    // before making a new one; without that, the edits of one case would leak into the next. The
    // process id in the name keeps test processes running side by side out of each other's folder.
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("content_lint_" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::copy(fs::path(ZR_SOURCE_DIR) / "content", m_dir, fs::copy_options::recursive);
    }
    // One removal is enough however often a test called SetUp, since the path stays the same
    // within a process.
    void TearDown() override { fs::remove_all(m_dir); }

    // Loads the copy; gives the load error, else the lint's findings.
    std::string Check() {
        // The load error and the findings come back through one string, so a case need not say
        // whether the loader or the lint refuses it. After a load error the lint does not run. An
        // empty result means that neither had anything to say.
        GameDescription game;
        std::string error;
        if (!Manifest_LoadFile((m_dir / "manifest.txt").string(), &game, &error)) return error;
        std::string found;
        for (const LintFinding& f : ContentLint_Run(game))
            found += f.Text() + "\n";
        return found;
    }
    // "FILE:LINE: " of the first line of FILE (in the copy) holding `marker`.
    std::string Where(const std::string& file, const std::string& marker) {
        // Call this after the files have been changed, since an edit can move the line it looks
        // for. The first line that holds the marker wins, so the marker has to be specific enough.
        std::istringstream in(Read(m_dir / file));
        std::string line;
        // Lines count from 1, as in the messages.
        for (int n = 1; std::getline(in, line); ++n)
            if (line.find(marker) != std::string::npos) return file + ":" + std::to_string(n) + ": ";
        // Returned in place of a position, so the expected text built from it matches no finding,
        // and the failed test prints which marker was missing.
        return file + ": no line holds " + marker;
    }
    // Gives the whole report, for tests that need the gates or the warning flag. EXPECT_TRUE is
    // used because the ASSERT macros need a function that returns void; after a failed load the
    // lint still runs, on whatever was loaded.
    LintReport Report() {
        GameDescription game;
        std::string error;
        EXPECT_TRUE(Manifest_LoadFile((m_dir / "manifest.txt").string(), &game, &error)) << error;
        return ContentLint_Report(game);
    }

    // The root of the changed copy; the source folder itself is only read.
    fs::path m_dir;
};

// The game's content builds: no lint error (warnings only advise), and each
// gate of the worlds is closed without its ability and open with it once
// the world rooms are mapped.
TEST_F(ContentLintTest, TheGameContentPassesAndItsGatesHold) {
    const LintReport report = Report();
    // Collected into one string, so that a failure prints the whole list of errors and not just
    // the first.
    std::string errors;
    for (const LintFinding& f : report.findings)
        if (!f.warning) errors += f.Text() + "\n";
    EXPECT_EQ(errors, "");
    std::string unchecked;
    // An unchecked gate is no failure and is only noted by name; a gate that was checked must
    // hold.
    for (const GateResult& gate : report.gates) {
        if (gate.state == GateResult::kUnchecked)
            unchecked += (unchecked.empty() ? "" : ", ") + gate.name;
        else
            EXPECT_EQ(gate.state, GateResult::kHolds) << gate.Text();
    }
    // Skipping does not hide trouble: GoogleTest still reports the test as failed if an
    // expectation above has failed.
    if (!unchecked.empty()) GTEST_SKIP() << "gates not checked, their rooms have no map yet: " << unchecked;
}

TEST_F(ContentLintTest, BrokenSourcesAreRefusedWithFileAndLine) {
    // breakIt is a plain function pointer, so the lambdas below cannot capture anything. `message`
    // may stop short of the full finding, because it is searched for as a part of the output.
    struct Case {
        const char* what;
        void (*breakIt)(const fs::path& dir);
        const char* file;   // the file the message names
        const char* marker; // a text of the line it names
        const char* message;
    };
    const char* const manifest = "manifest.txt";
    const char* const title = "rooms/rmTitle.room";
    // A fault tied to one instance or map row names the room file; a fault of a whole asset, or of
    // something a room lacks, names the asset's statement in the manifest.
    const Case cases[] = {
        {"a sprite named like music",
         [](const fs::path& d) {
             // Renamed in the sprite file and in the manifest, so that the two still agree and the
             // prefix is what gets refused.
             Replace(d / "sprites/sBlock.spr", "sprite sBlock", "sprite bgmBlock");
             Replace(d / "manifest.txt", "sprite sBlock file", "sprite bgmBlock file");
         },
         manifest, "sprite bgmBlock", "sprite bgmBlock starts with \"bgm\" or \"ts\""},
        {"a missing font glyph",
         [](const fs::path& d) {
             // Erasing runs to the end of the file. '~' is character 126, the last of the 95 from
             // 32 to 126, so 94 frames are left.
             std::string text = Read(d / "sprites/sFont.spr");
             text.erase(text.find("frame '~'"));
             Write(d / "sprites/sFont.spr", text);
         },
         manifest, "sprite sFont", "sFont has 94 frames; characters 32..126 need 95"},
        {"a clash of indices",
         [](const fs::path& d) { Replace(d / "sounds/sndHurt.sfx", "index 13", "index 12"); }, manifest,
         "sound sndHurt", "sounds/sndHurt.sfx says index 12, but it is sound 13"},
        {"a tile set short of tiles",
         [](const fs::path& d) {
             // Tiles count from 0, so cutting from tile 15 to the end of the file leaves 15 of the
             // 16.
             std::string text = Read(d / "tilesets/tsFinal.tls");
             text.erase(text.find("tile 15"));
             Write(d / "tilesets/tsFinal.tls", text);
         },
         manifest, "tileset tsFinal", "tsFinal has 15 tiles; the autotiler writes 16"},
        {"a block off the grid", [](const fs::path& d) { AddToTitle(d, "  oBlock 8 160\n"); }, title,
         "oBlock 8 160", "oBlock at (8, 160) is off the 16-pixel grid"},
        {"a second block kind (named at the first block of the other kind)",
         [](const fs::path& d) { AddToTitle(d, "  oSnowBlock 16 96\n"); }, title, "|#..................#|",
         "rmTitle holds two block kinds"},
        {"a checkpoint inside a block", [](const fs::path& d) { AddToTitle(d, "  oCheckpoint 8 160\n"); },
         title, "oCheckpoint 8 160", "oCheckpoint at (8, 160) overlaps a block or hazard"},
        {"a hazard on the checkpoint", [](const fs::path& d) { AddToTitle(d, "  oHazard 80 144\n"); },
         manifest, "room rmTitle",
         "rmTitle screen (0,0) is reachable (abilities: none) but holds no checkpoint whose standing box is "
         "clear"},
        {"blocks without a checkpoint",
         [](const fs::path& d) { Replace(d / "rooms/rmTitle.room", "  oCheckpoint 80 152\n", ""); }, manifest,
         "room rmTitle", "rmTitle has blocks but no oCheckpoint"},
        {"blocks without bounds",
         [](const fs::path& d) { Replace(d / "rooms/rmTitle.room", "  oBounds 0 0\n", ""); }, manifest,
         "room rmTitle", "rmTitle has blocks and 0 oBounds"},
        {"an exit control outside the worlds",
         [](const fs::path& d) { AddToTitle(d, "  oExitControl 8 8\n"); }, title, "oExitControl 8 8",
         "oExitControl stands only in the world rooms"},
        {"two presents on one key",
         [](const fs::path& d) { AddToTitle(d, "  oPresent 40 152\n  oHeartPresent 40 152\n"); }, title,
         "oHeartPresent 40 152", "two presents at (40, 152) share one save key"},
        {"a wrong parent",
         [](const fs::path& d) {
             // The search for the parent starts at oNPC's own statement, so that another object
             // with the same parent is not changed instead. 13 is the length of "parent oActor".
             std::string text = Read(d / "manifest.txt");
             const size_t npc = text.find("object oNPC");
             text.replace(text.find("parent oActor", npc), 13, "parent oHazard");
             Write(d / "manifest.txt", text);
         },
         manifest, "object oNPC", "oNPC's parent must be oActor, not oHazard"},
        {"a short final track",
         [](const fs::path& d) {
             // The order plays one bar of 16 steps. At 4 steps a beat that is 4 beats, and 4 * 60
             // / 154 is about 1.558 seconds, far below the 89 needed.
             Write(d / "sounds/bgmFinal.mus",
                   "music bgmFinal\nindex 4\ntempo 154\nsteps 4\npattern bar 16\norder bar\n");
         },
         manifest, "sound bgmFinal", "bgmFinal lasts 1.558458 s; the final fight needs at least 89 s"},
        {"a room of the wrong size",
         [](const fs::path& d) { Replace(d / "rooms/rmInit.room", "screens 1 1", "screens 1 2"); }, manifest,
         "room rmInit", "rmInit must be 320 x 180"},
        {"the heroine's origin moved",
         [](const fs::path& d) { Replace(d / "sprites/sNimsyJump.spr", "origin 8 16", "origin 8 15"); },
         manifest, "sprite sNimsyJump", "sNimsyJump's origin must be (8, 16)"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that it holds one break and not those of the cases before
        // it.
        SetUp();
        c.breakIt(m_dir);
        const std::string found = Check();
        // Worked out after the break, because the added or removed lines shift the numbers.
        const std::string want = Where(c.file, c.marker) + c.message;
        // Other findings may stand beside the wanted one, since one break can upset several rules.
        // EXPECT lets the remaining cases run after a miss.
        EXPECT_NE(found.find(want), std::string::npos) << c.what << ": wanted \"" << want << "\"; got:\n"
                                                       << found;
    }
}

TEST_F(ContentLintTest, WorldRoomsAreCheckedAgainstTheirCodeExitsAndArenas) {
    // `message` is a std::string here, not a pointer as in the test above, because one of the
    // messages is put together from long_line.
    struct Expect {
        const char* file;
        const char* marker; // a text of the line the message names
        std::string message;
    };
    struct Case {
        const char* what;
        // A std::function, since the first case's lambda captures long_line.
        std::function<void(const fs::path& dir)> build;
        std::vector<Expect> found;
        // Guards against false alarms: a text listed here must not turn up anywhere in the output,
        // load errors included.
        std::vector<const char*> absent; // texts no finding holds
    };
    // Five characters more than the 55 that the text box shows.
    const std::string long_line(60, 'a');
    const Case cases[] = {
        {"code-carrying instances in n order",
         [&](const fs::path& d) {
             // The instances are named rmSnow_0 to rmSnow_6, and each breaks one rule of its own.
             // Being seven in number, they also bring out the finding on the count of 29, which
             // names the manifest line.
             UseRoomFile(
                 d, "rmSnow",
                 WorldRoom("rmSnow", 4, 4, 4, "oSnowBlock", {},
                           "  oPresent 136 152 frame=1 as=rmSnow_0 script=\"Woolly mittens! Toasty.\"\n"
                           "  oPresent 232 120 frame=1 as=rmSnow_1 hamp=24 script=\"A candy cane.\"\n"
                           "  oSlimey 544 120 as=rmSnow_2 script=\"Guard: halt!\"\n"
                           "  oPresent 616 152 frame=2 as=rmSnow_3 script=\"" +
                               long_line + "\"\n" +
                               "  oPresent 728 152 as=rmSnow_4 script=\"Hi\"\n"
                               "  oPresent 904 152 as=rmSnow_5\n"
                               "    script\n"
                               "      !set global.fast,1\n"
                               "      Shoes.\n"
                               "    end\n"
                               "  oHeartPresent 1240 72 as=rmSnow_6 script=\"Life up! \"\n"));
         },
         {{"rooms/rmSnow.room", "as=rmSnow_0", "rmSnow_0 must show frame 0, not 1"},
          {"rooms/rmSnow.room", "as=rmSnow_1",
           "rmSnow_1 must be a text instance, not a horizontal swing one"},
          {"rooms/rmSnow.room", "as=rmSnow_2",
           "rmSnow_2's line \"Guard: halt!\" starts with a word ending in \":\""},
          {"rooms/rmSnow.room", "as=rmSnow_3",
           "rmSnow_3's line \"" + long_line + "\" is 60 characters; the text box shows 55"},
          {"rooms/rmSnow.room", "as=rmSnow_4", "rmSnow_4 must be an oSlimey, not oPresent"},
          {"rooms/rmSnow.room", "as=rmSnow_5",
           "rmSnow_5's script runs a command (\"!\"); only the power-ups do"},
          {"rooms/rmSnow.room", "as=rmSnow_6", "rmSnow_6's line \"Life up! \" starts or ends with a blank"},
          {"manifest.txt", "room rmSnow file",
           "rmSnow has 7 instances with creation code; the game's code has 29"}},
         {}},
        {"exit tables and matching floors",
         [](const fs::path& d) {
             UseRoomFile(d, "rmSnow", WorldRoom("rmSnow", 4, 4, 4, "oSnowBlock", {}, ""));
             // Two faults at once: the last record ends in 0 where 6,0,0,1 is wanted, and the
             // floor is left whole, so screen (2,3) has no opening at the bottom. The side exits
             // between rmSnow and rmPink have equal floors and must stay unmentioned.
             UseRoomFile(d, "rmPink",
                         WorldRoom("rmPink", 5, 3, 4, "oPinkBlock", {},
                                   "  oExitControl 8 8 as=rmPink_0 exit 0,2=4,3,2,0 exit 2,3=6,0,0,0\n"));
             UseRoomFile(d, "rmPurple", kPurpleWithoutMap);
         },
         {{"rooms/rmPink.room", "as=rmPink_0",
           "rmPink_0 must hold the exit records 0,2=4,3,2,0 and 2,3=6,0,0,1"},
          {"rooms/rmPink.room", "as=rmPink_0",
           "rmPink screen (2,3) has no exit opening on its bottom edge (3 open cells wide through the 3 cell "
           "rows "
           "next to it)"}},
         {"rmSnow screen (3,2)", "rmSnow screen (0,3)", "rmPink screen (0,2)"}},
        {"an arrival floor that does not match, and a hole that opens the bottom exit",
         [](const fs::path& d) {
             UseRoomFile(d, "rmSnow", WorldRoom("rmSnow", 4, 4, 4, "oSnowBlock", {}, ""));
             // Floors are measured from the top of the screen, which is y = 360 here. rmSnow's
             // floor at row 32 gives 512 - 360 = 152; the extra row 31 in columns 0-3 raises
             // rmPink's to 496 - 360 = 136. Each side reports the mismatch. The hole in columns
             // 48-51 is 4 cells wide, enough for the 3 that the bottom exit needs, so screen (2,3)
             // is not reported.
             UseRoomFile(d, "rmPink",
                         WorldRoom("rmPink", 5, 3, 4, "oPinkBlock",
                                   {{0, 31, 3, 31, '#'}, {48, 43, 51, 44, '.'}},
                                   "  oExitControl 8 8 as=rmPink_0 exit 0,2=4,3,2,0 exit 2,3=6,0,0,1\n"));
             UseRoomFile(d, "rmPurple", kPurpleWithoutMap);
         },
         {{"manifest.txt", "room rmSnow file",
           "rmSnow screen (3,2) leaves at floor 152 but arrives in rmPink screen (0,2) at floor 136"},
          {"rooms/rmPink.room", "as=rmPink_0",
           "rmPink screen (0,2) leaves at floor 136 but arrives in rmSnow screen (3,2) at floor 152"}},
         {"rmPink screen (2,3)", "rmPink_0 must hold"}},
        {"a closed arena",
         [](const fs::path& d) {
             // Both arenas are sound, so no finding may mention an arena or its parts. Findings on
             // other matters, such as missing checkpoints, are allowed.
             UseRoomFile(d, "rmSnow", WorldRoom("rmSnow", 4, 4, 4, "oSnowBlock", kArenaA, kArenaAInstances));
             UseRoomFile(d, "rmPink", WorldRoom("rmPink", 5, 3, 4, "oPinkBlock", kArenaB, kArenaBInstances));
         },
         {},
         {"arena", "mini-boss", "oBossTrigger", "oBossBlock", "oMegaSlimey", "oMegaWigglis"}},
        {"an open door, a trigger by a door, a second boss, a boss block elsewhere",
         [](const fs::path& d) {
             std::vector<Cells> cells = kArenaA;
             // Index 3 is the door in column 36, rows 19-20, so this depends on the order of
             // kArenaA. With it gone, the boss gets out to column 40, the first of screen (2,1).
             cells[3].c = '.';                       // no door D1
             cells.push_back({50, 19, 50, 19, 'B'}); // a boss block in screen (2,1)
             // The trigger at x = 784 is in column 49, right beside the boss block in column 50 (x
             // = 800). It is therefore outside screen (1,1) and also has no free column before
             // that block. The second oMegaSlimey is reported on its own line.
             UseRoomFile(
                 d, "rmSnow",
                 WorldRoom("rmSnow", 4, 4, 4, "oSnowBlock", cells,
                           "  oMegaSlimey 424 320\n  oBossTrigger 784 208 ys=8\n  oMegaSlimey 400 320\n"));
         },
         {{"rooms/rmSnow.room", "oMegaSlimey 424 320",
           "rmSnow's arena is open with its doors shut: oMegaSlimey gets out of screen (1,1) at cell (40, "
           "12)"},
          {"rooms/rmSnow.room", "oMegaSlimey 400 320", "rmSnow holds two mini-bosses; a room has one"},
          {"rooms/rmSnow.room", "| row 19",
           "oBossBlock at (800, 304) stands outside the arena's screen (1,1)"},
          {"rooms/rmSnow.room", "oBossTrigger 784",
           "oBossTrigger at (784, 208) stands outside the arena's screen (1,1)"},
          {"rooms/rmSnow.room", "oBossTrigger 784",
           "oBossTrigger at (784, 208) has no free column between it and the oBossBlock at (800, 304)"}},
         {}},
        {"a solid above the arena open to the top",
         [](const fs::path& d) {
             std::vector<Cells> cells = kArenaB;
             // Column 28 lies between the walls at 23 and 36, so this one solid cell sits in the
             // shaft that is open to the room top.
             cells.push_back({28, 3, 28, 3, '#'});
             UseRoomFile(d, "rmPink", WorldRoom("rmPink", 5, 3, 4, "oPinkBlock", cells, kArenaBInstances));
         },
         {{"rooms/rmPink.room", "oMegaWigglis 520 144",
           "rmPink's arena is open to the room top, but cell (28, 3) above its interior is solid"}},
         {}},
    };
    for (const Case& c : cases) {
        SetUp();
        c.build(m_dir);
        // One run serves both lists below: what must be found and what must not.
        const std::string found = Check();
        for (const Expect& e : c.found) {
            const std::string want = Where(e.file, e.marker) + e.message;
            EXPECT_NE(found.find(want), std::string::npos) << c.what << ": wanted \"" << want << "\"; got:\n"
                                                           << found;
        }
        for (const char* text : c.absent)
            EXPECT_EQ(found.find(text), std::string::npos)
                << c.what << ": no finding should hold \"" << text << "\"; got:\n"
                << found;
    }
}

TEST_F(ContentLintTest, TheHeroinesReachOpensEachGateOnlyWithItsAbility) {
    // The three extras each serve a check below: the checkpoint at y = 100 hangs in the air, the
    // one at (648, 504) is in screen (2,2), and the present at (40, 120) is in cell (2, 7).
    UseRoomFile(m_dir, "rmSnow",
                GateSnow(10, false,
                         "  oCheckpoint 160 100\n"
                         "  oCheckpoint 648 504\n"
                         "  oPresent 40 120\n"));
    UseRoomFile(m_dir, "rmPink", GatePink());
    // A hazard under the present, in cell (2, 7).
    const std::string row7 = "|" + std::string(80, '.') + "| row 7\n";
    // The first four characters of the row are the border and columns 0-2, so "|..^" puts the
    // hazard in column 2 and substr(4) keeps the rest. The row must still be 80 free cells for the
    // search to match, so GateSnow may not draw in row 7.
    Replace(m_dir / "rooms/rmSnow.room", row7, "|..^" + row7.substr(4));
    const LintReport report = Report();
    // Asserted, not just expected, because the lines below index into the list and rely on its
    // order.
    ASSERT_EQ(report.gates.size(), 6u);
    EXPECT_EQ(report.gates[0].Text(), "gate the Snow chasm: closed without speed, open with it");
    EXPECT_EQ(report.gates[3].Text(), "gate the Snow duck tunnel: closed without ducking, open with it");
    EXPECT_EQ(report.gates[4].Text(), "gate the Purple wall: closed without the high jump, open with it");
    std::string found;
    for (const LintFinding& f : report.findings)
        found += f.Text() + "\n";
    // Looked up after both UseRoomFile calls, which rewrite the manifest and can move its lines.
    const std::string snow = Where("manifest.txt", "room rmSnow file"),
                      pink = Where("manifest.txt", "room rmPink file");
    // Screen (1,0) can be walked to from the start, but (3,2) lies beyond the chasm and so is
    // listed with speed. The maps have no side walls, so an edge is open wherever no floor band
    // closes it; (79, 12) is the first free row below the band of rows 10-11.
    for (const std::string& want : {
             snow + "rmSnow screen (1,0) is reachable (abilities: none) but holds no checkpoint",
             snow + "rmSnow screen (3,2) is reachable (abilities: speed) but holds no checkpoint",
             pink + "the gate the Pink attic crawl is closed even with ducking",
             Where("rooms/rmSnow.room", "oCheckpoint 160 100") +
                 "oCheckpoint at (160, 100) does not stand on a floor",
             Where("rooms/rmSnow.room", "oPresent 40 120") +
                 "warning: oPresent at (40, 120) stands over a hazard",
             snow + "warning: rmSnow screen (2,2) is entered at (",
             snow + "rmSnow's left edge is open at cell (0, 0) of screen (0,0), where no exit leads out",
             snow + "rmSnow's right edge is open at cell (79, 12) of screen (3,1), where no exit leads out",
         })
        EXPECT_NE(found.find(want), std::string::npos) << "wanted \"" << want << "\"; got:\n" << found;
    // Screen (2,2) has its checkpoint at (648, 504), so it gets the warning about where it is
    // entered but not the error of having none.
    EXPECT_EQ(found.find("rmSnow screen (2,2) is reachable"), std::string::npos) << found;
    EXPECT_EQ(found.find("the gate the Snow"), std::string::npos) << found;
    // Rows 23 and 34 are the first free rows of screen rows 2 and 3. Those edges are open too, but
    // exit records cover them, so they must not be reported.
    for (const char* exit :
         {"rmSnow's right edge is open at cell (79, 23)", "rmSnow's left edge is open at cell (0, 34)",
          "rmPink's left edge is open at cell (0, 23)", "rmPink's bottom edge"})
        EXPECT_EQ(found.find(exit), std::string::npos) << exit << " has an exit:\n" << found;

    // A chasm she clears at running speed, a tunnel shut, no checkpoint in
    // the arrival screen.
    SetUp();
    // With 7 cells the chasm is narrow enough to cross without speed, and the filled row 42 leaves
    // no way through the tunnel even when ducking.
    UseRoomFile(m_dir, "rmSnow", GateSnow(7, true, ""));
    UseRoomFile(m_dir, "rmPink", GatePink());
    // y = 328 is past 180, so the checkpoint now belongs to screen (0,1) and the arrival screen
    // (0,0) is left without one.
    Replace(m_dir / "rooms/rmSnow.room", "  oCheckpoint 72 152\n", "  oCheckpoint 72 328\n");
    found.clear();
    // findings is a data member, so the loop keeps the temporary report alive. A function that
    // returned a reference to it would not.
    for (const LintFinding& f : Report().findings)
        found += f.Text() + "\n";
    for (const std::string& want : {
             Where("manifest.txt", "room rmPink file") +
                 "the gate the Snow chasm is open without speed: standing at ... ",
             Where("manifest.txt", "room rmSnow file") +
                 "the gate the Snow duck tunnel is closed even with ducking",
             Where("manifest.txt", "room rmSnow file") +
                 "rmSnow has no checkpoint in its arrival screen (0,0)",
         })
        EXPECT_NE(found.find(want), std::string::npos) << "wanted \"" << want << "\"; got:\n" << found;
}

} // namespace
