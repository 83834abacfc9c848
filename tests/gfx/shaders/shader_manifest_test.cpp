// The manifest's shader statement: the two GLSL files and the attribute
// names it lists become a shader of the description; its misuses name the
// line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tools/datapack/manifest.h"

namespace {

TEST(ShaderManifestTest, ShadersComeFromTheirGlslFiles) {
    const std::filesystem::path folder = "shader_manifest_test";
    std::filesystem::create_directories(folder / "shaders");
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // manifest is parsed.
    std::ofstream(folder / "shaders" / "grey.vsh") << "void main() {}\n";
    std::ofstream(folder / "shaders" / "grey.fsh") << "out vec4 c;\n";
    const std::string base = folder.string() + "/";

    datapack::GameDescription game;
    std::string error;
    // Paths in the manifest are relative to base. The words after the two files become the
    // attribute names, in order.
    ASSERT_TRUE(
        datapack::Manifest_Parse("shader shGrey shaders/grey.vsh shaders/grey.fsh in_Position in_Color\n",
                                 "m.txt", &game, &error, base))
        << error;
    ASSERT_EQ(game.shaders.size(), 1u);
    EXPECT_EQ(game.shaders[0].name, "shGrey");
    EXPECT_EQ(game.shaders[0].vertex, "void main() {}\n");
    // The text is taken as it stands, final newline included; this source has no main and is still
    // accepted.
    EXPECT_EQ(game.shaders[0].fragment, "out vec4 c;\n");
    EXPECT_EQ(game.shaders[0].attributes, (std::vector<std::string>{"in_Position", "in_Color"}));

    // In turn: a missing fragment file, a file that does not exist, named as the manifest writes
    // it, and a repeated name.
    const struct {
        const char* manifest;
        const char* message;
    } cases[] = {
        {"shader shA shaders/grey.vsh\n", "m.txt:1"},
        {"shader shA shaders/none.vsh shaders/grey.fsh\n", "cannot read shaders/none.vsh"},
        {"shader shA shaders/grey.vsh shaders/grey.fsh\nshader shA shaders/grey.vsh shaders/grey.fsh\n",
         "shader named twice"},
    };
    for (const auto& c : cases) {
        // Starts from an empty description, so that shaders from an earlier parse cannot affect
        // this case.
        game = {};
        EXPECT_FALSE(datapack::Manifest_Parse(c.manifest, "m.txt", &game, &error, base)) << c.manifest;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    std::filesystem::remove_all(folder);
}

} // namespace
