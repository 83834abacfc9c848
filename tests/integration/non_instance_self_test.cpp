// Builtins called where self, or other, is not an instance: in room creation
// code self and other are the global object, inside `with (struct)` self is
// the struct. The room creation code of a tool-built game calls every
// registered builtin (but those listed below) in four ways: with self and
// other the global object, with self a struct, and from an instance with
// other the global object or a struct, each with several argument lists.
// Under the address sanitizer a builtin that reads instance fields from the
// global object or a struct is a heap overflow; in any build the builtins
// that act on self's skeleton, body or sprite give their answer for no
// instance.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/builtins/builtins.h"
#include "engine/core/object/instance.h"
#include "engine/core/object/script.h"
#include "engine/core/system/console.h"
#include "engine/core/system/error_report.h"
#include "engine/core/system/qb_error.h"
#include "engine/core/value/ref_array.h"
#include "engine/core/value/value_array.h"
#include "engine/core/value/value_convert.h"
#include "engine/core/vm/vm_execute.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/data/game_data.h"
#include "engine/testing/test_harness.h"
#include "tests/support/builtin_sweep.h"
#include "tests/support/bytecode_game.h"

namespace {

constexpr const char* kSweep = "sweep_calls";

const builtin_sweep::LeftOut kAlsoLeftOut[] = {
    {"sweep_calls", false, "the test's own builtin"},
    {"game_end", false, "ends the run the sweep is part of"},
    {"game_restart", false, "ends the run the sweep is part of"},
    {"action_end_game", false, "ends the run the sweep is part of"},
    {"action_restart_game", false, "ends the run the sweep is part of"},
    {"show_error", false, "ends the run when asked to abort"},
    {"qbg_player_run", false, "ends the run and starts another game"},
    {"http_", true, "sends requests to the host its argument names"},
    // A try record or a throw moves the bytecode run that calls the sweep
    // elsewhere (past its with blocks).
    {"@@try_hook@@", false, "moves the calling bytecode run to a handler"},
    {"@@try_unhook@@", false, "moves the calling bytecode run to a handler"},
    {"@@throw@@", false, "moves the calling bytecode run to a handler"},
    {"@@finish_catch@@", false, "moves the calling bytecode run to a handler"},
    {"@@finish_finally@@", false, "moves the calling bytecode run to a handler"},
};

const builtin_sweep::LeftOut* LeftOut(const std::string& name) {
    if (const builtin_sweep::LeftOut* row = builtin_sweep::LeftOutFor(name)) return row;
    return builtin_sweep::FindLeftOut(kAlsoLeftOut, std::size(kAlsoLeftOut), name);
}

// The ways the room creation code calls the sweep, by the number it passes
// (the caller object's own events pass 0 and 1 and are not swept).
struct Way {
    int32_t number;
    const char* what;
    bool self_is_instance;
};
constexpr int32_t kFirstWay = 10;
const Way kWays[] = {
    {10, "room creation code: self and other the global object", false},
    {11, "with (struct) in room creation code: self the struct, other the global object", false},
    {12, "with (instance) inside with (struct): other the struct", true},
    {13, "with (instance) in room creation code: other the global object", true},
};
// Before the sweeps, which leave errors and state behind: the answers of
// the builtins below with self the global object (20) and a struct (21).
const Way kAnswerWays[] = {
    {20, "room creation code", false},
    {21, "with (struct) in room creation code", false},
};

// What a way saw.
struct Seen {
    bool ran = false;
    bool self_is_instance = false;
    bool other_is_instance = true;
    int32_t calls = 0;
    std::map<std::string, std::pair<std::string, std::string>> answers; // builtin -> result, message
};
std::map<int32_t, Seen> g_Seen;

// The answers for no instance of the builtins that act on self's skeleton,
// body or sprite: the result as text and, when the builtin reports, its
// message.
struct Expected {
    const char* builtin;
    std::vector<double> arguments;
    const char* result;
    const char* message;
};
constexpr const char* kNoBody = "The instance does not have an associated physics representation";
const Expected kNoInstanceAnswers[] = {
    {"skeleton_animation_set", {0}, "0", nullptr},
    {"skeleton_animation_set_ext", {0, 0}, "-1", nullptr},
    {"skeleton_animation_get", {}, "\"\"", nullptr},
    {"skeleton_animation_get_frame", {0}, "-1", nullptr},
    {"skeleton_animation_set_frame", {0, 1}, "0", nullptr},
    {"skeleton_skin_set", {0}, "-1", nullptr},
    {"skeleton_attachment_set", {0, 0}, "-1", nullptr},
    {"skeleton_slot_colour_get", {0}, "-1", nullptr},
    {"skeleton_get_num_bounds", {}, "0", nullptr},
    {"skeleton_get_minmax", {}, "[0, 0, 0, 0]", nullptr},
    {"skeleton_get_bounds", {0}, "[0, \"\"]", nullptr},
    {"skeleton_find_slot", {0, 0, 0}, "0", nullptr},
    {"draw_skeleton", {2, 0, 0, 0, 32, 32, 1, 1, 0, 16777215, 1}, "-1", nullptr},
    {"physics_apply_force", {0, 0, 1, 1}, "undefined", kNoBody},
    {"physics_get_friction", {0}, "-1", kNoBody},
    {"physics_set_density", {0, 1}, "-1", kNoBody},
    {"physics_test_overlap", {0, 0, 0, -1}, "0", kNoBody},
    {"draw_self", {}, "undefined", "Trying to draw non-existing sprite."},
};

std::string Text(const RValue& v) {
    char number[32];
    switch (v.Kind()) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
        std::snprintf(number, sizeof number, "%g", RValue_GetReal(&v));
        return number;
    case VALUE_STRING:
        return std::string("\"") + (RValue_GetRefString(&v) != nullptr ? RValue_GetRefString(&v) : "") + "\"";
    case VALUE_ARRAY: {
        std::string text = "[";
        const RefArray* a = v.arr;
        const int32_t length = a != nullptr && a->m_RowCount > 0 ? a->m_Rows[0].m_Length : 0;
        for (int32_t i = 0; i < length; ++i)
            text += (i > 0 ? ", " : "") + Text(a->m_Rows[0].m_Items[i]);
        return text + "]";
    }
    case VALUE_UNDEFINED:
        return "undefined";
    default:
        return "<kind " + std::to_string(v.Kind()) + ">";
    }
}

