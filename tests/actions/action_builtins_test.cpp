// The legacy action builtins through the engine's own wiring: a game built
// by the data-file tool whose event code calls the actions on its instances,
// family by family, as compiled drag-and-drop code does.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/actions/action_builtins.h"
#include "engine/core/object/instance.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/error_report.h"
#include "engine/gfx/surfaces/surfaces.h"
#include "engine/input/scores/score_counters.h"
#include "engine/layers/drawing/draw_pipeline.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/runner/base/game_vars.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/data/data_format.h"
#include "engine/runner/data/game_options.h"
#include "engine/testing/test_harness.h"
#include "tests/actions/support/action_game.h"
#include "tests/runner/support/builtin_call.h"
#include "tests/sprites/support/builtin_values.h"
#include "tests/support/console_recorder.h"
#include "tests/support/golden_image.h"

namespace {

using action_game::Act;
using test_support::Args;

// Short form for a number argument, so a call to Act reads like the action's own argument list.
RValue N(double value) {
    return test_support::Real(value);
}
// The same for a text argument. Some checks depend on the difference: action_move takes
// "100000000" as text but refuses the number 100000000.
RValue S(const char* text) {
    return test_support::Text(text);
}

// Runs the reported-message check: the action's report names the text.
bool Reported(const char* text) {
    // Looks for the text anywhere in the last message, so a part of the report is enough. The
    // message stays until another replaces it, so a test that expects the same report twice must
    // clear it in between, or the second check passes on the first report.
    return Error_LastMessage().find(text) != std::string::npos;
}

// Carries each action test from setup to the end of its game. A test may first set the game's
// adjust and draw hooks, then calls Run, which builds the game, plays the frames and calls the
// body from inside the actor's step event. The actions therefore run with a live instance and a
// current event, and most expectations sit in the body itself. Drawn pixels and counters are read
// in `after`, while the game still exists.
class ActionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Reset before as well as after each test, so a test does not depend on how the one before
        // it ended.
        RunnerHooks_Reset();
        Error_ClearAborting();
    }
    void TearDown() override { RunnerHooks_Reset(); }

    // Builds the game with `body` as the step event of the actor at
    // (100, 100), runs one frame, and checks that the body ran.
    // `after` runs once the frame is drawn, before the game ends.
    void Run(std::function<void(CInstance*)> body, std::function<void(action_game::Game&)> extra = nullptr,
             std::function<void()> after = nullptr, int32_t frames = 1) {
        // The step handler captures this flag and the body by reference although the game that
        // receives the handler outlives this call. It may therefore run only while Run is on the
        // stack, which is why the harness is started and ended here.
        bool ran = false;
        game.Build(
            [&](CInstance* self) {
                ran = true;
                // One recorder for each call of the body; with several frames, each step gets a
                // new one.
                ConsoleRecorder console;
                body(self);
            },
            extra);
        RunnerHarness harness({game.probe.file, {}, 1, 1000000});
        // A failed ASSERT leaves only Run, not the test that called it. Code after the Run call
        // still executes and must cope with a body that never ran.
        ASSERT_TRUE(harness.Start());
        ASSERT_EQ(harness.StepFrames(frames), frames);
        // Without this check, a step event that never fires would let a test pass, since its
        // expectations inside the body would not be evaluated at all.
        EXPECT_TRUE(ran);
        // Must come before End, because the callbacks read the application surface and the score
        // counters of the running game.
        if (after) after();
        harness.End();
    }

    // A member rather than a local of Run, so that tests can set its hooks before the game is
    // built.
    action_game::Game game;
};

TEST_F(ActionTest, TheFamilyIsRegisteredWithItsRowCount) {
    // Pins the size of the table: adding or removing a row must be matched by a new number here.
    EXPECT_EQ(kActionBuiltinRowCount, 136u);
}

// The nine characters are the keys of a numeric keypad, 1 to 9, read from the bottom row up. Index
// 0 is down-left (225 degrees), index 4 the centre, index 8 up-right (45).
TEST_F(ActionTest, DirectionChoiceSetsTheKeypadDirectionOrStops) {
    Run([](CInstance* self) {
        struct Case {
            const char* keys;
            double speed, direction;
        };
        // The centre key is the one that stops: it gives speed 0 and also direction 0, although
        // each case starts at direction 10.
        const Case cases[] = {{"100000000", 4, 225}, {"010000000", 4, 270}, {"001000000", 4, 315},
                              {"000100000", 4, 180}, {"000001000", 4, 0},   {"000000100", 4, 135},
                              {"000000010", 4, 90},  {"000000001", 4, 45},  {"000010000", 0, 0}};
        for (const Case& c : cases) {
            // Direction 10 and speed 1 match none of the expected pairs, so an action that does
            // nothing fails every case.
            self->SetDirection(10);
            self->SetSpeed(1);
            Act(self, "action_move", {S(c.keys), N(4)});
            EXPECT_NEAR(self->speed, c.speed, 1e-4) << c.keys;
            EXPECT_NEAR(self->direction, c.direction, 1e-3) << c.keys;
        }
        // A random key among those allowed.
        for (int i = 0; i < 20; ++i) {
            // Keys 0 and 2 are allowed, so either 225 or 315 is right. Twenty draws make a wrong
            // third direction likely to show, but nothing here demands that both turn up.
            Act(self, "action_move", {S("101000000"), N(3)});
            EXPECT_TRUE(std::fabs(self->direction - 225) < 1e-3 || std::fabs(self->direction - 315) < 1e-3);
        }
        // No key: nothing; a text of another length or no text: the report.
        self->SetDirection(10);
        // The random moves left the speed at 3; back to 1, so that an unchanged speed can be
        // recognised below.
        self->SetSpeed(1);
        Act(self, "action_move", {S("000000000"), N(4)});
        EXPECT_NEAR(self->speed, 1, 1e-4);
        EXPECT_FALSE(Reported("action_move"));
        Act(self, "action_move", {S("10"), N(4)});
        EXPECT_TRUE(Reported("Wrong argument to action_move()."));
        // Cleared because the next call must produce the very same text by itself.
        Error_SetLastMessage("");
        // The digits of a valid key text, but passed as a number: it is refused, not converted.
        Act(self, "action_move", {N(100000000), N(4)});
        EXPECT_TRUE(Reported("Wrong argument to action_move()."));
        // Both refused calls left the speed alone; 4 would mean that one of them had moved the
        // instance before reporting.
        EXPECT_NEAR(self->speed, 1, 1e-4);
        // Relative: the speed is added.
        Act(self, "action_set_relative", {N(1)});
        // The speed of 1 grows by 2 to 3, here towards the right, key index 5.
        Act(self, "action_move", {S("000001000"), N(2)});
        EXPECT_NEAR(self->speed, 3, 1e-4);
    });
}

