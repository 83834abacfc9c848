// Variables named by text: self, global, an instance id and every instance
// of a named object; true and false; flag variables that read 0 while unset;
// an unknown owner, which names the running instance; and the reports of
// missing variables and undefined values.
#include <gtest/gtest.h>

#include <string>

#include "tests/game/dialogue/dialogue_run.h"

namespace {

using dialogue_test::DialogueRun;
using game_test::TestCode;
using namespace game_manifest;
using zal::Value;

class Variables : public DialogueRun {
  protected:
    Value Read(const std::string& name) { return Call(zal_Script_variable_get, speaker, {name}); }
    void Write(const std::string& name, const Value& v) { Call(zal_Script_variable_set, speaker, {name, v}); }
};

TEST_F(Variables, ReadsByForm) {
    Set(speaker, "true", 5);
    Set(speaker, "hp", 3);
    Builtin("variable_global_set", {"a.b", 11});
    CInstance* other = Place(kObject_oBounds, 40, 0);
    Set(other, "hp", 8);
    const std::string other_hp = std::to_string(other->id) + ".hp";
    const struct {
        std::string name;
        double value;
        bool reported;
    } cases[] = {
        {"true", 1, false}, // even with an instance variable of that name
        {"false", 0, false},
        {"hp", 3, false},
        {"x", 0, false}, // a builtin variable always exists
        {other_hp, 8, false},
        {"global.a.b", 11, false}, // split at the first dot only
        {"flag_met", 0, false},
        {"flagpole", 0, false},
        {"global.flagged", 0, false},
        {"oNPC.flag2", 0, false}, // an object without instances reads as missing
        {"Flag_met", 0, true},
        {"xflag", 0, true},
        {"global.nothing", 0, true},
        {"oNPC.talked", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Value v = Read(c.name);
        const std::string report = TakeReport();
        if (c.reported) {
            EXPECT_TRUE(v.is_undefined());
            EXPECT_NE(report.find("Undefined variable " + c.name + " encountered in expression."),
                      std::string::npos)
                << report;
        } else {
            EXPECT_EQ(report, "");
            EXPECT_EQ(v.real(), c.value);
        }
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(Variables, AnObjectNameReadsTheLastInstanceVisitedAndWritesThemAll) {
    CInstance* first = Place(kObject_oCheckpoint, 0, 0);
    CInstance* second = Place(kObject_oCheckpoint, 16, 0);
    Set(first, "spd", 1);
    Set(second, "spd", 2);
    Value last;
    TestCode code(speaker);
    for ([[maybe_unused]] CInstance* i : code.with(kObject_oCheckpoint))
        last = Builtin("variable_instance_get", {code.bvar(kBuiltinVar_id).get(), "spd"});
    EXPECT_EQ(Read("oCheckpoint.spd").real(), last.real());

    Write("oCheckpoint.spd", 7);
    EXPECT_EQ(Get(first, "spd").real(), 7);
    EXPECT_EQ(Get(second, "spd").real(), 7);
    EXPECT_EQ(TakeReport(), "");
}

TEST_F(Variables, WritesByForm) {
    Write("true", 7); // a plain name when written
    EXPECT_EQ(Get(speaker, "true").real(), 7);
    Write("global.fast", 1);
    EXPECT_EQ(Builtin("variable_global_get", {"fast"}).real(), 1);
    CInstance* other = Place(kObject_oBounds, 40, 0);
    Write(std::to_string(other->id) + ".hp", 4);
    EXPECT_EQ(Get(other, "hp").real(), 4);
    Write("999999.hp", 4); // no such instance: nothing stored, nothing reported
    EXPECT_EQ(TakeReport(), "");
    EXPECT_TRUE(errors.empty());
}

TEST_F(Variables, AnUnknownOwnerNamesTheRunningInstance) {
    Set(speaker, "x2", 5);
    EXPECT_EQ(Read("nosuchobject.x2").real(), 5);
    EXPECT_EQ(Read("nosuchobject.flag_z").real(), 0); // a flag through it reads 0, unreported
    Write("nosuchobject.x2", 9);
    EXPECT_EQ(TakeReport(), "");
    EXPECT_EQ(Get(speaker, "x2").real(), 9);
    EXPECT_TRUE(errors.empty());
}

TEST_F(Variables, AnUndefinedValueIsStoredThenReported) {
    Set(speaker, "hp", 3);
    Write("hp", Value());
    EXPECT_NE(TakeReport().find("Undefined variable hp encountered in expression."), std::string::npos);
    EXPECT_TRUE(Get(speaker, "hp").is_undefined());
}

} // namespace