// An argument: a number, or a text when `text` is set.
struct Argument {
    double number = 0;
    const char* text = nullptr;
};

// Calls builtin `id` with the arguments; the result as text.
std::string CallWith(int32_t id, const std::vector<Argument>& arguments, CInstance* self, CInstance* other) {
    std::vector<RValue> args(arguments.size());
    std::vector<RValue*> pointers;
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i].text != nullptr)
            RValue_SetString(&args[i], arguments[i].text);
        else
            RValue_SetReal(&args[i], arguments[i].number);
        pointers.push_back(&args[i]);
    }
    RValue result;
    QbCallBuiltin(self, other, &result, int32_t(arguments.size()), id, pointers.data());
    std::string text = Text(result);
    RValue_Free(&result);
    for (RValue& a : args)
        RValue_Free(&a);
    return text;
}
std::string CallWith(int32_t id, const std::vector<double>& numbers, CInstance* self, CInstance* other) {
    std::vector<Argument> arguments;
    for (double n : numbers)
        arguments.push_back({n});
    return CallWith(id, arguments, self, other);
}

// The argument lists of the sweep: all 0, all -1 (self), all -2 (other);
// a first argument 0 to 3 (a resource of each kind) followed by -1s
// (frames and indices below 0); all the name of the instance layer; and -1
// or -2 followed by the name of an instance variable and 1s.
std::vector<std::vector<Argument>> ArgumentLists(int32_t count) {
    std::vector<std::vector<Argument>> lists;
    for (double all : {0.0, -1.0, -2.0})
        lists.emplace_back(size_t(count), Argument{all});
    for (double first = 0; first <= 3 && count > 0; ++first) {
        lists.emplace_back(size_t(count), Argument{-1});
        lists.back()[0].number = first;
    }
    if (count == 0) return lists;
    lists.emplace_back(size_t(count), Argument{0, "Instances"});
    for (double target : {-1.0, -2.0}) {
        lists.emplace_back(size_t(count), Argument{1});
        lists.back()[0].number = target;
        if (count > 1) lists.back()[1].text = "image_index";
    }
    return lists;
}

DummyConsole g_Quiet;

void Answer(Seen& seen, CInstance* self, CInstance* other) {
    for (const Expected& e : kNoInstanceAnswers) {
        int32_t id = -1;
        if (!Code_Function_Find(e.builtin, &id)) continue;
        Error_SetLastMessage("");
        const std::string result = CallWith(id, e.arguments, self, other);
        seen.answers[e.builtin] = {result, Error_LastMessage()};
    }
}

void Sweep(Seen& seen, CInstance* self, CInstance* other) {
    tagIConsole* output = g_OutputConsole;
    tagIConsole* debug = g_DebugConsole;
    g_OutputConsole = g_DebugConsole = &g_Quiet;
    const int32_t count = Code_Function_Count();
    for (int32_t id = 0; id < count; ++id) {
        const BuiltinFunctionEntry* row = Code_Function_Row(id);
        if (row == nullptr || row->function == nullptr || LeftOut(row->name) != nullptr) continue;
        const int32_t arguments = row->argument_count >= 0 ? std::min(row->argument_count, 16) : 3;
        for (const std::vector<Argument>& list : ArgumentLists(arguments)) {
            CallWith(id, list, self, other);
            ++seen.calls;
        }
    }
    g_OutputConsole = output;
    g_DebugConsole = debug;
}