// Runs each setter twice from the same start, once replacing the value and once adding to it, then
// checks the motion actions that are tried in absolute mode only.
TEST_F(ActionTest, MotionActionsSetOrAddInRelativeMode) {
    Run([](CInstance* self) {
        struct Case {
            const char* name;
            std::vector<double> args;
            std::function<double(CInstance*)> read;
            double absolute, relative; // from hspeed 3, vspeed 0, gravity 1 at 270, friction 0.5, (100, 100)
        };
        // Relative results are plain sums: friction 0.5 + 0.25 = 0.75, and gravity direction 270 +
        // 90 = 360, which is expected as 360 and not wrapped to 0. The motion row adds speed 2 at
        // direction 0 to hspeed 3, giving 5. The vspeed row starts from 0, so both modes give -1.
        const Case cases[] = {
            {"action_set_hspeed", {2}, [](CInstance* i) { return i->hspeed; }, 2, 5},
            {"action_set_vspeed", {-1}, [](CInstance* i) { return i->vspeed; }, -1, -1},
            {"action_set_friction", {0.25}, [](CInstance* i) { return i->friction; }, 0.25, 0.75},
            {"action_set_gravity", {90, 2}, [](CInstance* i) { return i->gravity_direction; }, 90, 360},
            {"action_set_gravity", {90, 2}, [](CInstance* i) { return i->gravity; }, 2, 3},
            {"action_move_to", {10, 20}, [](CInstance* i) { return i->x; }, 10, 110},
            {"action_move_to", {10, 20}, [](CInstance* i) { return i->y; }, 20, 120},
            {"action_set_motion", {0, 2}, [](CInstance* i) { return i->hspeed; }, 2, 5},
        };
        for (bool relative : {false, true}) {
            for (const Case& c : cases) {
                // The start state is restored for every row, because each action changes the
                // instance that the next row measures.
                self->SetPosition(100, 100);
                self->SetHspeed(3);
                self->SetVspeed(0);
                self->gravity = 1, self->gravity_direction = 270, self->friction = 0.5f;
                Act(self, "action_set_relative", {N(relative ? 1 : 0)});
                // Built anew for each call, since the list is moved into Act and cannot be used
                // again.
                Args args;
                for (double a : c.args)
                    args.push_back(N(a));
                Act(self, c.name, std::move(args));
                EXPECT_NEAR(c.read(self), relative ? c.relative : c.absolute, 1e-4)
                    << c.name << " relative " << relative;
            }
        }
        // The loop ends in relative mode, which would otherwise carry over into the checks below
        // within this same handler.
        Act(self, "action_set_relative", {N(0)});
        self->SetHspeed(3);
        self->SetVspeed(-2);
        Act(self, "action_reverse_xdir", {});
        Act(self, "action_reverse_ydir", {});
        EXPECT_NEAR(self->hspeed, -3, 1e-4);
        EXPECT_NEAR(self->vspeed, 2, 1e-4);
        self->SetPosition(5, 6);
        // Returns to (100, 100), where the actor was placed in the room, from the (5, 6) set just
        // before.
        Act(self, "action_move_start", {});
        EXPECT_EQ(self->x, 100);
        EXPECT_EQ(self->y, 100);
        // Towards a point: speed along the line to it.
        Act(self, "action_move_point", {N(100), N(0), N(4)});
        EXPECT_NEAR(self->vspeed, -4, 1e-4);
        EXPECT_NEAR(self->hspeed, 0, 1e-4);
        // Snap to a grid of 16.
        self->SetPosition(37, 41);
        // Snapping goes to the nearest grid line, not the lower one: 37 / 16 is about 2.3 and
        // gives 2 * 16 = 32, while 41 / 16 is about 2.6 and gives 3 * 16 = 48.
        Act(self, "action_snap", {N(16), N(16)});
        EXPECT_EQ(self->x, 32);
        EXPECT_EQ(self->y, 48);
    });
}

TEST_F(ActionTest, ARelativeSettingEndsWithTheHandlerThatMadeIt) {
    // Stays at -1 when the end step event never runs, so the final check also proves that the
    // second handler was called.
    double hspeed_in_step = -1;
    Run(
        [](CInstance* self) {
            Act(self, "action_set_relative", {N(1)});
            self->SetHspeed(3);
            Act(self, "action_set_hspeed", {N(2)});
            EXPECT_NEAR(self->hspeed, 5, 1e-4);
        },
        [&](action_game::Game& g) {
            // Set through Run's `extra` hook, which receives the game while it is being built. The
            // handler writes to a local of the test, which is still alive because the whole game
            // is played inside Run.
            g.end_step = [&](CInstance* self) {
                EXPECT_FALSE(g_ArgumentRelative);
                // The step event left hspeed at 5. A relative setting that survived into this
                // event would give 5 + 2 = 7 instead of 2.
                Act(self, "action_set_hspeed", {N(2)});
                hspeed_in_step = self->hspeed;
            };
        });
    EXPECT_NEAR(hspeed_in_step, 2, 1e-4);
}

