// The game the action tests run: built by the data-file tool, its event
// code the test's own functions. Sprites: 0 a red 32 x 32 square, 1 a green
// 10 x 4 bar. Objects: 0 oActor (sprite 0, parent oBase; its step event
// runs the test's body, its end-step and draw events the test's functions
// when given; its no-more-lives and no-more-health events count), 1 oBlock (solid, sprite 0), 2 oSpawn
// (sprite 0, its create event records the new instance), 3 oBase (its step event sets g_ParentRan). Rooms:
// rmA (640 x 480) with a block at (200, 100) and the actor at (100, 100), and rmB.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/object/instance.h"
#include "engine/runner/base/event_numbering.h"
#include "tests/layers/support/room_pictures.h"
#include "tests/runner/support/builtin_call.h"
#include "tests/runner/support/compiled_probe_game.h"

namespace action_game {

// Calls the action (or any builtin) with self as self and other; its result
// as a number (-999 for an undefined result).
inline double Act(CInstance* self, const char* name, test_support::Args args) {
    RValue r = test_support::CallBuiltin(name, std::move(args), self, self);
    const double value = r.Kind() == VALUE_REAL ? r.real : -999;
    RValue_Free(&r);
    return value;
}

struct Spawn {
    float x, y, vspeed;
};
inline std::vector<Spawn> g_Spawned;
inline bool g_ParentRan = false;
inline int32_t g_NoMoreLives = 0, g_NoMoreHealth = 0;

// A rectangle collision box over the whole sprite.
inline datapack::Sprite Boxed(datapack::Sprite sprite) {
    sprite.bbox_right = sprite.width - 1;
    sprite.bbox_bottom = sprite.height - 1;
    return sprite;
}

struct Game {
    using Body = std::function<void(CInstance*)>;

    void Build(Body body, const std::function<void(Game&)>& extra) {
        g_Spawned.clear();
        g_ParentRan = false;
        g_NoMoreLives = g_NoMoreHealth = 0;
        if (extra) extra(*this);
        datapack::GameDescription& g = probe.description;
        g.header.game_name = "actions";
        g.header.display_name = "Actions";
        g.header.config_name = "Default";
        g.header.window_width = 64;
        g.header.window_height = 48;
        g.sprites.push_back(
            Boxed(room_pictures::MakeSprite("sprRed", room_pictures::Solid(32, 32, 220, 30, 30))));
        g.sprites.push_back(
            Boxed(room_pictures::MakeSprite("sprGreen", room_pictures::Solid(10, 4, 30, 200, 60))));

        datapack::Object actor;
        actor.name = "oActor";
        actor.sprite = 0;
        actor.parent = 3;
        actor.events.push_back({ev_create, 0, probe.Code("actor_create", [](CInstance*) {})});
        actor.events.push_back({ev_step, 0, probe.Code("actor_step", std::move(body))});
        if (end_step) actor.events.push_back({ev_step, ev_step_end, probe.Code("actor_end_step", end_step)});
        if (draw) actor.events.push_back({ev_draw, 0, probe.Code("actor_draw", draw)});
        actor.events.push_back(
            {ev_other, ev_no_more_lives, probe.Code("actor_no_lives", [](CInstance*) { ++g_NoMoreLives; })});
        actor.events.push_back({ev_other, ev_no_more_health,
                                probe.Code("actor_no_health", [](CInstance*) { ++g_NoMoreHealth; })});
        datapack::Object block;
        block.name = "oBlock";
        block.sprite = 0;
        block.solid = true;
        datapack::Object spawn;
        spawn.name = "oSpawn";
        spawn.sprite = 0;
        spawn.events.push_back({ev_create, 0, probe.Code("spawn_create", [](CInstance* self) {
                                    g_Spawned.push_back({self->x, self->y, self->vspeed});
                                })});
        datapack::Object base;
        base.name = "oBase";
        base.events.push_back({ev_step, 0, probe.Code("base_step", [](CInstance*) { g_ParentRan = true; })});
        g.objects = {actor, block, spawn, base};

        datapack::Room a;
        a.name = "rmA";
        a.width = 640;
        a.height = 480;
        a.colour = 0x402010;
        a.instances.push_back({200, 100, 1, 100001});
        a.instances.push_back({100, 100, 0, 100002});
        datapack::Room b;
        b.name = "rmB";
        g.rooms = {a, b};
        if (adjust) adjust(g);
        probe.Write();
    }

    Body end_step, draw;
    std::function<void(datapack::GameDescription&)> adjust;
    probe_game::Game probe{"zr_actions"};
};

} // namespace action_game
