// A running room for the instance command tests: the event test world's
// objects and handlers, a real CRoom as the running room, the step's
// deferred lists wired to it, a 16 x 16 rectangle sprite (index 0) for
// boxes and point tests, and the instance builtins registered.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/builtins/builtins.h"
#include "engine/core/object/instance.h"
#include "engine/core/object/sprite_hooks.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/core/system/error_report.h"
#include "engine/core/system/qb_error.h"
#include "engine/core/value/value_array.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/builtins/game_builtins.h"
#include "engine/runner/data/room_order.h"
#include "engine/runner/frame/step.h"
#include "engine/runner/instances/deferred_changes.h"
#include "engine/runner/instances/instance_activation.h"
#include "engine/runner/instances/instance_commands.h"
#include "engine/runner/rooms/layer_hooks.h"
#include "engine/runner/rooms/room.h"
#include "tests/runner/support/builtin_call.h"
#include "tests/runner/support/event_test_world.h"
#include "tests/support/scoped_hooks.h"

namespace instance_test {

constexpr int32_t kSprite = 0;

inline std::vector<std::string>& FatalErrors() {
    static std::vector<std::string> errors;
    return errors;
}

// Collects debug-console text while it lives.
class DebugConsoleText {
  public:
    DebugConsoleText() : m_saved(g_DebugConsole) { g_DebugConsole = &m_text; }
    ~DebugConsoleText() { g_DebugConsole = m_saved; }
    DebugConsoleText(const DebugConsoleText&) = delete;
    DebugConsoleText& operator=(const DebugConsoleText&) = delete;
    std::string Text() const { return m_text.Text(); }

  private:
    tagIConsole* m_saved;
    TErrStreamConsole m_text;
};

class RoomWorld : public ::testing::Test {
  protected:
    void SetUp() override {
        m_savedLastId = g_LastInstanceId;
        m_savedGC = g_GCEnabled;
        m_previousFatal = QbError_SetHandler([](const char* m) { FatalErrors().push_back(m); });
        FatalErrors().clear();

        Step_Reset();
        DeferredChanges_Install();
        g_SpriteHooks = {};
        g_SpriteHooks.sprite_shape = [](int32_t sprite) -> const SpriteShape* {
            static const SpriteShape shape{1, {0, 0, 15, 15}, 0, 0, kSpriteCollisionRectangle};
            return sprite == kSprite ? &shape : nullptr;
        };
        g_LayerHooks = {};
        g_RunRoom = &room;
        g_MarkedCount = 0;
        g_LastInstanceId = 100000;
        g_GCEnabled = false;
        Error_SetLastMessage("");
        InitGameFunctions();
    }

    void TearDown() override {
        room.Clear(); // while the objects still exist
        Step_Reset();
        g_RunRoom = nullptr;
        g_MarkedCount = 0;
        g_LastInstanceId = m_savedLastId;
        g_GCEnabled = m_savedGC;
        QbError_SetHandler(m_previousFatal);
    }

    // An object, with the test sprite unless told otherwise.
    CObject* Object(int32_t index, int32_t parent = -1, bool with_sprite = true) {
        CObject* object = world.AddObject(index, parent);
        if (with_sprite) object->sprite_index = kSprite;
        return object;
    }

    // Logs "<tag> <object index>" for every instance the event runs on.
    void Log(int32_t object_index, int32_t type, const std::string& tag) {
        world.On(object_index, type, 0, [this, tag](CInstance* self, CInstance*) {
            log.push_back(tag + " " + std::to_string(self->object_index));
        });
    }

    // An instance entered into the room without any event.
    CInstance* Place(int32_t object_index, float x = 0, float y = 0) {
        return room.CreateInstance(x, y, object_index);
    }

    // The deferred changes of a pass applied, as after every pass.
    static void EndPass() { Run_FlushPendingChanges(); }

    // Calls a registered builtin by name with self (and other) as given.
    static RValue Call(const char* name, test_support::Args args, CInstance* self = nullptr) {
        return test_support::CallBuiltin(name, std::move(args), self);
    }
    static double Number(const char* name, test_support::Args args, CInstance* self = nullptr) {
        RValue result = Call(name, std::move(args), self);
        const double n = result.Kind() == VALUE_REAL ? result.real : -12345.0;
        RValue_Free(&result);
        return n;
    }

    static bool InList(const InstanceList& list, const CInstance* instance) {
        for (const CInstance* i = list.head; i != nullptr; i = i->next) {
            if (i == instance) return true;
        }
        return false;
    }

    events_test::World world;
    CRoom room; // destroyed before the world's objects
    std::vector<std::string> log;

  private:
    ScopedHooks<SpriteHooks, LayerHooks> m_hooks{g_SpriteHooks, g_LayerHooks};
    int32_t m_savedLastId = 0;
    bool m_savedGC = false;
    QbErrorHandler m_previousFatal = nullptr;
};

inline RValue Num(double d) {
    return RValue(d);
}

// Arguments built in place, for lists with strings or arrays: values have no
// destructor, so a copy made on the way (a braced list, a vector growing)
// would keep a reference nobody releases. Here each string or array holds
// exactly the one reference that Call releases.
class Args {
  public:
    explicit Args(std::initializer_list<double> numbers) {
        m_values.reserve(kRoom);
        for (double n : numbers)
            Add() = RValue(n);
    }
    Args& Num(double n) {
        Add() = RValue(n);
        return *this;
    }
    Args& Text(const char* s) {
        RValue_SetString(&Add(), s);
        return *this;
    }
    Args& Row(std::initializer_list<double> numbers) {
        RValue& slot = Add();
        int32_t k = 0;
        for (double n : numbers) {
            RValue element(n);
            Array_SetValue(&slot, &element, k++);
        }
        return *this;
    }
    std::vector<RValue> Take() { return std::move(m_values); }

  private:
    static constexpr size_t kRoom = 16; // never reallocated: no copies
    RValue& Add() {
        EXPECT_LT(m_values.size(), kRoom);
        return m_values.emplace_back();
    }
    std::vector<RValue> m_values;
};

} // namespace instance_test