TEST_F(ActionTest, WrapSpriteAndRandomPlaceActionsActOnTheCaller) {
    Run([](CInstance* self) {
        // A room 640 wide and a sprite 32 wide: leaving on the left at x -1
        // comes back at 640 + 32 - 1.
        self->SetPosition(-1, 100);
        // Moving left while already past the left edge is the state in which a horizontal wrap
        // applies.
        self->SetHspeed(-2);
        self->SetVspeed(0);
        Act(self, "action_wrap", {N(0)});
        EXPECT_EQ(self->x, 671);
        self->SetPosition(-1, 100);
        // The actor is still outside on the left, but at y 100 with vspeed 0 there is nothing for
        // a vertical wrap to do, so x must stay.
        Act(self, "action_wrap", {N(1)});
        EXPECT_EQ(self->x, -1) << "vertical only";
        Act(self, "action_wrap", {N(7)});
        EXPECT_EQ(self->x, -1) << "neither";

        // The last argument selects the mirroring, which negates a scale: 3 turns (2, 2) into (-2,
        // -2), 1 turns (1, 3) into (-1, 3), and 0 further down leaves both as given.
        Act(self, "action_sprite_transform", {N(2), N(2), N(0), N(3)});
        EXPECT_EQ(self->image_xscale, -2);
        EXPECT_EQ(self->image_yscale, -2);
        Act(self, "action_sprite_transform", {N(1), N(3), N(45), N(1)});
        EXPECT_EQ(self->image_xscale, -1);
        EXPECT_EQ(self->image_yscale, 3);
        EXPECT_EQ(self->image_angle, 45);
        // An alpha of 0.5, like the 0.25 speed below, is exact in a float, so these can be
        // compared for equality.
        Act(self, "action_sprite_color", {N(0x00FF00), N(0.5)});
        EXPECT_EQ(self->image_blend, 0x00FF00u);
        EXPECT_EQ(self->image_alpha, 0.5f);
        Act(self, "action_sprite_set", {N(1), N(2), N(0.25)});
        EXPECT_EQ(self->sprite_index, 1);
        EXPECT_EQ(self->image_index, 2);
        EXPECT_EQ(self->image_speed, 0.25f);
        // The subimage is still 2 from the call before, so a -1 that was stored or reset to 0
        // would show.
        Act(self, "action_sprite_set", {N(1), N(-1), N(1)});
        EXPECT_EQ(self->image_index, 2) << "a negative subimage keeps the frame";
        Act(self, "action_set_sprite", {N(1), N(0)});
        EXPECT_EQ(self->image_xscale, -1) << "a scale of 0 keeps the scales";
        // One scale argument sets both axes and replaces the mirrored (-1, 3) left by the calls
        // above.
        Act(self, "action_set_sprite", {N(0), N(2)});
        EXPECT_EQ(self->image_xscale, 2);
        EXPECT_EQ(self->image_yscale, 2);

        // A random free place keeps the whole box in the room, snapped.
        Act(self, "action_set_sprite", {N(0), N(1)});
        // Also removes the 45 degree angle set earlier. The bounds below assume an upright box of
        // 32 x 32 at scale 1.
        Act(self, "action_sprite_transform", {N(1), N(1), N(0), N(0)});
        for (int i = 0; i < 10; ++i) {
            // The two grid steps differ, so swapped axes can show: x = 4 fits a step of 4 but
            // fails the check for 8.
            Act(self, "action_move_random", {N(8), N(4)});
            EXPECT_GE(self->x, 0);
            EXPECT_LE(self->x + 32, 640);
            EXPECT_GE(self->y, 0);
            EXPECT_LE(self->y + 32, 480);
            EXPECT_EQ(std::fmod(self->x, 8.0f), 0);
            EXPECT_EQ(std::fmod(self->y, 4.0f), 0);
        }
    });
}

