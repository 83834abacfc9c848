// The layer compiled game code is written in, on the running engine: values
// with the runtime's rules, `with` over real instances, and the variables of
// other targets.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/object/instance.h"
#include "engine/core/object/object_base.h"
#include "engine/core/object/with_iterator.h"
#include "engine/runner/instances/instance_commands.h"
#include "engine/script/object/js_object.h"
#include "game/link/link_rows.h"
#include "game/link/zal_direct.h"
#include "tests/game/support/game_run.h"

namespace {

using namespace game_manifest;
using game_test::TestCode;
using zal::Value;

class Zal : public game_test::LenientGameRun {
  protected:
    CInstance* Place(int32_t object, float x, float y) { return Command_CreateInstance(object, x, y); }
};

TEST_F(Zal, ValuesFollowTheRuntimesRules) {
    EXPECT_TRUE(Value(1) == Value(1.000001)); // within the tolerance
    EXPECT_FALSE(Value(1) < Value(1.000001));
    EXPECT_TRUE(Value(1) < Value(1.0001));
    EXPECT_TRUE(Value("10") == 10);             // a numeric string against a number
    EXPECT_FALSE(Value("abc") == Value("ABC")); // case-sensitive
    EXPECT_EQ((Value("ab") + "c").text(), "abc");
    EXPECT_EQ(Value(true).kind(), VALUE_REAL);
    EXPECT_EQ(Value(7).kind(), VALUE_REAL);
    EXPECT_EQ((Value(7) % 3).real(), 1);
    EXPECT_EQ((Value(-7) % 3).real(), -1);
    EXPECT_EQ(zal::Div(-7.9, 2).real(), -3);
    EXPECT_TRUE(errors.empty());

    Value moved = "text";
    Value taker = std::move(moved);
    EXPECT_TRUE(moved.is_undefined());
    EXPECT_EQ(taker.text(), "text");

    // A copy that writes the array takes its own first.
    Value a;
    a.set_at(2, 5);
    Value b = a;
    b.set_at(0, 9);
    EXPECT_EQ(a.at(0).real(), 0);
    EXPECT_EQ(b.at(0).real(), 9);
    EXPECT_TRUE(errors.empty());

    zal::Div(1, 0.5);
    Value(4).at(0);
    a.at(3);
    Value("s") + 1;
    EXPECT_EQ(errors,
              (std::vector<std::string>{"Divide by zero", "trying to index variable that is not an array",
                                        "first index out of bounds request 3 maximum size is 3",
                                        "unable to add a number to string"}));
}

// The game's comparisons and the structures it keeps give the comparison's
// answers: NaN, a struct and null equal nothing, themselves included, and are
// above what they meet; undefined equals undefined and is above a number.
TEST_F(Zal, ValuesThatEqualNothing) {
    const Value nan = std::nan("");
    Value object;
    JS_NewPlainObject(object.raw());
    const Value null(RValue::Null());
    EXPECT_FALSE(nan == nan);
    EXPECT_FALSE(Value(3) < nan);
    EXPECT_TRUE(Value(3) > nan);
    EXPECT_TRUE(nan > Value(3));
    EXPECT_FALSE(object == object);
    EXPECT_FALSE(null == null);
    EXPECT_TRUE(Value() == Value());
    EXPECT_TRUE(Value(3) < Value());
    EXPECT_TRUE(Value() > Value(3));
    EXPECT_FALSE(Value(5) == Value("abc"));
    EXPECT_FALSE(Value("abc") == Value(5));
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(Value(5) > Value("abc")); // an ordering comparison reports the parse
    EXPECT_EQ(errors, (std::vector<std::string>{"unable to convert string \"abc\" to float"}));

    const Value list = Builtin("ds_list_create", {});
    Builtin("ds_list_add", {list, 1, object, nan});
    EXPECT_EQ(Builtin("ds_list_find_index", {list, object}).real(), -1);
    EXPECT_EQ(Builtin("ds_list_find_index", {list, nan}).real(), -1);
    EXPECT_EQ(Builtin("ds_list_find_index", {list, 1}).real(), 0);
    Builtin("ds_list_destroy", {list});
}

TEST_F(Zal, WithVisitsEveryInstanceAndRestoresSelfAndOther) {
    CInstance* outer = Instance_GlobalSelf();
    std::vector<CInstance*> placed = {Place(kObject_oBounds, 1, 0), Place(kObject_oBounds, 2, 0),
                                      Place(kObject_oBounds, 3, 0)};
    TestCode code(outer);
    std::vector<std::pair<CInstance*, CInstance*>> visits;
    for (CInstance* self : code.with(kObject_oBounds)) {
        visits.emplace_back(self, code.other);
        code.var(kVar_value) = code.bvar(kBuiltinVar_x);
    }
    ASSERT_EQ(visits.size(), 3u);
    // The gathered instances, last gathered first.
    EXPECT_EQ(visits[0].first, placed[2]);
    EXPECT_EQ(visits[2].first, placed[0]);
    for (const auto& [self, other] : visits)
        EXPECT_EQ(other, outer);
    EXPECT_EQ(code.self, outer);
    EXPECT_EQ(code.other, outer);
    for (CInstance* instance : placed)
        EXPECT_EQ(TestCode(instance).var(kVar_value).get().real(), instance->x);

    int runs = 0;
    for (CInstance* self : code.with(kObject_oBounds)) {
        (void)self;
        ++runs;
        break;
    }
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(code.self, outer);
    for (int32_t target : {int32_t(kObject_oChar), kTargetNoone, placed[1]->id}) {
        runs = 0;
        for (CInstance* self : code.with(target)) {
            (void)self;
            ++runs;
        }
        EXPECT_EQ(runs, target == placed[1]->id ? 1 : 0) << target;
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(Zal, VariablesOfOtherTargets) {
    CInstance* a = Place(kObject_oBounds, 10, 20);
    CInstance* b = Place(kObject_oBounds, 30, 40);
    CInstance* c = Place(kObject_oCheckpoint, 50, 60);
    zal::Event code("test", a, c);

    code.on(b->id).set_var(kVar_hp, 3);
    EXPECT_EQ(code.on(b->id).var(kVar_hp).real(), 3);
    code.on(kObject_oBounds).set_var(kVar_hp, 5); // every instance of the object
    EXPECT_EQ(TestCode(a).var(kVar_hp).get().real(), 5);
    EXPECT_EQ(TestCode(b).var(kVar_hp).get().real(), 5);
    code.on(kTargetOther).set_var(kVar_hp, 8);
    EXPECT_EQ(TestCode(c).var(kVar_hp).get().real(), 8);
    EXPECT_EQ(code.on(kTargetSelf).var(kVar_hp).real(), 5);
    code.on(kTargetGlobal).set_var(kVar_hp, 9);
    EXPECT_EQ(code.global(kVar_hp).get().real(), 9);
    EXPECT_EQ(code.on(kObject_oChar).var(kVar_hp).real(), 0); // nothing matches

    EXPECT_EQ(code.on(c->id).bvar(kBuiltinVar_y).real(), 60);
    code.on(kObject_oBounds).set_bvar(kBuiltinVar_y, 7);
    EXPECT_EQ(a->y, 7);
    EXPECT_EQ(b->y, 7);
    EXPECT_EQ(c->y, 60);
    EXPECT_TRUE(errors.empty());
}

// The game's header turns the collector on, so the creation builtins answer
// the instance itself; the game's targets take it as they take an id.
TEST_F(Zal, AnInstanceAnsweredByACreationBuiltinIsATarget) {
    EXPECT_TRUE(g_GCEnabled);
    TestCode code(Instance_GlobalSelf());
    const Value made = code.call(kBuiltin_instance_create_depth, 5, 6, 0, kObject_oBounds);
    ASSERT_EQ(made.kind(), VALUE_OBJECT);
    CInstance* instance = Instance_From(made.get().obj);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(zal::Target(made), instance->id);
    EXPECT_EQ(zal::Target(Value(kTargetNoone)), kTargetNoone);

    code.on(made).set_var(kVar_hp, 4);
    EXPECT_EQ(TestCode(instance).var(kVar_hp).get().real(), 4);
    EXPECT_EQ(code.on(made).bvar(kBuiltinVar_x).real(), 5);
    EXPECT_TRUE(zal::instance_exists(code, made).truth());
    int runs = 0;
    for (CInstance* self : code.with(made)) {
        EXPECT_EQ(self, instance);
        ++runs;
        zal::instance_destroy(code);
    }
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(zal::instance_exists(code, made).truth()); // marked, deleted at the step's end
    EXPECT_TRUE(errors.empty()) << errors.front();
}

} // namespace
