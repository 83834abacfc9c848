/*
 * Calls script builtins by name and checks their effect on instances, debug switches, the game
 * clock, extension options and variables. The tests first fill the function table with
 * Function_Misc_Init, then build arguments with MiscNumber or Str and read the outcome from the
 * returned RValue, from a World or from engine globals. Those globals outlive a test, so replaced
 * consoles and external hooks are put back at its end. VariableByNameTest extends the common
 * fixture with its own name tables and a global object, which its TearDown frees again.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/builtins/builtin_variables.h"
#include "engine/core/builtins/builtins.h"
#include "engine/core/gc/gc.h"
#include "engine/core/object/object_base.h"
#include "engine/core/object/script.h"
#include "engine/core/object/variables.h"
#include "engine/core/object/with_iterator.h"
#include "engine/core/system/console.h"
#include "engine/core/text/ini_file.h"
#include "engine/core/value/ref_array.h"
#include "engine/core/value/value_array.h"
#include "engine/core/vm/vm_frame.h"
#include "engine/ds/ds_value.h"
#include "engine/runner/base/game_speed.h"
#include "engine/runner/builtins/misc_builtins.h"
#include "engine/runner/builtins/misc_functions.h"
#include "tests/runner/support/builtin_call.h"
#include "tests/runner/support/event_test_world.h"

namespace {

using events_test::World;

// Records console text for the duration of a test.
class CapturedConsole {
  public:
    // The pointer comes in by reference, so the assignment in the body redirects the engine's own
    // console variable. m_saved copies the old pointer in the initialiser list, before the body
    // overwrites it.
    explicit CapturedConsole(tagIConsole*& console) : m_console(console), m_saved(console) {
        console = &m_text;
    }
    // Writes the old console back through the reference, so the global does not point at m_text
    // once this object is gone. Being a destructor, it also runs when a failed ASSERT returns
    // early from the test.
    ~CapturedConsole() { m_console = m_saved; }
    std::string Text() const { return m_text.Text(); }

  private:
    tagIConsole*& m_console;
    tagIConsole* m_saved;
    TErrStreamConsole m_text;
};

RValue MiscNumber(double d) {
    return RValue(d);
}
using test_support::Str;

// Calls a registered builtin by name.
RValue Call(const char* name, test_support::Args args, CInstance* self = nullptr) {
    return test_support::CallBuiltin(name, std::move(args), self);
}

// Calls a builtin whose result is a string and releases the result.
std::string CallText(const char* name, test_support::Args args) {
    RValue result = Call(name, std::move(args));
    // The text is copied into a std::string before the free, because the result may own the
    // characters it points at.
    std::string text = RValue_TextOrEmpty(result);
    RValue_Free(&result);
    return text;
}

class MiscBuiltinsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Must come before the registration: with Steam mode on, Function_Misc_Init leaves out
        // external_call, which the external function test needs.
        g_SteamMode = false;
        Function_Misc_Init();
    }
    // Constructed before SetUp and destroyed after TearDown, so both can use it.
    World world;
};

// Object 1 has no handlers and inherits from object 0. event_user(3) turns into ev_other with
// subtype ev_user0 + 3 and is found on the parent, while event_perform_object names object 2
// outright and runs its step handler for an instance of object 1. The last two calls find nothing
// to run, so the log holds exactly two lines.
TEST_F(MiscBuiltinsTest, EventBuiltinsRunWithInheritance) {
    world.AddObject(0);
    world.AddObject(1, 0);
    world.AddObject(2);
    world.Log(0, ev_other, ev_user0 + 3, "user3 of parent");
    world.Log(2, ev_step, 0, "step of unrelated object");
    ASSERT_TRUE(world.Prepare());
    CInstance* child = world.Place(1);
    Call("event_user", {MiscNumber(3)}, child);
    Call("event_perform_object", {MiscNumber(2), MiscNumber(ev_step), MiscNumber(0)}, child);
    Call("event_perform", {MiscNumber(ev_step), MiscNumber(0)}, child); // the child has no step handler
    Call("event_inherited", {}, child); // outside any event: object 0 has no parent
    EXPECT_EQ(world.log, (std::vector<std::string>{"user3 of parent", "step of unrelated object"}));
}

// Valid alarm indices run from 0 to 11. A write to 12 is dropped, and reading 12 or -1 answers -1.
TEST_F(MiscBuiltinsTest, AlarmsOutsideTheTwelveAreIgnored) {
    world.AddObject(0);
    ASSERT_TRUE(world.Prepare());
    CInstance* i = world.Place(0);
    Call("alarm_set", {MiscNumber(11), MiscNumber(30)}, i);
    Call("alarm_set", {MiscNumber(12), MiscNumber(30)}, i);
    EXPECT_EQ(Call("alarm_get", {MiscNumber(11)}, i).real, 30);
    EXPECT_EQ(Call("alarm_get", {MiscNumber(12)}, i).real, -1);
    EXPECT_EQ(Call("alarm_get", {MiscNumber(-1)}, i).real, -1);
}

TEST_F(MiscBuiltinsTest, LongDebugMessagesGoOutInPieces) {
    CapturedConsole output(g_OutputConsole);
    // A different letter for each piece would show a lost, repeated or swapped one. 1023 + 1023 +
    // 954 makes 3000 characters, and the joined output has a single newline at the end.
    const std::string text = std::string(1023, 'a') + std::string(1023, 'b') + std::string(954, 'c');
    Call("show_debug_message", {Str(text.c_str())});
    Call("show_debug_message", {MiscNumber(2.5)});
    EXPECT_EQ(output.Text(), text + "\n2.50\n");
}

// Records each console write on its own, which joined text can't show. A message of 3000
// characters goes out as 1023, 1023 and 954, with the newline on the last piece. A message of 1024
// is still one write, so the limit for splitting lies above the piece size.
TEST(MiscDebugMessageTest, PiecesAreWrittenSeparately) {
    struct Pieces : tagIConsole {
        std::vector<std::string> writes;
        bool Init(uint32_t, uint32_t) override { return true; }
        void OutputV(const char* format, va_list args) override {
            char buffer[4096];
            std::vsnprintf(buffer, sizeof buffer, format, args);
            writes.push_back(buffer);
        }
    } pieces;
    tagIConsole* saved = g_OutputConsole;
    g_OutputConsole = &pieces;
    Misc_ShowDebugMessage(std::string(3000, 'x').c_str());
    Misc_ShowDebugMessage(std::string(1024, 'y').c_str());
    // Restored before ASSERT_EQ, which returns on failure and would leave the global pointing at a
    // local that no longer exists.
    g_OutputConsole = saved;
    ASSERT_EQ(pieces.writes.size(), 4u);
    EXPECT_EQ(pieces.writes[0].size(), 1023u);
    EXPECT_EQ(pieces.writes[1].size(), 1023u);
    EXPECT_EQ(pieces.writes[2], std::string(954, 'x') + "\n");
    EXPECT_EQ(pieces.writes[3], std::string(1024, 'y') + "\n") << "1024 bytes still fit one line";
}

TEST_F(MiscBuiltinsTest, DebugEventActsOnCommandPrefixes) {
    CapturedConsole debug(g_DebugConsole);
    CapturedConsole output(g_OutputConsole);
    // Both flags start opposite to what the commands below set, so a command without effect fails
    // its check.
    g_GCThreadedRequested = true;
    g_VMTrace = true;
    Call("debug_event", {Str("VMTraceOff")});
    EXPECT_FALSE(g_VMTrace);
    // VMTraceOn! still turns tracing on, because a command is matched by its opening characters.
    // Lower-case resourcecounts prints no report, because case matters.
    for (const char* text : {"DumpMe", "VMTraceOn!", "MultithreadGCOff", "resourcecounts", "Nothing"})
        Call("debug_event", {Str(text)});
    EXPECT_TRUE(g_VMTrace);
    // The flag is global; left on, it would trace the script code of later tests too.
    g_VMTrace = false;
    EXPECT_FALSE(g_GCThreadedRequested);
    Call("debug_event", {Str("VMBadRefsIgnore")});
    EXPECT_TRUE(g_VMBadRefsIgnore);
    Call("debug_event", {Str("VMBadRefsCrash")});
    EXPECT_FALSE(g_VMBadRefsIgnore);
    Call("debug_event", {Str("MultithreadGCOn")});
    EXPECT_TRUE(g_GCThreadedRequested);
    EXPECT_NE(output.Text().find("Total memory used = "), std::string::npos);
    EXPECT_EQ(debug.Text().find("Resource Counts"), std::string::npos);

    // Two instances and one timeline give the report counts other than 0, so a line that printed 0
    // regardless would fail.
    world.AddObject(0);
    ASSERT_TRUE(world.Prepare());
    world.Place(0);
    world.Place(0);
    TimeLine_Add();
    Call("debug_event", {Str("ResourceCounts")});
    EXPECT_NE(debug.Text().find("Resource Counts\nDS Lists: 0\n"), std::string::npos);
    EXPECT_NE(debug.Text().find("Instances: 2\nSprites: 0\n"), std::string::npos);
    EXPECT_NE(debug.Text().find("Timelines: 1\n"), std::string::npos);
    g_MiscHooks = {};
}

TEST_F(MiscBuiltinsTest, ExternalDefineChecksItsArguments) {
    CapturedConsole output(g_OutputConsole);
    // Being static, the vector can be used in the lambda without a capture. The kinds are copied
    // into it because the array belongs to the caller of the hook.
    static std::vector<int32_t> defined_kinds;
    g_ExternalCallHooks.define = [](const char*, const char*, int32_t, int32_t argc, const int32_t* kinds,
                                    int32_t) {
        defined_kinds.assign(kinds, kinds + argc);
        return 7;
    };
    // The fifth argument is the number of DLL parameters; with four arguments it is absent and the
    // definition is refused.
    RValue r = Call("external_define", {Str("lib"), Str("fn"), MiscNumber(0), MiscNumber(0)});
    EXPECT_EQ(r.real, -1);
    EXPECT_NE(Error_LastMessage().find("Wrong number of arguments to external_define()"), std::string::npos);

    // The fifth argument announces six parameters, and the last of the six kinds is 1, a string.
    // With more than four parameters a string is refused, so the answer is -1 and the hook's 7
    // does not appear.
    EXPECT_EQ(Call("external_define",
                   {Str("lib"), Str("fn"), MiscNumber(0), MiscNumber(0), MiscNumber(6), MiscNumber(0),
                    MiscNumber(0), MiscNumber(0), MiscNumber(0), MiscNumber(0), MiscNumber(1)})
                  .real,
              -1);
    EXPECT_NE(
        Error_LastMessage().find("DLL functions with more than 4 arguments cannot have string arguments"),
        std::string::npos);

    // Two parameters of kinds 1 and 5: the 1 reaches the hook as it is, the 5 arrives as 0. The
    // result 7 is the hook's own return value handed back to the script.
    EXPECT_EQ(Call("external_define", {Str("lib"), Str("fn"), MiscNumber(0), MiscNumber(0), MiscNumber(2),
                                       MiscNumber(1), MiscNumber(5)})
                  .real,
              7);
    EXPECT_EQ(defined_kinds, (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(Call("external_call", {MiscNumber(-3), MiscNumber(1)}).real, -1);
    g_ExternalCallHooks = {};
}

// The table is emptied first, since an external_call registered by an earlier test would still be
// found. The flag matters during Function_Misc_Init and can be cleared right after it. Finding
// event_user shows that the table was filled at all.
TEST(MiscRegistrationTest, SteamModeLeavesTheExternalCallsOut) {
    Code_Function_Free();
    g_SteamMode = true;
    Function_Misc_Init();
    g_SteamMode = false;
    int32_t id = -1;
    EXPECT_FALSE(Code_Function_Find("external_call", &id));
    EXPECT_TRUE(Code_Function_Find("event_user", &id));
    Code_Function_Free();
}

struct SpeedCase {
    double start_fps;
    double value;
    // 0 takes the value as frames per second, 1 as microseconds per frame; 7 is neither and
    // changes nothing.
    int32_t type;
    double fps_after; // the stored rate after game_set_speed
    double micros;    // game_get_speed(1) after it
};

class GameSpeedTest : public ::testing::TestWithParam<SpeedCase> {};

// Sets a known rate directly, changes it through the builtin and reads it back in both units:
// game_get_speed(0) answers frames per second, game_get_speed(1) microseconds per frame. A stopped
// clock reads 0 in both, so the division 1000000 / fps must not be done for a rate of 0.
TEST_P(GameSpeedTest, SetsTheClockAndReadsItBack) {
    const SpeedCase& c = GetParam();
    World world;
    g_SteamMode = false;
    Function_Misc_Init();
    GameSpeed_SetFPS(c.start_fps);
    Call("game_set_speed", {MiscNumber(c.value), MiscNumber(c.type)});
    EXPECT_DOUBLE_EQ(g_GameSpeed.fps, c.fps_after);
    EXPECT_NEAR(Call("game_get_speed", {MiscNumber(1), MiscNumber(0)}).real, c.micros, 1e-6);
    EXPECT_DOUBLE_EQ(Call("game_get_speed", {MiscNumber(0), MiscNumber(0)}).real,
                     c.fps_after > 0 ? c.fps_after : 0);
    // The rate is global, so it is set to 0 and no case hands its rate on to the next test.
    GameSpeed_SetFPS(0);
}

// In the row with 20000 microseconds the rate becomes 1000000 / 20000 = 50. The negative value and
// the unknown type 7 both keep the starting 30, which reads back as 33333.33 microseconds.
INSTANTIATE_TEST_SUITE_P(
    Cases, GameSpeedTest,
    ::testing::Values(SpeedCase{30, 60, 0, 60, 1000000.0 / 60}, // 16666.66...
                      SpeedCase{30, -1, 0, 30, 1000000.0 / 30}, // time can't run backwards
                      SpeedCase{30, 0, 1, 0, 0},                // stops the clock
                      SpeedCase{30, 20000, 1, 50, 20000}, SpeedCase{30, 45, 7, 30, 1000000.0 / 30}));

TEST_F(MiscBuiltinsTest, ExtensionOptionsComeFromTheOptionsFile) {
    g_GameData.options_ini = std::make_unique<IniFile>();
    g_GameData.options_ini->ParseText("[MyExt]\nkey=\"value\"\n");
    EXPECT_EQ(CallText("extension_get_string", {Str("MyExt"), Str("key")}), "value");
    EXPECT_EQ(CallText("extension_get_string", {Str("MyExt"), Str("other")}), "<none>");
    EXPECT_EQ(CallText("extension_get_string", {Str("Missing"), Str("key")}), "");
    EXPECT_NE(Error_LastMessage().find("Extension not found"), std::string::npos);
    EXPECT_EQ(CallText("extension_get_string", {Str("MyExt")}), "");
    EXPECT_NE(Error_LastMessage().find("should be passed two parameters"), std::string::npos);
    // g_GameData is global and owns the file; releasing it keeps these options out of later tests.
    g_GameData.options_ini.reset();
}

class VariableByNameTest : public MiscBuiltinsTest {
  protected:
    void SetUp() override {
        MiscBuiltinsTest::SetUp();
        Variable_FreeNames();
        Variable_BuiltIn_Free();
        Variable_BuiltIn_Add("x", GetX, SetX);
        Variable_BuiltIn_Add("room", GetRoom, SetRoom);
        // The same 4 goes to both counts, to Variable_Init and to the global object; change them
        // together.
        g_VariableGlobalCount = 4;
        g_VariableInstanceCount = 4;
        Variable_Init(4, 4);
        GlobalObject_Create(4);
        Variable_Global_Init();
        world.AddObject(0);
        // A fatal failure here makes gtest skip the test body, so instance is not used while it is
        // still null. TearDown runs all the same.
        ASSERT_TRUE(world.Prepare());
        instance = world.Place(0);
    }
    void TearDown() override {
        MiscBuiltinsTest::TearDown();
        Object_Free(g_GlobalObject, false);
        g_GlobalObject = nullptr;
        g_VariableGlobalCount = g_VariableInstanceCount = 0;
        Variable_FreeNames();
        Variable_BuiltIn_Free();
    }

    // When Instance_From gives null, x reads as -1 and SetX drops the write; both still answer
    // true.
    static bool GetX(CInstance* self, int32_t, RValue* result) {
        CInstance* i = Instance_From(self);
        RValue_SetReal(result, i != nullptr ? i->x : -1);
        return true;
    }
    static bool SetX(CInstance* self, int32_t, const RValue* value) {
        if (CInstance* i = Instance_From(self)) i->x = float(value->real);
        return true;
    }
    // Static because the callbacks get no fixture object. The value therefore carries over from
    // one test to the next.
    static inline double room = 0;
    static bool GetRoom(CInstance*, int32_t, RValue* result) {
        RValue_SetReal(result, room);
        return true;
    }
    static bool SetRoom(CInstance*, int32_t, const RValue* value) {
        room = value->real;
        return true;
    }

    CInstance* instance = nullptr;
};

TEST_F(VariableByNameTest, GlobalVariablesAndGameWideBuiltins) {
    EXPECT_FALSE(Call("variable_global_exists", {Str("lives_left")}).real);
    Call("variable_global_set", {Str("lives_left"), MiscNumber(3)});
    EXPECT_TRUE(Call("variable_global_exists", {Str("lives_left")}).real);
    EXPECT_EQ(Call("variable_global_get", {Str("lives_left")}).real, 3);
    EXPECT_EQ(Call("variable_global_get", {Str("nothing")}).Kind(), uint32_t(VALUE_UNDEFINED));

    Call("variable_global_set", {Str("room"), MiscNumber(5)});
    Call("variable_global_set", {Str("x"), MiscNumber(9)}); // an instance builtin: ignored
    EXPECT_EQ(room, 5);
    EXPECT_EQ(Call("variable_global_get", {Str("room")}).real, 5);
    EXPECT_EQ(Call("variable_global_get", {Str("x")}).Kind(), uint32_t(VALUE_UNDEFINED));
    // Just lives_left is counted: room went to its setter and the write to x was dropped.
    EXPECT_EQ(Call("variable_instance_names_count", {MiscNumber(kTargetGlobal)}).real, 1);
}

TEST_F(VariableByNameTest, InstanceVariablesByIdAndTarget) {
    const double id = instance->id;
    Call("variable_instance_set", {MiscNumber(id), Str("hp"), MiscNumber(12)});
    Call("variable_instance_set", {MiscNumber(id), Str("x"), MiscNumber(40)});
    EXPECT_EQ(instance->x, 40.0f);
    EXPECT_EQ(Call("variable_instance_get", {MiscNumber(id), Str("hp")}).real, 12);
    EXPECT_EQ(Call("variable_instance_get", {MiscNumber(0), Str("hp")}).Kind(), uint32_t(VALUE_UNDEFINED))
        << "an object index is not an instance id";
    // Unlike the get above, this check takes object index 0 as a target and finds the instance of
    // that object.
    EXPECT_TRUE(Call("variable_instance_exists", {MiscNumber(0), Str("hp")}, instance).real);
    EXPECT_FALSE(Call("variable_instance_exists", {MiscNumber(0), Str("mana")}, instance).real);
    // A deactivated instance is not found even by its own id. The flag is cleared again because
    // the calls below need the instance.
    instance->instance_flags |= kInstanceDeactivated;
    EXPECT_FALSE(Call("variable_instance_exists", {MiscNumber(id), Str("hp")}, instance).real);
    instance->instance_flags &= ~kInstanceDeactivated;

    // x was written through its builtin setter and so is not listed; hp is the one name left.
    RValue names = Call("variable_instance_get_names", {MiscNumber(id)});
    ASSERT_EQ(names.Kind(), uint32_t(VALUE_ARRAY));
    RValue first;
    Array_GetValue(&first, &names, 0);
    EXPECT_STREQ(RValue_TextOrEmpty(first), "hp");
    RValue_Free(&first);
    RValue_Free(&names);
    EXPECT_EQ(Call("variable_instance_names_count", {MiscNumber(id)}).real, 1);
    // An id without an instance answers -1, which can't be mistaken for an instance with 0
    // variables.
    EXPECT_EQ(Call("variable_instance_names_count", {MiscNumber(123456)}).real, -1);
}

} // namespace