TEST_F(ActionTest, AlarmsPathsAndTimelinesFollowTheirRules) {
    Run([](CInstance* self) {
        struct Alarm {
            int32_t before;
            bool relative;
            int32_t after;
        };
        // Relative mode adds to a running alarm only: 5 + 10 = 15. An alarm at -1 counts as unset
        // and becomes 10, not 9, and absolute mode replaces the 5 by 10.
        for (const Alarm& a :
             {Alarm{-1, true, 10}, Alarm{5, true, 15}, Alarm{5, false, 10}, Alarm{0, true, 10}}) {
            self->SetAlarm(0, a.before);
            Act(self, "action_set_relative", {N(a.relative ? 1 : 0)});
            Act(self, "action_set_alarm", {N(10), N(0)});
            EXPECT_EQ(self->GetAlarm(0), a.after) << a.before << " relative " << a.relative;
        }
        Act(self, "action_set_alarm", {N(10), N(12)}); // ignored
        Act(self, "action_set_relative", {N(0)});

        // Timelines: start 1 leaves it stopped, loop 0 not looping.
        Act(self, "action_timeline_set", {N(0), N(7), N(1), N(0)});
        // An instance may have no path and timeline data, as the pointer shows. Everything below
        // dereferences it, so the body stops here if setting a timeline did not create it.
        ASSERT_NE(self->path_timeline, nullptr);
        EXPECT_EQ(self->path_timeline->timeline_index, 0);
        EXPECT_EQ(self->path_timeline->timeline_position, 7);
        // Position 7 was stored all the same: a timeline left stopped still takes its index and
        // position.
        EXPECT_EQ(self->instance_flags & (kInstanceTimelineRunning | kInstanceTimelineLoops), 0u);
        Act(self, "action_timeline_set", {N(0), N(0), N(0), N(1)});
        EXPECT_EQ(self->instance_flags & (kInstanceTimelineRunning | kInstanceTimelineLoops),
                  kInstanceTimelineRunning | kInstanceTimelineLoops);
        // Pausing is checked on the running flag alone. The stop action further down also puts the
        // position back to 0.
        Act(self, "action_timeline_pause", {});
        EXPECT_EQ(self->instance_flags & kInstanceTimelineRunning, 0u);
        // Stays on to the end of this body, so the position becomes 0 + 3 and the speed its
        // starting 1 + 0.5. The path calls below add up for the same reason.
        Act(self, "action_set_relative", {N(1)});
        Act(self, "action_set_timeline_position", {N(3)});
        Act(self, "action_set_timeline_speed", {N(0.5)});
        EXPECT_EQ(self->path_timeline->timeline_position, 3);
        EXPECT_EQ(self->path_timeline->timeline_speed, 1.5);
        Act(self, "action_timeline_stop", {});
        EXPECT_EQ(self->path_timeline->timeline_position, 0);

        // Path position: relative adds, then clamped to 0..1.
        Act(self, "action_path_position", {N(0.75)});
        // 0.75 + 0.75 = 1.5 is cut to 1.
        Act(self, "action_path_position", {N(0.75)});
        EXPECT_EQ(self->path_timeline->path_position, 1);
        Act(self, "action_path_speed", {N(2)});
        // Unlike the position, the speed is not clamped to 1: 2 + 2 = 4.
        Act(self, "action_path_speed", {N(2)});
        EXPECT_EQ(self->path_timeline->path_speed, 4);
    });
}

// Covers the actions whose result steers a condition. The table lists calls made in absolute mode;
// relative mode, comparisons, grid alignment and the mouse follow one by one.
TEST_F(ActionTest, QuestionActionsAnswerOneOrZero) {
    Run([](CInstance* self) {
        struct Case {
            const char* name;
            std::vector<double> args;
            double answer;
        };
        // The actor stands at (100, 100) with a 32 x 32 box; a solid block at
        // (200, 100); one actor and one block in the room.
        const Case cases[] = {
            {"action_if_dice", {1}, 1},
            {"action_if_dice", {0.5}, 1},
            {"action_if_dice", {-3}, 1},
            {"action_if_number", {1, 1, 0}, 1},
            {"action_if_number", {1, 2, 1}, 1},
            {"action_if_number", {1, 1, 2}, 0},
            {"action_if_number", {1, 0, 2}, 1},
            {"action_if_number", {1, 1, 9}, 1},
            {"action_if_empty", {190, 100, 0}, 0},
            {"action_if_empty", {150, 100, 0}, 1},
            {"action_if_collision", {190, 100, 1}, 1},
            {"action_if_object", {1, 190, 100}, 1},
            {"action_if_object", {1, 150, 100}, 0},
            {"action_if_previous_room", {}, 0},
            {"action_if_next_room", {}, 1},
        };
        for (const Case& c : cases) {
            Args args;
            for (double a : c.args)
                args.push_back(N(a));
            // The message must not read args[0] for the two room questions, whose argument list is
            // empty.
            EXPECT_EQ(Act(self, c.name, std::move(args)), c.answer)
                << c.name << " " << (c.args.empty() ? 0 : c.args[0]);
        }
        // Relative tests take the caller's position.
        Act(self, "action_set_relative", {N(1)});
        // An offset of 90 from x 100 is the blocked place 190 of the table again, so the answers
        // must match those rows.
        EXPECT_EQ(Act(self, "action_if_empty", {N(90), N(0), N(0)}), 0);
        EXPECT_EQ(Act(self, "action_if_object", {N(1), N(90), N(0)}), 1);
        Act(self, "action_set_relative", {N(0)});

        // Comparisons under the math epsilon.
        struct Compare {
            double a, b;
            int32_t operation;
            double answer;
        };
        // A difference of 0.000001 still counts as equal. Operation 3 accepts two equal values, 4
        // refuses 2 against 3, and the unknown 7 compares for equality, which 1 and 1.1 fail.
        for (const Compare& c : {Compare{1, 1.000001, 0, 1}, Compare{1, 2, 1, 1}, Compare{1, 2, 2, 0},
                                 Compare{2, 2, 3, 1}, Compare{2, 3, 4, 0}, Compare{1, 1.1, 7, 0}})
            EXPECT_EQ(Act(self, "action_if_variable", {N(c.a), N(c.b), N(c.operation)}), c.answer)
                << c.a << " " << c.b << " op " << c.operation;
        // Texts are compared as texts; neither of these could be read as a number.
        EXPECT_EQ(Act(self, "action_if_variable", {S("abc"), S("abc"), N(0)}), 1);

        // Alignment to a grid.
        self->SetPosition(32, 48);
        // 32 and 48 are multiples of 16, while 50 leaves a remainder of 2. A grid of 0 has no
        // lines to miss and counts as aligned.
        EXPECT_EQ(Act(self, "action_if_aligned", {N(16), N(16)}), 1);
        self->SetPosition(32, 50);
        EXPECT_EQ(Act(self, "action_if_aligned", {N(16), N(16)}), 0);
        EXPECT_EQ(Act(self, "action_if_aligned", {N(0), N(0)}), 1);
        // This one passes its argument through: 7 comes back as 7, not reduced to 1.
        EXPECT_EQ(Act(self, "action_if", {N(7)}), 7);
        // No button is held.
        EXPECT_EQ(Act(self, "action_if_mouse", {N(0)}), 1);
        EXPECT_EQ(Act(self, "action_if_mouse", {N(1)}), 0);
    });
}

