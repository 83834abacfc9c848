// The content lint and the manifest's asset statements on the game's own
// content: the sources as they are pass; each broken copy is refused with a
// message naming the file and line of the fault.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "tools/datapack/lint/content_lint.h"
#include "tools/datapack/manifest.h"

namespace {

namespace fs = std::filesystem;
using namespace datapack;

std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void Write(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

void Replace(const fs::path& p, const std::string& from, const std::string& to) {
    std::string text = Read(p);
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from << " in " << p;
    text.replace(at, from.size(), to);
    Write(p, text);
}

// Adds instance lines at the top of rmTitle's block.
void AddToTitle(const fs::path& d, const std::string& lines) {
    Replace(d / "manifest.txt", "room rmTitle\n", "room rmTitle\n" + lines);
}

// The 1-based line of the manifest's last line that starts with `statement`
// (the broken copies add their lines to the last room).
int LineOf(const std::string& text, const std::string& statement) {
    std::istringstream in(text);
    std::string line;
    int found = -1;
    for (int n = 1; std::getline(in, line); ++n)
        if (line.rfind(statement, 0) == 0) found = n;
    return found;
}

class ContentLintTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("content_lint_" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::copy(fs::path(ZR_SOURCE_DIR) / "content", m_dir, fs::copy_options::recursive);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Loads the copy; gives the load error, else the lint's findings.
    std::string Check() {
        GameDescription game;
        std::string error;
        if (!Manifest_LoadFile((m_dir / "manifest.txt").string(), &game, &error)) return error;
        std::string found;
        for (const LintFinding& f : ContentLint_Run(game))
            found += f.Text() + "\n";
        return found;
    }
    std::string At(const std::string& statement) {
        return "manifest.txt:" + std::to_string(LineOf(Read(m_dir / "manifest.txt"), statement)) + ": ";
    }

    fs::path m_dir;
};

TEST_F(ContentLintTest, TheGameContentPasses) {
    EXPECT_EQ(Check(), "");
}

TEST_F(ContentLintTest, BrokenSourcesAreRefusedWithFileAndLine) {
    struct Case {
        const char* what;
        void (*breakIt)(const fs::path& dir);
        const char* statement; // the manifest line the message names
        const char* message;
    };
    const Case cases[] = {
        {"a sprite named like music",
         [](const fs::path& d) {
             Replace(d / "sprites/sBlock.spr", "sprite sBlock", "sprite bgmBlock");
             Replace(d / "manifest.txt", "sprite sBlock file", "sprite bgmBlock file");
         },
         "sprite bgmBlock", "sprite bgmBlock starts with \"bgm\" or \"ts\""},
        {"a missing font glyph",
         [](const fs::path& d) {
             std::string text = Read(d / "sprites/sFont.spr");
             text.erase(text.find("frame '~'"));
             Write(d / "sprites/sFont.spr", text);
         },
         "sprite sFont", "sFont has 94 frames; characters 32..126 need 95"},
        {"a clash of indices",
         [](const fs::path& d) { Replace(d / "sounds/sndHurt.sfx", "index 13", "index 12"); },
         "sound sndHurt", "sounds/sndHurt.sfx says index 12, but it is sound 13"},
        {"a block off the grid",
         [](const fs::path& d) {
             AddToTitle(d, "    instance oBounds 0 0\n"
                           "    instance oBlock 8 160\n");
         },
         "    instance oBlock 8 160", "oBlock at (8, 160) is off the 16-pixel grid"},
        {"a second block kind",
         [](const fs::path& d) {
             AddToTitle(d, "    instance oBounds 0 0\n"
                           "    instance oBlock 0 160\n"
                           "    instance oSnowBlock 16 160\n");
         },
         "    instance oSnowBlock 16 160", "rmTitle holds two block kinds"},
        {"a checkpoint inside a block",
         [](const fs::path& d) {
             AddToTitle(d, "    instance oBounds 0 0\n"
                           "    instance oBlock 0 160\n"
                           "    instance oCheckpoint 8 160\n");
         },
         "    instance oCheckpoint 8 160", "oCheckpoint at (8, 160) overlaps a block or hazard"},
        {"a checkpoint on a hazard",
         [](const fs::path& d) {
             AddToTitle(d, "    instance oBounds 0 0\n"
                           "    instance oBlock 0 160\n"
                           "    instance oHazard 0 144\n"
                           "    instance oCheckpoint 8 152\n");
         },
         "room rmTitle",
         "rmTitle screen (0,0) is reachable but holds no checkpoint whose standing box is clear"},
        {"blocks without a checkpoint",
         [](const fs::path& d) {
             AddToTitle(d, "    instance oBounds 0 0\n"
                           "    instance oBlock 0 160\n");
         },
         "room rmTitle", "rmTitle has blocks but no oCheckpoint"},
        {"blocks without bounds", [](const fs::path& d) { AddToTitle(d, "    instance oBlock 0 160\n"); },
         "room rmTitle", "rmTitle has blocks and 0 oBounds"},
        {"an exit control outside the worlds",
         [](const fs::path& d) { AddToTitle(d, "    instance oExitControl 8 8\n"); },
         "    instance oExitControl 8 8", "oExitControl stands only in the world rooms"},
        {"two presents on one key",
         [](const fs::path& d) {
             AddToTitle(d, "    instance oPresent 40 152\n"
                           "    instance oHeartPresent 40 152\n");
         },
         "    instance oHeartPresent 40 152", "two presents at (40, 152) share one save key"},
        {"a wrong parent",
         [](const fs::path& d) {
             std::string text = Read(d / "manifest.txt");
             const size_t npc = text.find("object oNPC");
             text.replace(text.find("parent oActor", npc), 13, "parent oHazard");
             Write(d / "manifest.txt", text);
         },
         "object oNPC", "oNPC's parent must be oActor, not oHazard"},
        {"a short final track",
         [](const fs::path& d) { Replace(d / "sounds/bgmFinal.mus", "placeholder\n", ""); }, "sound bgmFinal",
         "bgmFinal lasts 1.558458 s; the final fight needs at least 89 s"},
        {"a room of the wrong size",
         [](const fs::path& d) {
             Replace(d / "manifest.txt", "room rmInit\n    size 320 180", "room rmInit\n    size 320 200");
         },
         "room rmInit", "rmInit must be 320 x 180"},
        {"the heroine's origin moved",
         [](const fs::path& d) { Replace(d / "sprites/sNimsyJump.spr", "origin 8 16", "origin 8 15"); },
         "sprite sNimsyJump", "sNimsyJump's origin must be (8, 16)"},
    };
    for (const Case& c : cases) {
        SetUp();
        c.breakIt(m_dir);
        const std::string found = Check();
        const std::string want = At(c.statement) + c.message;
        EXPECT_NE(found.find(want), std::string::npos) << c.what << ": wanted \"" << want << "\"; got:\n"
                                                       << found;
    }
}

} // namespace