void F_SweepCalls(ZR_BUILTIN_ARGS) {
    const int32_t number = argc >= 1 && args[0].Kind() == VALUE_REAL ? int32_t(args[0].real) : -1;
    if (number < kFirstWay) return;
    Seen& seen = g_Seen[number];
    if (seen.ran) return;
    seen.ran = true;
    seen.self_is_instance = Object_IsInstance(self);
    seen.other_is_instance = Object_IsInstance(other);
    if (number >= kAnswerWays[0].number)
        Answer(seen, self, other);
    else
        Sweep(seen, self, other);
}

// The room creation code: two instances of oTarget made first (into
// global.target_a and global.target_b; no argument list of the sweep names
// their object, so earlier calls leave them be), then the ways in order.
std::string Call(int32_t number) {
    return "push.e " + std::to_string(number) + "\nconv.i.v\ncall.i " + kSweep + " 1\npopz.v\n";
}
std::string With(const std::string& target, const std::string& label, const std::string& body) {
    return target + "pushenv value " + label + "_done\n" + label + "_body:\n" + body + label +
           "_done:\npopenv " + label + "_body\n";
}
std::string RoomCode(int32_t target_object, bool legacy) {
    // instance_create(16, 16, object) in data without layers,
    // instance_create_depth(16, 16, 0, object) in data with them.
    const std::string make_target =
        "push.i " + std::to_string(target_object) + "\nconv.i.v\n" + (legacy ? "" : "push.e 0\nconv.i.v\n") +
        "push.e 16\nconv.i.v\npush.e 16\nconv.i.v\n" +
        (legacy ? "call.i instance_create 3\n" : "call.i instance_create_depth 4\n");
    const std::string new_struct = "call.i @@NewObject@@ 0\n";
    return make_target + "pop.v.v global.target_a\n" + make_target + "pop.v.v global.target_b\n" + Call(20) +
           With(new_struct, "a", Call(21)) + Call(10) + With(new_struct, "s", Call(11)) +
           With(new_struct, "t", With("push.v global.target_a\n", "ta", Call(12))) +
           With("push.v global.target_b\n", "tb", Call(13));
}

std::string g_InterpreterError;

// Data with layers and older data without them register different
// builtins.
class NonInstanceSelfTest : public testing::TestWithParam<bool> {};

TEST_P(NonInstanceSelfTest, EveryBuiltinCalledWithTheGlobalObjectOrAStructAsSelfOrOther) {
    const bool legacy = GetParam();
    BytecodeGame game("non_instance_self");
    game.game = builtin_sweep::Game(legacy, kSweep);
    game.game.rooms[0].physics = true;
    datapack::Object target;
    target.name = "oTarget";
    game.game.objects.push_back(target);
    game.game.rooms[0].creation_code =
        game.Code("zal_RoomCC_rmFirst", RoomCode(int32_t(game.game.objects.size()) - 1, legacy));
    game.Write();

    g_Seen.clear();
    {
        // Errors are reported and the run goes on, fatal ones too (the sweep
        // asks for some with arguments no game passes: a surface of width
        // 0, ...).
        const QbErrorHandler fatal = QbError_SetHandler([](const char*) {});
        g_InterpreterError.clear();
        const VMErrorHandler interpreter = VM_SetErrorHandler([](const char* m) { g_InterpreterError = m; });
        platform::Dialog_SetAnswerer(builtin_sweep::AnswerIgnoreOrFirst);
        g_GameDataHooks.get_link_record = nullptr; // the game's code is bytecode
        RunnerHarness::Settings settings;
        settings.game_file = game.file;
        settings.seed = 1;
        settings.frame_time = 16667;
        settings.after_install = [] { builtin_sweep::AddBuiltinAtStart(kSweep, F_SweepCalls, 1); };
        RunnerHarness harness(settings);
        ASSERT_TRUE(harness.Start());
        harness.StepFrames(2);
        platform::Dialog_SetAnswerer(nullptr);
        QbError_SetHandler(fatal);
        VM_SetErrorHandler(interpreter);
    }
    EXPECT_EQ(g_InterpreterError, "");

    for (const Way& way : kWays) {
        SCOPED_TRACE(way.what);
        const Seen& seen = g_Seen[way.number];
        ASSERT_TRUE(seen.ran);
        EXPECT_EQ(seen.self_is_instance, way.self_is_instance);
        EXPECT_FALSE(seen.other_is_instance);
        EXPECT_GT(seen.calls, 10000);
    }
    for (const Way& way : kAnswerWays) {
        SCOPED_TRACE(way.what);
        const Seen& seen = g_Seen[way.number];
        ASSERT_TRUE(seen.ran);
        ASSERT_FALSE(seen.self_is_instance);
        for (const Expected& e : kNoInstanceAnswers) {
            const auto found = seen.answers.find(e.builtin);
            ASSERT_NE(found, seen.answers.end()) << e.builtin << " is not registered";
            EXPECT_EQ(found->second.first, e.result) << e.builtin;
            if (e.message != nullptr)
                EXPECT_NE(found->second.second.find(e.message), std::string::npos) << e.builtin;
            else
                EXPECT_EQ(found->second.second, "") << e.builtin;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Data, NonInstanceSelfTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Older" : "WithLayers";
                         });

} // namespace