TEST_F(ActionTest, InstanceActionsCreateChangeAndDestroy) {
    Run([](CInstance* self) {
        // Created with speed and direction before its create event.
        Act(self, "action_set_relative", {N(1)});
        // In relative mode the offsets (10, 20) are added to the actor's (100, 100), but speed 3
        // and direction 90 are the new instance's own.
        Act(self, "action_create_object_motion", {N(2), N(10), N(20), N(3), N(90)});
        Act(self, "action_set_relative", {N(0)});
        // Guards the indexing below. The list gets an entry for each created instance, holding its
        // values as its create event saw them.
        ASSERT_EQ(action_game::g_Spawned.size(), 1u);
        EXPECT_EQ(action_game::g_Spawned[0].x, 110);
        EXPECT_EQ(action_game::g_Spawned[0].y, 120);
        EXPECT_NEAR(action_game::g_Spawned[0].vspeed, -3, 1e-4)
            << "the motion was set before the create event";
        Act(self, "action_create_object", {N(2), N(300), N(300)});
        ASSERT_EQ(action_game::g_Spawned.size(), 2u);
        EXPECT_EQ(action_game::g_Spawned[1].x, 300);
        EXPECT_NEAR(action_game::g_Spawned[1].vspeed, 0, 1e-4);
        // Random among existing objects only.
        Act(self, "action_create_object_random", {N(2), N(-1), N(99), N(2), N(0), N(0)});
        EXPECT_EQ(action_game::g_Spawned.size(), 3u);
        Act(self, "action_create_object_random", {N(-1), N(-1), N(99), N(98), N(0), N(0)});
        EXPECT_EQ(action_game::g_Spawned.size(), 3u);
        EXPECT_EQ(Error_LastMessage(), "") << "none existing: no report";
        // Naming one missing object directly is an error, unlike a random choice that finds none.
        Act(self, "action_create_object", {N(99), N(0), N(0)});
        EXPECT_TRUE(Reported("Creating instance for non-existing object: 99"));
        // Agrees with the three spawned entries, but asks the room itself for its live instances
        // of object 2.
        EXPECT_EQ(Act(self, "action_if_number", {N(2), N(3), N(0)}), 1);

        // Destroying at a position, and the caller itself.
        Act(self, "action_kill_position", {N(305), N(305)});
        EXPECT_EQ(Act(self, "action_if_number", {N(2), N(2), N(0)}), 1);
        // The caller is only marked: its handler goes on running and the instance can still be
        // read.
        Act(self, "action_kill_object", {});
        EXPECT_TRUE(self->IsMarked());
    });
}

TEST_F(ActionTest, InheritedRunsTheParentsHandlerOfTheRunningEvent) {
    Run([](CInstance* self) {
        EXPECT_FALSE(action_game::g_ParentRan) << "the actor's own step event replaces its parent's";
        // The action works out which handler to run from the event in progress, so it has to be
        // called from inside one. The parent has finished when the call returns, as the next check
        // needs.
        Act(self, "action_inherited", {});
        EXPECT_TRUE(action_game::g_ParentRan);
    });
}

// Follows the one particle system that these actions share, with its numbered slots for types and
// emitters, from before its creation until after its end. The order of the steps matters, as each
// relies on the slots left by the one before.
TEST_F(ActionTest, ParticleActionsKeepTheirOwnSystemAndSlots) {
    Run([](CInstance* self) {
        // Before the system is set up, slot 0 names emitter 0 of no system.
        Act(self, "action_partemit_burst", {N(0), N(0), N(5)});
        EXPECT_FALSE(Reported("The particle emitter must first be created."));
        Act(self, "action_partsyst_create", {N(-50)});
        // Kept in a local because the id is needed for the counting calls, and once more after the
        // destruction, when the action's own record is gone.
        const int32_t system = Action_ParticleSystem();
        ASSERT_GE(system, 0);
        // The same call as before the setup now reports: the system exists, but slot 0 holds no
        // emitter in it.
        Act(self, "action_partemit_burst", {N(0), N(0), N(5)});
        EXPECT_TRUE(Reported("The particle emitter must first be created."));

        Act(self, "action_parttype_create", {N(1), N(0), N(-1), N(1), N(1), N(0)});
        // A life of 30 steps is far longer than this single event, so no particle expires and the
        // counts below are exact.
        Act(self, "action_parttype_life", {N(1), N(30), N(30)});
        Act(self, "action_partemit_create", {N(2), N(0), N(10), N(20), N(10), N(20)});
        Error_SetLastMessage("");
        Act(self, "action_partemit_burst", {N(2), N(1), N(7)});
        EXPECT_EQ(Error_LastMessage(), "");
        EXPECT_EQ(Act(self, "part_particles_count", {N(system)}), 7);
        // Removes the particles but keeps the system and the type: the burst of 3 further down
        // still works under the same id.
        Act(self, "action_partsyst_clear", {});
        EXPECT_EQ(Act(self, "part_particles_count", {N(system)}), 0);

        // A destroyed emitter slot reports until an emitter is made again.
        Act(self, "action_partemit_destroy", {N(2)});
        Act(self, "action_partemit_burst", {N(2), N(1), N(7)});
        EXPECT_TRUE(Reported("The particle emitter must first be created."));
        Act(self, "action_partemit_create", {N(2), N(0), N(10), N(20), N(10), N(20)});
        Error_SetLastMessage("");
        Act(self, "action_partemit_burst", {N(2), N(1), N(3)});
        EXPECT_EQ(Error_LastMessage(), "");
        // 3 and not 10: the first 7 were cleared and the refused burst added nothing.
        EXPECT_EQ(Act(self, "part_particles_count", {N(system)}), 3);
        Act(self, "action_partemit_burst", {N(16), N(1), N(3)}); // outside the table: nothing
        EXPECT_EQ(Act(self, "part_particles_count", {N(system)}), 3);

        Act(self, "action_partsyst_destroy", {});
        EXPECT_EQ(Action_ParticleSystem(), -1);
        // Asks for the old id, to show that the system itself is gone and not just the action's
        // record of it.
        EXPECT_EQ(Act(self, "part_system_exists", {N(system)}), 0);
    });
}

