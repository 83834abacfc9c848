// Joints as scripts use them: one of each kind between bodies bound through
// the builtins, their fields read and written by number, motors switched,
// joints deleted by id and with their bodies, and misuse reported.
#include <cmath>

#include <gtest/gtest.h>

#include "engine/physics/joint/physics_joint.h"
#include "tests/physics/support/physics_game.h"

namespace {

using physics_test::PhysicsRun;

// Each test calls Things() first, because the ids, the object indices and world_joints are filled
// there and not by the fixture's construction. The tests then work through Call, and look into the
// joint registry or the Box2D world where a builtin's result alone would not show the effect.
class JointRun : public PhysicsRun {
  protected:
    // Four dynamic boxes of oThing in a row 100 pixels apart, an object
    // without instances and a world of 0.1 metres a pixel.
    void Things() {
        thing = Object("oThing");
        // No instance of this object is placed, so the misuse test can name an object that exists
        // but yields no body to join.
        empty = Object("oEmpty");
        WorldRoom(true, 60);
        // The boxes stand at x = 100, 200, 300 and 400 with y = 100. The anchors and expected
        // lengths in the tests are worked out from these positions.
        for (int k = 0; k < 4; ++k)
            ids[k] = Place(thing, 100 + 100 * k, 100);
        Start();
        const double f = Call("physics_fixture_create").Num();
        Call("physics_fixture_set_box_shape", {N(f), N(10), N(10)});
        Call("physics_fixture_set_density", {N(f), N(1)});
        ASSERT_EQ(Call("physics_fixture_bind", {N(f), N(thing)}).Num(), 0);
        // The lambda captures nothing, so it converts to a plain function pointer, and it looks up
        // the world again on each call. It counts Box2D's own joints, which the tests compare with
        // the registry behind PhysicsJoint_Find.
        world_joints = [] { return World()->world->GetJointCount(); };
    }
    // A read of a joint that is gone adds a report to the output, so tests that expect silence
    // must read only live joints.
    static double Get(double joint, int field) {
        return Call("physics_joint_get_value", {N(joint), N(field)}).Num();
    }
    static void Put(double joint, int field, double value) {
        Call("physics_joint_set_value", {N(joint), N(field), N(value)});
    }
    int32_t thing = -1, empty = -1;
    int32_t ids[4] = {};
    int32_t (*world_joints)() = nullptr;
};

TEST_F(JointRun, EveryKindIsMadeReadAndDeleted) {
    Things();
    io_test::Recorder recorder;
    // The registry is measured as a difference from this count, while the room's new world is
    // expected to hold exactly the nine joints made below.
    const int32_t before = PhysicsJoint_Count();
    const double a = ids[0], b = ids[1], c = ids[2], d = ids[3];
    const double distance =
        Call("physics_joint_distance_create", {N(a), N(b), N(100), N(100), N(200), N(100), N(0)}).Num();
    const double rope =
        Call("physics_joint_rope_create", {N(b), N(c), N(200), N(100), N(300), N(100), N(150), N(0)}).Num();
    // After the anchor come the limits in degrees, the limit switch, the maximum torque 10, the
    // motor speed 2 and the motor switch. The motor starts on, so that switching it off later is a
    // visible change.
    const double revolute = Call("physics_joint_revolute_create",
                                 {N(a), N(c), N(150), N(100), N(-45), N(45), N(1), N(10), N(2), N(1), N(0)})
                                .Num();
    const double prismatic =
        Call("physics_joint_prismatic_create",
             {N(b), N(d), N(250), N(100), N(1), N(0), N(-20), N(20), N(1), N(5), N(1), N(0), N(0)})
            .Num();
    // The ground anchors lie at (300, 0) and (400, 0), straight above boxes c and d at y = 100.
    // With zero offsets on the bodies, both lengths therefore read 100.
    const double pulley = Call("physics_joint_pulley_create",
                               {N(c), N(d), N(300), N(0), N(400), N(0), N(0), N(0), N(0), N(0), N(1), N(0)})
                              .Num();
    const double wheel = Call("physics_joint_wheel_create",
                              {N(a), N(d), N(400), N(100), N(0), N(1), N(1), N(3), N(4), N(2), N(0.5), N(0)})
                             .Num();
    // The reference angle goes in as 30 degrees and reads back with its sign turned and in
    // radians: -30 * pi / 180, about -0.524.
    const double weld =
        Call("physics_joint_weld_create", {N(c), N(b), N(250), N(100), N(30), N(1.5), N(0.25), N(0)}).Num();
    const double friction =
        Call("physics_joint_friction_create", {N(a), N(b), N(150), N(100), N(7), N(8), N(0)}).Num();
    // The gear is made last because it takes the ids of two finished joints. Its bodies c and d
    // are the second bodies of the revolute and the prismatic joint.
    const double gear =
        Call("physics_joint_gear_create", {N(c), N(d), N(revolute), N(prismatic), N(2)}).Num();
    const double made[] = {distance, rope, revolute, prismatic, pulley, wheel, weld, friction, gear};
    // Ids count up from 1 over the whole process, one per joint made.
    EXPECT_GE(made[0], 1);
    // The array must list the joints in the order they were made, as each id is expected to be one
    // above the id before it.
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(made[k], made[0] + k) << "joint " << k;
    EXPECT_EQ(PhysicsJoint_Count(), before + 9);
    EXPECT_EQ(world_joints(), 9);
    EXPECT_EQ(recorder.Output(), "");

    // Lengths and anchors read in pixels and limits in degrees, but angles in radians. A field the
    // joint's kind lacks, or a number past the last field, reads 0.
    struct Field {
        const char* what;
        double joint;
        int field;
        double value;
    } fields[] = {
        {"distance anchor 1 x", distance, 0, 100},
        {"distance anchor 2 x", distance, 2, 200},
        {"distance length", distance, 15, 100},
        {"rope maximum length", rope, 22, 150},
        {"revolute lower limit", revolute, 19, -45},
        {"revolute upper limit", revolute, 20, 45},
        {"revolute limit on", revolute, 21, 1},
        {"revolute motor speed", revolute, 7, 2},
        {"revolute maximum torque", revolute, 10, 10},
        {"revolute angle (radians)", revolute, 8, 0},
        {"prismatic maximum force", prismatic, 14, 5},
        {"prismatic motor speed", prismatic, 7, 1},
        {"pulley length A", pulley, 15, 100},
        {"pulley length B", pulley, 16, 100},
        {"wheel frequency", wheel, 18, 2},
        {"wheel damping ratio", wheel, 17, 0.5},
        {"wheel maximum torque", wheel, 10, 3},
        {"weld reference angle (radians)", weld, 8, -30 * M_PI / 180},
        {"weld frequency", weld, 18, 1.5},
        {"friction maximum torque", friction, 23, 8},
        {"friction maximum force", friction, 24, 7},
        {"a field the kind lacks", distance, 19, 0},
        {"a field beyond 24", revolute, 25, 0},
    };
    // The tolerance is needed because Box2D stores these values as floats in metres and radians,
    // so a value converted there and back need not match exactly.
    for (const Field& f : fields)
        EXPECT_NEAR(Get(f.joint, f.field), f.value, 1e-4) << f.what;

    // Writes: the same length back changes nothing; a new one holds.
    Put(distance, 15, Get(distance, 15));
    EXPECT_NEAR(Get(distance, 15), 100, 1e-4);
    // The boxes are still 100 pixels apart, as no frame has run. The 60 read back is the length
    // the joint aims for, not the measured distance.
    Put(distance, 15, 60);
    EXPECT_NEAR(Get(distance, 15), 60, 1e-4);
    // Neither write passes the other limit: -10 is below 45, then 20 is above -10. No swap takes
    // place here; swaps have their own test below.
    Put(revolute, 19, -10);
    Put(revolute, 20, 20);
    EXPECT_NEAR(Get(revolute, 19), -10, 1e-4);
    EXPECT_NEAR(Get(revolute, 20), 20, 1e-4);
    Put(revolute, 0, 5); // anchors cannot be written
    EXPECT_NEAR(Get(revolute, 0), 150, 1e-4);
    Put(rope, 22, 80);
    EXPECT_NEAR(Get(rope, 22), 80, 1e-4);
    Call("physics_joint_enable_motor", {N(revolute), N(0)});
    // The switch is read from the Box2D joint itself. The lookup is dereferenced without a check,
    // so this must stay before the joint's deletion.
    EXPECT_FALSE(
        static_cast<b2RevoluteJoint*>(PhysicsJoint_Find(int32_t(revolute))->joint)->IsMotorEnabled());

    // The world steps with all of them.
    Frames(30);
    // A solver that breaks down under these competing joints would leave NaN or infinity in the
    // positions.
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(std::isfinite(Inst(ids[k])->y)) << k;
    EXPECT_NE(Get(revolute, 8), 0);

    // Deleting the revolute joint takes the gear that holds it as well.
    Call("physics_joint_delete", {N(revolute)});
    EXPECT_EQ(PhysicsJoint_Find(int32_t(revolute)), nullptr);
    // Box2D requires a gear to be destroyed before either joint it refers to, so it cannot outlive
    // the revolute joint. Nine joints less these two leaves seven.
    EXPECT_EQ(PhysicsJoint_Find(int32_t(gear)), nullptr);
    EXPECT_EQ(world_joints(), 7);
    Call("physics_joint_delete", {N(revolute)});
    EXPECT_EQ(recorder.Output(), "") << "a deleted id is ignored silently";

    // Destroying an instance takes its joints with its body.
    CallOn(Inst(ids[0]), "instance_destroy");
    Frames(1);
    EXPECT_EQ(PhysicsJoint_Find(int32_t(distance)), nullptr);
    EXPECT_EQ(PhysicsJoint_Find(int32_t(wheel)), nullptr);
    EXPECT_EQ(PhysicsJoint_Find(int32_t(friction)), nullptr);
    // Reading a deleted joint is reported, unlike deleting it twice, which stays silent.
    Get(distance, 0);
    EXPECT_NE(recorder.Output().find("A joint does not exist"), std::string::npos);
}

// A revolute joint's limits stay ordered: reversed limits are swapped when
// the joint is made and when a write of one passes the other; a write that
// is not a number changes neither.
TEST_F(JointRun, RevoluteLimitsAreSwappedWhenReversed) {
    Things();
    io_test::Recorder recorder;
    // A stored NaN would show, since EXPECT_NEAR fails when either value is NaN.
    const double kNaN = std::nan("");
    const struct {
        double lower, upper; // made with
        int field;           // then written, unless 0
        double value;
        double read_lower, read_upper;
    } rows[] = {
        {-45, 45, 0, 0, -45, 45},     {45, -45, 0, 0, -45, 45},     {-45, 45, 19, -10, -10, 45},
        {-45, 45, 20, 20, -45, 20},   {-45, 45, 19, 90, 45, 90},    {-45, 45, 20, -60, -60, -45},
        {-45, 45, 19, 45, 45, 45},    {45, -45, 20, -90, -90, -45}, {-45, 45, 19, kNaN, -45, 45},
        {-45, 45, 20, kNaN, -45, 45},
    };
    // For example, limits (-45, 45) with the lower one set to 90 become (45, 90): the old upper
    // limit turns into the lower one. Made as (45, -45), they are first swapped to (-45, 45), and
    // setting the upper one to -90 then gives (-90, -45).
    for (const auto& r : rows) {
        const double joint =
            Call("physics_joint_revolute_create",
                 {N(ids[2]), N(ids[3]), N(350), N(100), N(r.lower), N(r.upper), N(1), N(0), N(0), N(0), N(0)})
                .Num();
        ASSERT_GE(joint, 1);
        // Field 0 is an anchor coordinate, which cannot be written, so 0 is free to mean that the
        // row only tests creation.
        if (r.field != 0) Put(joint, r.field, r.value);
        const std::string row = "made (" + std::to_string(r.lower) + ", " + std::to_string(r.upper) +
                                "), field " + std::to_string(r.field) + " := " + std::to_string(r.value);
        EXPECT_NEAR(Get(joint, 19), r.read_lower, 1e-4) << row;
        EXPECT_NEAR(Get(joint, 20), r.read_upper, 1e-4) << row;
        // Deleting the joint here keeps the rows independent, and leaves no joint in the world
        // when the frame after the loop runs.
        Call("physics_joint_delete", {N(joint)});
    }
    Frames(1);
    EXPECT_EQ(recorder.Output(), "");
}

TEST_F(JointRun, MisuseIsReportedAndMakesNoJoint) {
    Things();
    io_test::Recorder recorder;
    const auto distance_to = [](double first, double second) {
        return Call("physics_joint_distance_create", {N(first), N(second), N(0), N(0), N(10), N(10), N(0)})
            .Num();
    };
    EXPECT_EQ(distance_to(empty, ids[0]), -1);
    EXPECT_NE(recorder.Output().find("Unable to find instance: " + std::to_string(empty)), std::string::npos);
    // The bad id now stands second, so both body arguments are covered.
    EXPECT_EQ(distance_to(ids[0], 199999), -1);
    EXPECT_NE(recorder.Output().find("Unable to find instance: 199999"), std::string::npos);
    // Box2D asserts that a joint's two bodies differ, so the builtin has to refuse this before the
    // library sees it.
    EXPECT_EQ(distance_to(ids[1], ids[1]), -1) << "a body cannot be joined to itself";
    EXPECT_EQ(Call("physics_joint_pulley_create",
                   {N(ids[0]), N(ids[1]), N(0), N(0), N(0), N(0), N(0), N(0), N(0), N(0), N(0), N(0)})
                  .Num(),
              -1)
        << "a pulley needs a positive ratio";
    // A gear of a joint that is neither revolute nor prismatic: -1, no report.
    const double plain = distance_to(ids[0], ids[1]);
    const double hinge = Call("physics_joint_revolute_create", {N(ids[2]), N(ids[3]), N(350), N(100), N(0),
                                                                N(0), N(0), N(0), N(0), N(0), N(0)})
                             .Num();
    // Earlier failures have already written to the recorder, so silence is checked against this
    // snapshot and not against an empty string.
    const std::string before = recorder.Output();
    EXPECT_EQ(Call("physics_joint_gear_create", {N(ids[2]), N(ids[3]), N(plain), N(hinge), N(1)}).Num(), -1);
    EXPECT_EQ(recorder.Output(), before);
    EXPECT_EQ(Call("physics_joint_gear_create", {N(ids[2]), N(ids[3]), N(hinge), N(9999), N(1)}).Num(), -1);
    EXPECT_NE(recorder.Output().find("A joint does not exist"), std::string::npos);
    // Six creations were refused above; only the plain and hinge joints reached the world.
    EXPECT_EQ(world_joints(), 2);

    // An instance without a body names the builtin.
    const int32_t bare = ids[3];
    Call("physics_remove_fixture", {N(bare), N(0)});
    PhysicsWorld_DestroyObject(Inst(bare));
    // The instance itself still exists, so the lookup by id succeeds and the failure comes from
    // its missing body, with a different message from the one for an unknown instance.
    EXPECT_EQ(
        Call("physics_joint_weld_create", {N(ids[0]), N(bare), N(0), N(0), N(0), N(0), N(0), N(0)}).Num(),
        -1);
    EXPECT_NE(
        recorder.Output().find(
            "physics_joint_weld_create: An instance does not have an associated physics representation"),
        std::string::npos);
}

} // namespace
