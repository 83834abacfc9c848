// A failed assertion of the physics library in a running game: silent by
// default, the library going on (a polygon of two points becomes its
// fallback box instead of ending the process); with debug mode, from
// "-debug" ahead of the game file or from "Debug" in "options.ini", a
// non-fatal error that names the assertion, and the game goes on.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include "engine/testing/test_harness.h"
#include "tests/physics/support/physics_game.h"

namespace {

using physics_test::PhysicsRun;

TEST_F(PhysicsRun, TheLibrarysAssertionsGoOnAndDebugModeReportsThem) {
    WorldRoom();
    struct Way {
        const char* what;
        bool debug_argument, debug_ini, reported;
    } ways[] = {
        {"no debug mode", false, false, false},
        {"-debug before the game file", true, false, true},
        {"Debug=1 in options.ini", false, true, true},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        b2SetAssertHandler(nullptr);
        std::filesystem::remove(Bundle("options.ini"));
        if (way.debug_ini) io_test::WriteFile(Bundle("options.ini"), "[DEFAULT]\nDebug=1\n");
        Start();
        if (way.debug_argument) {
            harness.reset();
            harness = std::make_unique<RunnerHarness>(
                RunnerHarness::Settings{"", {"-debug", "-game", GameFile()}, 1, 1000000});
            ASSERT_TRUE(harness->Start());
        }
        io_test::Recorder recorder;
        const b2Vec2 points[2] = {{0, 0}, {1, 0}};
        b2PolygonShape shape;
        shape.Set(points, 2);
        EXPECT_EQ(shape.m_count, 4) << "the library's box for too few points";
        const std::string said = recorder.Output();
        EXPECT_EQ(said.find("3 <= count && count <= b2_maxPolygonVertices \n") != std::string::npos,
                  way.reported)
            << said;
        Frames(1);
    }
    b2SetAssertHandler(nullptr);
    std::filesystem::remove(Bundle("options.ini"));
}

} // namespace