TEST_F(ActionTest, RoomAndGameActionsRequestTheChange) {
    Run([](CInstance* self) {
        Act(self, "action_next_room", {});
        // The action only stores the wanted room. The handler continues in the old room, which is
        // why several requests can be tried in a row, each replacing the one before.
        EXPECT_EQ(g_NewRoom, 1);
        Act(self, "action_another_room", {N(0)});
        EXPECT_EQ(g_NewRoom, 0);
        Act(self, "action_current_room", {});
        EXPECT_EQ(g_NewRoom, 0);
        // Takes the last request back, so that it does not outlast these checks.
        g_NewRoom = -1;
        Act(self, "action_snapshot", {S("")});
        EXPECT_TRUE(Reported("Trying to save screen to empty image file name."));
        Error_SetLastMessage("");
        Act(self, "action_webpage", {S("")});
        EXPECT_TRUE(Reported("Failed to open the webpage."));
        Error_SetLastMessage("");
        Act(self, "action_draw_sprite", {N(77), N(0), N(0), N(0)});
        EXPECT_TRUE(Reported("Trying to draw a non-existing sprite."));
        Error_SetLastMessage("");
        Act(self, "action_draw_background", {N(77), N(0), N(0), N(0)});
        EXPECT_TRUE(Reported("Trying to draw a non-existing background."));
        Error_SetLastMessage("");
        // The resource and the file are both missing, and the resource is reported, so it is
        // tested first. With sprite 0 in the next call, the file check is reached.
        Act(self, "action_replace_sprite", {N(77), S("missing.png"), N(1)});
        EXPECT_TRUE(Reported("Trying to replace non-existing resource."));
        Error_SetLastMessage("");
        Act(self, "action_replace_sprite", {N(0), S("missing.png"), N(1)});
        EXPECT_TRUE(Reported("File does not exist."));
        EXPECT_EQ(Act(self, "action_cd_present", {}), 0);
        // Sets two things at once: the cursor's sprite and whether the system cursor is shown. The
        // second call undoes both.
        Act(self, "action_set_cursor", {N(1), N(0)});
        EXPECT_EQ(g_CursorSprite, 1);
        EXPECT_FALSE(g_GameOptions.show_cursor);
        Act(self, "action_set_cursor", {N(-1), N(1)});
        EXPECT_EQ(g_CursorSprite, -1);
        EXPECT_TRUE(g_GameOptions.show_cursor);
        Act(self, "action_path_old", {N(1), N(2), N(3)}); // does nothing
    });
}

} // namespace

namespace {

TEST_F(ActionTest, DrawingActionsDrawInTheDrawColourAtTheirPlaces) {
    // Edits the description before the game is built from it. The room is shrunk to 64 x 48 so
    // that the picture grabbed below covers all of it, and the added square is drawn as background
    // 0.
    game.adjust = [](datapack::GameDescription& g) {
        g.rooms[0].width = 64;
        g.rooms[0].height = 48;
        datapack::Background square;
        square.name = "bgSquare";
        square.image = room_pictures::Solid(4, 4, 230, 40, 230);
        g.backgrounds.push_back(square);
    };
    // Drawing has to happen in the draw event, so this handler holds the actions. Every shape has
    // its own area of the room, so a mismatch points to one action.
    game.draw = [](CInstance* self) {
        Act(self, "action_color", {N(0x0000FF)});
        Act(self, "action_draw_rectangle", {N(2), N(2), N(20), N(14), N(0)});
        Act(self, "action_color", {N(0xFFFFFF)});
        Act(self, "action_draw_rectangle", {N(22), N(2), N(40), N(14), N(1)});
        Act(self, "action_draw_gradient_hor", {N(42), N(2), N(61), N(14), N(0x0000FF), N(0xFF0000)});
        Act(self, "action_draw_gradient_vert", {N(2), N(17), N(20), N(30), N(0x00FF00), N(0x000000)});
        Act(self, "action_draw_ellipse_gradient", {N(22), N(17), N(40), N(31), N(0xFFFFFF), N(0x000000)});
        Act(self, "action_draw_line", {N(42), N(17), N(61), N(30)});
        // Relative to the actor at (100, 100): the bar at (4, 36).
        Act(self, "action_set_relative", {N(1)});
        Act(self, "action_draw_sprite", {N(1), N(-96), N(-64), N(0)});
        Act(self, "action_set_relative", {N(0)});
        Act(self, "action_color", {N(0x00FFFF)});
        Act(self, "action_draw_arrow", {N(22), N(40), N(60), N(40), N(8)});
        Act(self, "action_draw_background", {N(0), N(2), N(42), N(0)});
    };
    // The step has nothing to do, but Run still needs the step event to fire. The real check waits
    // until the frame has been drawn.
    Run([](CInstance*) {}, nullptr,
        [] {
            const std::vector<uint8_t> pixels = GR_Surface_GrabPixels(g_ApplicationSurface.id, 0, 0, 64, 48);
            EXPECT_TRUE(MatchesGolden("tests/actions/golden/drawing_actions.png", pixels.data(), 64, 48));
        });
}

} // namespace

