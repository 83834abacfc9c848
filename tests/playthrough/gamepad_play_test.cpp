// The real game played with a game controller: SDL's virtual controller,
// attached before the start, takes the first standard slot; its stick runs
// the heroine, its A button makes her jump, and unplugging it mid-game posts
// the disconnection event.
#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/system/mutex.h"
#include "engine/ds/ds_map.h"
#include "engine/ds/ds_services.h"
#include "engine/input/gamepad/gamepad.h"
#include "engine/input/gamepad/gamepad_slots.h"
#include "engine/input/state/input_state.h"
#include "engine/runner/async/async_requests.h"
#include "tests/input/support/virtual_controller.h"
#include "tests/playthrough/support/playthrough_run.h"

namespace playthrough {
namespace {

// Any key set: the pilot waits.
class Idle : public pilot::Bot {
  public:
    route::KeySet Next(const pilot::GameView&) override { return 0; }
};

std::string MapText(CDS_Map* map, const char* key) {
    RValue k;
    RValue_SetString(&k, key);
    DsMapEntry* e = map->Find(k);
    RValue_Free(&k);
    if (e == nullptr) return "<none>";
    if (e->value.Kind() == VALUE_STRING) return RValue_GetRefString(&e->value);
    return std::to_string(int(e->value.real));
}

// The system events waiting in the asynchronous list, as "event_type pad".
std::vector<std::string> PostedSystemEvents() {
    std::vector<std::string> events;
    MutexGuard http(Async_HttpMutex());
    for (HTTP_REQ_CONTEXT* r = *Async_RequestList(); r != nullptr; r = r->next) {
        if (r->status != kAsyncStatusFinished || r->process == nullptr) continue;
        int32_t map = -1;
        if (r->process(r, r->user_data, &map) != ev_system_event) continue;
        CDS_Map* m = GetDsMap(map);
        events.push_back(MapText(m, "event_type") + " " + MapText(m, "pad_index"));
    }
    return events;
}

class GamepadPlayTest : public PlaythroughRun {
  protected:
    void TearDown() override {
        if (m_pad != nullptr) SDL_JoystickClose(m_pad);
        if (m_device >= 0) SDL_JoystickDetachVirtual(m_device);
        if (m_sdl) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        PlaythroughRun::TearDown();
    }

    // A virtual game controller in the standard layout.
    void Attach() {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        m_sdl = true;
        m_device = input_test::AttachVirtualController();
        ASSERT_GE(m_device, 0) << SDL_GetError();
        m_pad = SDL_JoystickOpen(m_device);
        ASSERT_NE(m_pad, nullptr) << SDL_GetError();
    }

    // Waits until `done` holds; the devices are read between frames.
    bool Until(int32_t frames, const std::function<bool(const pilot::GameView&)>& done) {
        Idle idle;
        return driver->Leg(idle, frames, [&](const pilot::GameView& v) {
            SDL_Delay(1);
            return done(v);
        });
    }

    SDL_Joystick* m_pad = nullptr;
    int m_device = -1;
    bool m_sdl = false;
};

TEST_F(GamepadPlayTest, TheStickRunsTheAButtonJumpsAndUnpluggingPostsTheEvent) {
    Attach();
    if (HasFatalFailure()) return;
    Boot();
    ASSERT_TRUE(WaitForRoom("rmTitle", 60));
    ASSERT_TRUE(Until(120, [](const pilot::GameView& v) { return v.hero.present && v.hero.on_ground; }));
    ASSERT_NE(Gamepad_Get(0), nullptr);
    EXPECT_TRUE(Gamepad_Get(0)->Connected()) << "the game's data enables the standard pads";

    const double start_x = driver->LastView().hero.x;
    SDL_JoystickSetVirtualAxis(m_pad, SDL_CONTROLLER_AXIS_LEFTX, 32767);
    EXPECT_TRUE(Until(60, [&](const pilot::GameView& v) { return v.hero.x > start_x + 24; }))
        << "the stick pushed right runs her right: x " << driver->LastView().hero.x << " from " << start_x;
    SDL_JoystickSetVirtualAxis(m_pad, SDL_CONTROLLER_AXIS_LEFTX, 0);
    ASSERT_TRUE(Until(120, [](const pilot::GameView& v) { return v.hero.on_ground && v.hero.hv == 0; }));

    const double ground_y = driver->LastView().hero.y;
    SDL_JoystickSetVirtualButton(m_pad, SDL_CONTROLLER_BUTTON_A, 1);
    EXPECT_TRUE(Until(30, [&](const pilot::GameView& v) { return v.hero.y < ground_y - 8; }))
        << "A makes her jump: y " << driver->LastView().hero.y << " from " << ground_y;
    SDL_JoystickSetVirtualButton(m_pad, SDL_CONTROLLER_BUTTON_A, 0);

    SDL_JoystickClose(m_pad);
    m_pad = nullptr;
    ASSERT_EQ(SDL_JoystickDetachVirtual(m_device), 0);
    m_device = -1;
    // The input update at the start of the next step finds the pad gone.
    IO_Update();
    EXPECT_EQ(PostedSystemEvents(), std::vector<std::string>{"gamepad lost 0"});
    EXPECT_FALSE(Gamepad_Get(0)->Connected());
    EXPECT_TRUE(Until(30, [](const pilot::GameView& v) { return v.hero.on_ground; })) << "the game goes on";
    EXPECT_TRUE(PostedSystemEvents().empty()) << "the asynchronous pass handed the event to the game";
    ASSERT_TRUE(errors.empty()) << errors.front();
}

} // namespace
} // namespace playthrough
