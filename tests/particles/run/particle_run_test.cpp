// Particles through the real engine wiring: a game written by the data-file
// tool whose compiled code (an object's create and step events) makes an
// explosion effect and a particle system of its own through the builtins;
// the Runner's frames update them, and the step of the last frame draws both
// onto a surface, compared with golden images.
#include <string>
#include <utility>
#include <vector>

#include "engine/gfx/surfaces/surfaces.h"
#include "engine/particles/effects/effects.h"
#include "engine/particles/system/particles.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/testing/test_harness.h"
#include "tests/runner/support/compiled_probe_game.h"
#include "tests/sprites/support/builtin_values.h"
#include "tests/support/console_recorder.h"
#include "tests/support/golden_image.h"

namespace {

using test_support::CallNumber;
using test_support::Real;

constexpr int32_t kRunSize = 64;
constexpr int32_t kRunFrames = 6;

struct RunState {
    double own_system = -1;
    double surfaces[2] = {-1, -1};
    int32_t steps = 0;
    int32_t particles_at_create = 0;
};
RunState s_run;

void CreateSystem(CInstance* self) {
    // An orange explosion in the middle, medium size.
    CallNumber("effect_create_above", {Real(0), Real(32), Real(32), Real(1), Real(0x0080FF)});
    // A system of its own: a square emitter streaming blue squares that fall.
    s_run.own_system = CallNumber("part_system_create");
    const double type = CallNumber("part_type_create");
    CallNumber("part_type_shape", {Real(type), Real(2)});
    CallNumber("part_type_size", {Real(type), Real(0.1), Real(0.1), Real(0), Real(0)});
    CallNumber("part_type_colour1", {Real(type), Real(0xFF8000)});
    CallNumber("part_type_gravity", {Real(type), Real(1), Real(270)});
    CallNumber("part_type_life", {Real(type), Real(100), Real(100)});
    const double emitter = CallNumber("part_emitter_create", {Real(s_run.own_system)});
    CallNumber("part_emitter_region", {Real(s_run.own_system), Real(emitter), Real(8), Real(56), Real(4),
                                       Real(4), Real(3), Real(0)});
    CallNumber("part_emitter_stream", {Real(s_run.own_system), Real(emitter), Real(type), Real(2)});
    s_run.particles_at_create = int32_t(CallNumber("part_particles_count", {Real(s_run.own_system)}));
}

void DrawOnto(int32_t index, double system) {
    const double surface = CallNumber("surface_create", {Real(kRunSize), Real(kRunSize)});
    s_run.surfaces[index] = surface;
    CallNumber("surface_set_target", {Real(surface)});
    CallNumber("draw_clear_alpha", {Real(0), Real(1)});
    CallNumber("part_system_drawit", {Real(system)});
    CallNumber("surface_reset_target");
}

void Step(CInstance* self) {
    if (++s_run.steps < kRunFrames) return;
    // A step draws with the GPU state the last frame left: blending on.
    CallNumber("gpu_set_blendenable", {Real(1)});
    DrawOnto(0, Effect_AboveSystem());
    DrawOnto(1, s_run.own_system);
}

// Writes the game: one object whose create and step events run the given
// code, placed once in a kSize x kSize room.
void WriteOneObjectGame(probe_game::Game& game, probe_game::Body create, probe_game::Body step) {
    const int32_t create_code = game.Code("zal_create", std::move(create));
    const int32_t step_code = game.Code("zal_step", std::move(step));
    game.description.objects.push_back(datapack::ObjectWithEvents(
        "oParticles", {{ev_create, 0, create_code}, {ev_step, ev_step_normal, step_code}}));
    datapack::Room room;
    room.name = "rmParticles";
    room.width = kRunSize;
    room.height = kRunSize;
    room.instances = {datapack::RoomInstance{0, 0, 0, 100001}};
    game.description.rooms = {room};
    game.Write();
}

TEST(ParticleRunTest, GameCodeMakesAnExplosionAndASystemThatTheFramesUpdateAndTheCodeDraws) {
    s_run = RunState{};
    probe_game::Game game("particle_run");
    game.description.header.window_width = kRunSize;
    game.description.header.window_height = kRunSize;
    WriteOneObjectGame(game, CreateSystem, Step);

    RunnerHarness harness({game.file, {"-headless"}, 1, 1000000});
    ASSERT_TRUE(harness.Start());
    ASSERT_EQ(harness.StepFrames(kRunFrames), kRunFrames);
    ASSERT_EQ(s_run.steps, kRunFrames);

    // The stream released nothing before the first update; two particles per
    // update since, each update after the step events of its frame.
    EXPECT_EQ(s_run.particles_at_create, 0);
    EXPECT_EQ(Particles_Count(int32_t(s_run.own_system)), 2 * kRunFrames);
    EXPECT_EQ(Particles_Count(Effect_AboveSystem()), 21) << "20 sparks and one dark puff, all alive";
    EXPECT_EQ(ParticleType_Count(), 36) << "the 35 effect types and the game's own";

    const char* goldens[] = {"tests/particles/golden/explosion.png", "tests/particles/golden/stream.png"};
    for (int32_t i = 0; i < 2; ++i) {
        ASSERT_GE(s_run.surfaces[i], 0);
        const std::vector<uint8_t> pixels =
            GR_Surface_GrabPixels(int32_t(s_run.surfaces[i]), 0, 0, kRunSize, kRunSize);
        ASSERT_EQ(pixels.size(), size_t(kRunSize * kRunSize * 4));
        EXPECT_TRUE(MatchesGolden(goldens[i], pixels.data(), kRunSize, kRunSize, 2));
    }
    harness.End();
    EXPECT_EQ(ParticleSystem_Count(), 0) << "the shut-down destroys every system";
    EXPECT_EQ(ParticleType_Count(), 0);
}

// Counts a game's code asks for that no system could hold: two million
// particles, a count past the integer range (which wraps to 2^31 - 1), a
// burst as large, and a type whose every particle leaves two of its own kind
// when it dies, so the system doubles each update.
struct FloodState {
    double system = -1;
    std::vector<int32_t> counts; // after each call, then after each step
};
FloodState s_flood;

void FloodCreate(CInstance* self) {
    const double system = s_flood.system = CallNumber("part_system_create");
    CallNumber("part_system_automatic_draw", {Real(system), Real(0)});
    const double type = CallNumber("part_type_create");
    CallNumber("part_type_life", {Real(type), Real(1), Real(1)});
    CallNumber("part_type_death", {Real(type), Real(2), Real(type)});
    const auto count = [&] {
        s_flood.counts.push_back(int32_t(CallNumber("part_particles_count", {Real(system)})));
    };
    CallNumber("part_particles_create", {Real(system), Real(0), Real(0), Real(type), Real(2000000)});
    count();
    CallNumber("part_particles_clear", {Real(system)});
    CallNumber("part_particles_create", {Real(system), Real(0), Real(0), Real(type), Real(1000)});
    CallNumber("part_particles_create", {Real(system), Real(0), Real(0), Real(type), Real(-2147483649.0)});
    count();
    const double emitter = CallNumber("part_emitter_create", {Real(system)});
    CallNumber("part_emitter_burst", {Real(system), Real(emitter), Real(type), Real(2147483647.0)});
    count();
    CallNumber("part_particles_clear", {Real(system)});
    CallNumber("part_particles_create", {Real(system), Real(0), Real(0), Real(type), Real(1000)});
    count();
}

void FloodStep(CInstance* self) {
    s_flood.counts.push_back(int32_t(CallNumber("part_particles_count", {Real(s_flood.system)})));
}

TEST(ParticleRunTest, AGameCannotGrowASystemPastItsBoundByCountOrByEmission) {
    s_flood = FloodState{};
    ConsoleRecorder console;
    probe_game::Game game("particle_flood");
    WriteOneObjectGame(game, FloodCreate, FloodStep);

    RunnerHarness harness({game.file, {"-headless"}, 1, 1000000});
    ASSERT_TRUE(harness.Start());
    ASSERT_EQ(harness.StepFrames(12), 12);
    harness.End();

    // A system holds at most 2^20 particles; the console is told when a call
    // is cut short, once until the system has room again.
    constexpr int32_t kBound = 1 << 20;
    const std::vector<int32_t> made = {kBound, kBound, kBound, 1000};
    ASSERT_GE(s_flood.counts.size(), made.size() + 12);
    EXPECT_EQ(std::vector<int32_t>(s_flood.counts.begin(), s_flood.counts.begin() + 4), made);
    // Each update the particles die and leave twice as many: 1000 doubles
    // until the bound holds it (the step reads the count before the update).
    // The dying particles keep their places until their update ends, so a
    // full update leaves what the bound has room for beside them.
    int32_t expected = 1000;
    size_t cut_updates = 0;
    for (size_t frame = 0; frame < 12; ++frame) {
        EXPECT_EQ(s_flood.counts[4 + frame], expected) << "step " << frame;
        cut_updates += 2 * expected > kBound - expected;
        expected = std::min(2 * expected, kBound - expected);
    }
    EXPECT_EQ(s_flood.counts[4 + 11], 512000) << "the bound, not the doubling, holds the last updates";
    const std::string& debug = console.Debug();
    size_t notes = 0;
    for (size_t at = debug.find("Particle system holds at most 1048576 particles"); at != std::string::npos;
         at = debug.find("Particle system holds at most", at + 1))
        ++notes;
    EXPECT_EQ(notes, 2 + cut_updates)
        << debug
        << "(the two-million call, then the wrapped count, then one for each update "
           "cut short; the burst into the full system adds none)";
}

} // namespace