namespace {

// A short mono 16-bit WAV file of a square wave.
std::vector<uint8_t> SquareWav() {
    // 11025 samples at 22050 per second last half a second, long enough for the sound to be still
    // playing when the test asks.
    constexpr uint32_t kRate = 22050, kSamples = 11025;
    std::vector<uint8_t> bytes;
    // Writes the low byte first, as WAV requires, whatever the byte order of the machine.
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
    };
    // Copies exactly four characters without the terminator, so a shorter name needs its padding,
    // as in "fmt ".
    auto tag = [&](const char* t) { bytes.insert(bytes.end(), t, t + 4); };
    tag("RIFF");
    // The size of all that follows this field: 4 bytes for "WAVE", 24 for the format chunk, 8 for
    // the data header and 22050 of samples, 22086 in all.
    u32(36 + kSamples * 2);
    tag("WAVE");
    tag("fmt ");
    // The format chunk is 16 bytes long; then come format 1 for plain PCM and one channel.
    u32(16);
    u16(1);
    u16(1);
    u32(kRate);
    // Bytes per second, 44100: the rate times the 2 bytes of a mono 16-bit sample. That frame size
    // and the bit depth follow, and the three must agree.
    u32(kRate * 2);
    u16(2);
    u16(16);
    tag("data");
    u32(kSamples * 2);
    // Changes level every 50 samples, so a full wave takes 100 and sounds at 220.5 Hz. The first
    // 50 are low; -8000 is stored as its two's complement, 57536.
    for (uint32_t i = 0; i < kSamples; ++i)
        u16((i / 50) % 2 ? 8000 : uint16_t(-8000));
    return bytes;
}

TEST_F(ActionTest, SoundActionsPlayAndStopOnTheSoundSystemInUse) {
    // Plays two complete games in one test, each with its own Run, because the sound system is
    // chosen by an option in the game's data.
    for (bool new_audio : {false, true}) {
        SCOPED_TRACE(new_audio ? "sound manager" : "legacy sound list");
        // Captures by value, as the hook is stored in the fixture's game and outlives this turn of
        // the loop.
        game.adjust = [new_audio](datapack::GameDescription& g) {
            if (new_audio) g.options.flags |= data_format::optn::kNewAudio;
            g.sounds = {{"sndSquare", 102, ".wav", "square.wav", 1.0f, 0.0f, 0, SquareWav()}};
        };
        Run([new_audio](CInstance* self) {
            // Asked before anything was played, so the 1 below can only come from action_sound.
            EXPECT_EQ(Act(self, "action_if_sound", {N(0)}), 0);
            Act(self, "action_sound", {N(0), N(1)});
            EXPECT_EQ(Act(self, "action_if_sound", {N(0)}), 1);
            Act(self, "action_end_sound", {N(0)});
            EXPECT_EQ(Act(self, "action_if_sound", {N(0)}), 0);
            EXPECT_EQ(Error_LastMessage(), "");
            // Leaves only the step body. The reports for a missing sound are checked for the
            // legacy list alone, and the loop goes on as usual.
            if (new_audio) return;
            Act(self, "action_sound", {N(7), N(0)});
            EXPECT_TRUE(Reported("Trying to play non-existing sound."));
            Act(self, "action_end_sound", {N(7)});
            EXPECT_TRUE(Reported("Trying to stop non-existing sound."));
            // Merely asking about a missing sound gives 0.
            EXPECT_EQ(Act(self, "action_if_sound", {N(7)}), 0);
        });
    }
}

} // namespace

namespace {

TEST_F(ActionTest, ScoreLivesAndHealthActionsSetCompareAndRaiseTheirEvents) {
    Run([](CInstance* self) {
        // The run's start values.
        EXPECT_EQ(Scores_Get().score, 0);
        EXPECT_EQ(Scores_Get().lives, -1);
        EXPECT_EQ(Scores_Get().health, 100);
        EXPECT_EQ(Scores_Get().caption_health, "");

        Act(self, "action_set_score", {N(5)});
        Act(self, "action_set_relative", {N(1)});
        // 5 + 10 = 15, the score that the comparisons below are measured against.
        Act(self, "action_set_score", {N(10)});
        EXPECT_EQ(Scores_Get().score, 15);
        Act(self, "action_set_relative", {N(0)});
        struct Case {
            const char* name;
            double value;
            int32_t operation;
            double answer;
        };
        Act(self, "action_set_life", {N(3)});
        Act(self, "action_set_health", {N(0.5)});
        // The counter stands on the left: value 16 with operation 1 asks whether 15 < 16.
        // Operation 9 is unknown and compares for equality, so 14 gives 0.
        for (const Case& c : {Case{"action_if_score", 15, 0, 1}, Case{"action_if_score", 16, 1, 1},
                              Case{"action_if_score", 15, 2, 0}, Case{"action_if_score", 14, 9, 0},
                              Case{"action_if_life", 3, 0, 1}, Case{"action_if_life", 2, 2, 1},
                              Case{"action_if_health", 0.5, 0, 1}, Case{"action_if_health", 1, 1, 1}})
            EXPECT_EQ(Act(self, c.name, {N(c.value), N(c.operation)}), c.answer) << c.name << " " << c.value;

        // Lives from 3 to 0 raise no-more-lives once; from 0 to -1 nothing.
        EXPECT_EQ(action_game::g_NoMoreLives, 0);
        // The event runs inside the call, so its counter can be read on the next line. It is
        // raised by the crossing from above 0 to 0, not by the value itself.
        Act(self, "action_set_life", {N(0)});
        EXPECT_EQ(action_game::g_NoMoreLives, 1);
        Act(self, "action_set_life", {N(-1)});
        EXPECT_EQ(action_game::g_NoMoreLives, 1);
        Act(self, "action_set_relative", {N(1)});
        // 0.5 - 0.5 is exactly 0, which already counts as no more health. The next call goes on to
        // -1 without raising the event again.
        Act(self, "action_set_health", {N(-0.5)});
        EXPECT_EQ(action_game::g_NoMoreHealth, 1);
        Act(self, "action_set_health", {N(-1)});
        EXPECT_EQ(action_game::g_NoMoreHealth, 1) << "already at 0";
        Act(self, "action_set_relative", {N(0)});

        // Three pairs of a show flag and a caption, for score, lives and health.
        Act(self, "action_set_caption", {N(0), S("Points: "), N(1), S("Ships: "), N(1), S("Shield: ")});
        EXPECT_FALSE(Scores_Get().show_score);
        // Hiding the score is also a choice, recorded apart from the flag, so it differs from a
        // game that never said anything.
        EXPECT_TRUE(Scores_Get().score_display_chosen);
        EXPECT_TRUE(Scores_Get().show_lives);
        EXPECT_TRUE(Scores_Get().show_health);
        EXPECT_EQ(Scores_Get().caption_lives, "Ships: ");
    });
}

TEST_F(ActionTest, ScoreDrawingActionsDrawTheCountersAndTheHealthBar) {
    game.adjust = [](datapack::GameDescription& g) {
        g.rooms[0].width = 64;
        g.rooms[0].height = 48;
    };
    // The counters are set in the same handler, ahead of the drawing, because the drawing actions
    // show the values as they stand at the call.
    game.draw = [](CInstance* self) {
        Act(self, "action_set_life", {N(3)});
        Act(self, "action_set_health", {N(75)});
        Act(self, "action_draw_life_images", {N(2), N(2), N(1)});
        // White background, red to yellow to lime bar, three quarters full.
        Act(self, "action_draw_health", {N(2), N(10), N(61), N(16), N(4), N(0)});
        // The same health with different values for the last two arguments, which choose the
        // background and the bar colours.
        Act(self, "action_draw_health", {N(2), N(20), N(61), N(24), N(0), N(13)});
        Act(self, "action_color", {N(0xFFFFFF)});
        Act(self, "action_draw_life", {N(2), N(28), S("L")});
    };
    Run([](CInstance*) {}, nullptr,
        [] {
            const std::vector<uint8_t> pixels = GR_Surface_GrabPixels(g_ApplicationSurface.id, 0, 0, 64, 48);
            EXPECT_TRUE(MatchesGolden("tests/actions/golden/score_actions.png", pixels.data(), 64, 48));
        });
}

} // namespace

namespace {

TEST_F(ActionTest, SavedGamesCarryTheCountersAndTheirCaptions) {
    // Lives in the test and not in the game, so loading the saved game cannot turn it back.
    int32_t step = 0;
    Run(
        [&](CInstance* self) {
            // The handler runs again in the second frame. Without this guard it would save and
            // overwrite everything once more.
            if (++step == 1) {
                Act(self, "action_set_score", {N(42)});
                Act(self, "action_set_life", {N(2)});
                Act(self, "action_set_caption", {N(1), S("Points: "), N(1), S("Ships: "), N(0), S("")});
                Act(self, "action_save_game", {S("action_scores.sav")});
                // Score and captions are changed after the save, so the final check fails if
                // loading does nothing, or if the file holds these later values.
                Act(self, "action_set_score", {N(1)});
                Act(self, "action_set_caption", {N(0), S(""), N(0), S(""), N(0), S("")});
                Act(self, "action_load_game", {S("action_scores.sav")});
            }
        },
        nullptr,
        [] {
            // Read after two frames, which leaves the load a further frame to take effect.
            EXPECT_EQ(Scores_Get().score, 42);
            EXPECT_EQ(Scores_Get().lives, 2);
            EXPECT_EQ(Scores_Get().caption_score, "Points: ");
            EXPECT_TRUE(Scores_Get().show_lives);
        },
        2);
}

} // namespace

namespace {

TEST_F(ActionTest, TheHighScoreTableIsDrawnInABoxAroundTheRoomsCentre) {
    // A room 240 x 160: the box runs from (20, -20) to (220, 180), one
    // place every 20 pixels, names on the left and scores on the right.
    game.adjust = [](datapack::GameDescription& g) {
        // Window and room get the same size. The room's centre is (120, 80), and 100 to each side
        // gives the box described above.
        g.header.window_width = 240;
        g.header.window_height = 160;
        g.rooms[0].width = 240;
        g.rooms[0].height = 160;
        g.rooms[0].instances[0].x = 300; // the block out of sight
    };
    game.draw = [](CInstance* self) {
        // Starts from an empty table each time the event runs, so a repeated draw shows two
        // entries and not four.
        Act(self, "highscore_clear", {});
        Act(self, "highscore_add", {S("Ada"), N(300)});
        Act(self, "highscore_add", {S("Bo"), N(120)});
        Act(self, "action_color", {N(0xFFFFFF)});
        Act(self, "action_highscore_show",
            {N(0), N(0), N(0), N(0), N(0), N(0), N(0), N(0), N(0), N(0), N(0)});
    };
    Run([](CInstance*) {}, nullptr,
        [] {
            // Grabs just the room, so the parts of the box above 0 and below 160 are not in the
            // picture.
            const std::vector<uint8_t> pixels =
                GR_Surface_GrabPixels(g_ApplicationSurface.id, 0, 0, 240, 160);
            EXPECT_TRUE(MatchesGolden("tests/actions/golden/highscore_show.png", pixels.data(), 240, 160));
        });
}

} // namespace
