// The instance record of the game save: its layout and sizes, a byte-exact
// round trip, what loading re-derives instead of restoring, and damaged or
// truncated records, which must be refused with the instance left unchanged.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engine/core/object/instance.h"
#include "engine/core/object/variables.h"
#include "engine/core/system/console.h"
#include "engine/core/value/record_stream.h"
#include "engine/core/value/rvalue.h"
#include "engine/core/value/value_array.h"
#include "engine/core/value/value_text.h"
#include "tests/core/support/fake_sprites.h"
#include "tests/core/support/object_fake_world.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the bytes out because the stream and its memory end with this function. The instance is
// not const: saving recomputes a stale bounding box and clears its dirty flag.
Bytes Save(CInstance& i) {
    CStream stream;
    CStreamRecordWriter out(&stream);
    i.Serialise(&out);
    return Bytes(stream.GetMemory(), stream.GetMemory() + stream.GetPosition());
}

// Reads from a block of exactly the record's size, so that any read past
// the end is an over-read the address sanitizer sees.
bool Load(CInstance& i, const Bytes& bytes, bool link = false, uint64_t* consumed = nullptr) {
    // An empty record still gets one byte, so the stream has a valid address while its size is 0.
    auto block = std::make_unique<uint8_t[]>(bytes.empty() ? 1 : bytes.size());
    if (!bytes.empty()) std::memcpy(block.get(), bytes.data(), bytes.size());
    CStream stream;
    // The unique_ptr owns the block; it is declared before the stream, so it is released after it.
    stream.SetExternal(true);
    stream.SetMemory(block.get(), bytes.size());
    CStreamRecordReader in(&stream);
    const bool ok = i.Deserialise(&in, link);
    // Stored for a refused record as well, so a caller must look at the result first.
    if (consumed != nullptr) *consumed = stream.GetPosition64();
    return ok;
}

// Copies instead of casting, since offsets behind a string are not aligned. There is no bounds
// check: four bytes must exist at the offset.
uint32_t WordAt(const Bytes& b, size_t offset) {
    uint32_t w = 0;
    std::memcpy(&w, b.data() + offset, 4);
    return w;
}
void PutWord(Bytes& b, size_t offset, uint32_t w) {
    std::memcpy(b.data() + offset, &w, 4);
}
// Lets floats be compared by their bits, which tells -0 from 0 and lets a NaN match itself.
uint32_t Bits(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}
// The inverse of Bits, used to build a NaN with chosen payload bits.
float FromBits(uint32_t w) {
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

// 43 words of four bytes come first, 43 * 4 = 172. The word here is 1 when a path record follows
// and 0 otherwise.
constexpr size_t kPathFlagOffset = 172; // field 44
// The size without path and variables: 172 bytes, the path flag and the layer. The layer comes
// after the optional path record, so it sits at 176 without one and at 228 with one.
constexpr size_t kRecordBytes = 180;
// Thirteen fields of four bytes each.
constexpr size_t kPathBytes = 52;

// g_VariableInstanceCount decides whether a record has a variable part, so the fixture sets it to
// 0 for each test and restores it afterwards.
class InstanceSaveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_count = g_VariableInstanceCount;
        g_VariableInstanceCount = 0;
    }
    void TearDown() override { g_VariableInstanceCount = saved_count; }

    // A plain instance with no path record; tests that need one create it through a path setter.
    std::unique_ptr<CInstance> Make(float x = 0, float y = 0) {
        return std::make_unique<CInstance>(x, y, 100001, -1, false);
    }

    // Every field distinct and awkward: a NaN with a payload, a negative
    // zero, a blend above 2^31, negative alarms, a full path record.
    std::unique_ptr<CInstance> MakeOddInstance() {
        auto i = Make(12.25f, -7.5f);
        i->id = 123456;
        // The dirty flag is set on purpose, so saving has a box to recompute before it writes.
        i->instance_flags = kInstanceCreated | kInstanceDestroyRun | kInstanceFromRoom | kInstancePersistent |
                            kInstanceTimelineRunning | kInstanceTimelineLoops | kInstanceWasOutside |
                            kInstanceVisible | kInstanceSolid | kInstanceBBoxDirty;
        i->sprite_index = 77;
        i->image_index = 2.5f;
        i->image_speed = -0.25f;
        i->image_xscale = 3;
        i->image_yscale = -2;
        i->image_angle = 33.3f;
        i->image_alpha = FromBits(0x7FC01234);
        i->image_blend = 0xFEDCBA98;
        i->mask_index = -1;
        i->depth = -100;
        i->xstart = 1, i->ystart = 2, i->xprevious = 3, i->yprevious = 4;
        i->direction = 200, i->speed = 1.5f, i->friction = 0.1f, i->gravity_direction = 180,
        i->gravity = 0.2f;
        i->hspeed = -0.0f, i->vspeed = 1e-30f;
        // The values run from -40 to 11 * 7 - 40 = 37, all different, so a skipped or swapped
        // alarm shows.
        for (int32_t a = 0; a < kInstanceAlarmCount; ++a)
            i->alarm[a] = a * 7 - 40;
        // Creates the record when there is none. The list below fills its fields by declaration
        // order, so a change to the struct's order changes what these numbers mean.
        CInstancePathTimeline* p = i->PathTimeline();
        *p = {4, 0.25f, 0.125f, -3, 2, 90, 3, 10, 20, 6, 1.5f, 2.5f, 0.5f};
        i->layer = 9;
        return i;
    }

    int32_t saved_count = 0;
};

TEST_F(InstanceSaveTest, RecordSizes) {
    struct Case {
        bool path;
        int32_t variables;
        size_t bytes;
    };
    // Without variables even the count word is left out. With three it is 180 + 4 + 12 = 196
    // bytes, and a path adds 52.
    const Case cases[] = {
        {false, 0, kRecordBytes},
        {true, 0, kRecordBytes + kPathBytes},
        {false, 3, kRecordBytes + 4 + 3 * 4}, // each unset variable is its kind word alone
        {true, 3, kRecordBytes + kPathBytes + 4 + 3 * 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "path " << c.path << " variables " << c.variables);
        g_VariableInstanceCount = c.variables;
        auto i = Make();
        // Setting any path value is enough to create the path record and with it the 52 bytes.
        if (c.path) i->SetPathSpeed(1);
        const Bytes b = Save(*i);
        EXPECT_EQ(b.size(), c.bytes);
        EXPECT_EQ(WordAt(b, kPathFlagOffset), c.path ? 1u : 0u);
        if (c.variables > 0) {
            // The count sits 16 bytes before the end, ahead of three kind words; that is offset
            // 180 when there is no path.
            EXPECT_EQ(int32_t(WordAt(b, c.bytes - 4 - 3 * 4)), c.variables);
        }
    }
}

TEST_F(InstanceSaveTest, FieldsSitAtTheirOffsets) {
    auto i = MakeOddInstance();
    // Save has to run before the table is built: it updates the box and the flags in the instance,
    // and the table reads both from there.
    const Bytes b = Save(*i);
    // Stops the test here on a short record, because WordAt would read past its end.
    ASSERT_EQ(b.size(), kRecordBytes + kPathBytes);
    const CInstancePathTimeline* p = i->path_timeline;
    const std::pair<size_t, uint32_t> fields[] = {
        {0, uint32_t(i->id)},
        {4, i->instance_flags},
        {8, uint32_t(i->object_index)},
        {12, uint32_t(i->sprite_index)},
        {16, Bits(i->image_index)},
        {36, 0x7FC01234u}, // image_alpha, payload kept
        {40, 0xFEDCBA98u}, // image_blend
        {44, uint32_t(i->mask_index)},
        {48, Bits(i->depth)},
        {52, Bits(12.25f)},
        {56, Bits(-7.5f)},
        {76, Bits(i->direction)},
        {96, 0x80000000u}, // hspeed -0
        {104, uint32_t(i->bbox_left)},
        {108, uint32_t(i->bbox_right)}, // right before top
        {112, uint32_t(i->bbox_top)},
        {116, uint32_t(i->bbox_bottom)},
        {120, 1u}, // persistent
        {124, uint32_t(-40)},
        {168, uint32_t(11 * 7 - 40)},
        {172, 1u},
        {176, uint32_t(p->path_index)},
        {180, Bits(p->path_position)},
        {200, uint32_t(p->path_endaction)},
        {212, uint32_t(p->timeline_index)},
        {224, Bits(p->timeline_speed)},
        {228, uint32_t(i->layer)},
    };
    // The words are compared as bits, so the NaN and the negative zero are checked exactly.
    for (const auto& [offset, word] : fields)
        EXPECT_EQ(WordAt(b, offset), word) << "offset " << offset;
    EXPECT_EQ(i->bbox_left, 12) << "the box was computed before writing (no sprite: the position)";
}

TEST_F(InstanceSaveTest, RoundTripIsByteExact) {
    // One slot for each kind of value: real, string, 64-bit integer, array and unset.
    g_VariableInstanceCount = 5;
    auto a = MakeOddInstance();
    RValue v;
    RValue_SetReal(&v, 3.5);
    *a->GetSlotPtr(0) = v;
    RValue_SetString(&v, "h\xC3\xA9llo");
    *a->GetSlotPtr(1) = v;
    // The slot keeps its own hold on the string, so v can be released before it is reused.
    RValue_Free(&v);
    // Outside the 32-bit range, so a value cut to one word would be noticed.
    RValue_SetInt64(&v, -5000000000LL);
    *a->GetSlotPtr(2) = v;
    RValue element;
    RValue_SetString(&element, "in an array");
    // The index packs row and column as row * 32000 + column: this is row 1, column 2, which
    // leaves row 0 without elements.
    Array_SetValue(a->GetSlotPtr(3), &element, 1 * 32000 + 2);
    RValue_Free(&element);
    // slot 4 is left absent: written as unset

    const Bytes first = Save(*a);
    auto b = Make();
    uint64_t consumed = 0;
    ASSERT_TRUE(Load(*b, first, false, &consumed));
    // The reader must stop exactly at the end, since another record may follow in the same stream.
    EXPECT_EQ(consumed, first.size());
    // Saving the loaded instance compares every stored field by its bytes, including the NaN that
    // would fail an ordinary comparison.
    const Bytes second = Save(*b);
    ASSERT_EQ(second.size(), first.size());
    for (size_t k = 0; k < first.size(); ++k)
        ASSERT_EQ(second[k], first[k]) << "byte " << k;
    // The values are checked directly too, because two saves could agree while both carry the same
    // wrong value.
    EXPECT_EQ(RValue_TextForm(b->GetSlotPtr(1)), "h\xC3\xA9llo");
    EXPECT_EQ(b->GetSlotPtr(2)->v64, -5000000000LL);
    EXPECT_EQ(b->GetSlotPtr(4)->Kind(), VALUE_UNSET);
}

TEST_F(InstanceSaveTest, LoadTakesSolidAndVisibleFromTheObjectAndKeepsItsOwnBookkeeping) {
    fake::World world;
    fake::Object* wall = world.AddObject(3, "wall");
    // The object differs from the records in flags and sprite, so each check shows which side a
    // value came from.
    wall->flags = kObjectSolid | kObjectVisible;
    wall->sprite = 12;
    fake::Object* ghost = world.AddObject(4, "ghost");

    struct Case {
        int32_t object;
        // The flags written to the record, those the loading instance has beforehand, and the
        // result within the mask.
        uint32_t saved_flags, own_flags, expected;
    };
    // Limits the comparison to the flags under test; the dirty flag is set by loading and is
    // checked on its own below.
    const uint32_t mask = kInstanceSolid | kInstanceVisible | kInstancePersistent | kInstanceOnLayer |
                          kInstanceInSpatialIndex | kInstanceDeactivated | kInstanceMarked;
    const Case cases[] = {
        // The object says solid and visible; the saved word says neither but persistent.
        {3, kInstancePersistent, 0, kInstanceSolid | kInstanceVisible | kInstancePersistent},
        // The saved word says solid, visible, on a layer and in the index; the object says nothing,
        // and the loading instance is on a layer of its own.
        {4, kInstanceSolid | kInstanceVisible | kInstanceOnLayer | kInstanceInSpatialIndex, kInstanceOnLayer,
         kInstanceOnLayer},
        {4, kInstanceDeactivated | kInstanceMarked, 0, kInstanceDeactivated | kInstanceMarked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "object " << c.object << " saved " << std::hex << c.saved_flags);
        auto source = Make();
        source->object_index = c.object;
        source->instance_flags = c.saved_flags;
        const Bytes record = Save(*source);
        auto target = Make();
        target->instance_flags = c.own_flags;
        // Passing true asks the load to enter the instance in its object's list as well.
        ASSERT_TRUE(Load(*target, record, true));
        EXPECT_EQ(target->instance_flags & mask, c.expected);
        EXPECT_EQ(target->object_index, c.object);
        EXPECT_NE(target->instance_flags & kInstanceBBoxDirty, 0u) << "the loaded box is recomputed on use";
        const fake::Object* object = c.object == 3 ? wall : ghost;
        const bool linked = object->own.FindNode(target.get()) != nullptr;
        EXPECT_EQ(linked, (c.expected & kInstanceDeactivated) == 0) << "deactivated instances are not linked";
        // The record holds -1 while the wall object has sprite 12, so taking the object's sprite
        // would show here.
        EXPECT_EQ(target->sprite_index, -1) << "the saved sprite wins over the object's";
    }
}

TEST_F(InstanceSaveTest, PathStateIsClampedAndAnAbsentOneLeavesTheOwnRecord) {
    auto source = Make();
    source->SetPathSpeed(2);
    Bytes record = Save(*source);
    // The flag word and path_index come first, so path_position is at 172 + 8 = 180 and the
    // previous one at 184.
    PutWord(record, kPathFlagOffset + 8, Bits(1.5f));   // path_position
    PutWord(record, kPathFlagOffset + 12, Bits(-2.0f)); // path_positionprevious
    auto target = Make();
    ASSERT_TRUE(Load(*target, record));
    ASSERT_NE(target->path_timeline, nullptr);
    // Positions are limited to the range 0 to 1: 1.5 becomes 1 and -2 becomes 0. The speed is not
    // a position and comes back as saved.
    EXPECT_EQ(target->path_timeline->path_position, 1.0f);
    EXPECT_EQ(target->path_timeline->path_positionprevious, 0.0f);
    EXPECT_EQ(target->path_timeline->path_speed, 2.0f);

    auto without = Make();
    const Bytes no_path = Save(*without);
    // Marks the target's own record, so that a load which reset or removed it would be seen.
    target->SetPathIndex(5);
    ASSERT_TRUE(Load(*target, no_path));
    ASSERT_NE(target->path_timeline, nullptr);
    EXPECT_EQ(target->path_timeline->path_index, 5);
}

TEST_F(InstanceSaveTest, SavingAStaleBoxWritesTheRecomputedOne) {
    fake::Sprites sprites;
    sprites.AddSquare(1, 16, kSpriteCollisionRectangle);
    auto i = Make(10, 20);
    i->sprite_index = 1;
    // Computes the box at (10, 20), so the move on the next line leaves it out of date.
    i->ComputeBoundingBox(false);
    i->SetPosition(100, 200);
    const Bytes b = Save(*i);
    EXPECT_EQ(WordAt(b, 104), 100u);
    // The right edge is inclusive: 100 + 16 - 1 = 115.
    EXPECT_EQ(WordAt(b, 108), 115u);
    EXPECT_EQ(WordAt(b, 112), 200u);
    EXPECT_EQ(WordAt(b, 116), 215u);
    // The flags word is near the start of the record and the box far behind it, so the recompute
    // must happen before the first of them is written.
    EXPECT_EQ(WordAt(b, 4) & kInstanceBBoxDirty, 0u);
}

TEST_F(InstanceSaveTest, AVariableCountMismatchWarnsAndReadsTheStoredCount) {
    TErrStreamConsole capture;
    // The console is a global pointer, so the old one is kept and put back after the check.
    tagIConsole* saved_console = g_DebugConsole;
    g_DebugConsole = &capture;
    g_VariableInstanceCount = 2;
    auto source = Make();
    RValue v;
    for (int32_t slot = 0; slot < 2; ++slot) {
        RValue_SetReal(&v, 10 + slot);
        *source->GetSlotPtr(slot) = v;
    }
    const Bytes two = Save(*source);

    // The game now has one more variable than the record, which holds a count of 2.
    g_VariableInstanceCount = 3;
    auto target = Make();
    // Slot 2 is the one the record does not contain; 99 shows whether loading touches it.
    RValue_SetReal(&v, 99);
    *target->GetSlotPtr(2) = v;
    ASSERT_TRUE(Load(*target, two));
    EXPECT_STREQ(capture.Text(), "WARNING! game_load variable mismatch - unpredictable results!");
    EXPECT_EQ(target->GetSlotPtr(0)->real, 10.0);
    EXPECT_EQ(target->GetSlotPtr(1)->real, 11.0);
    EXPECT_EQ(target->GetSlotPtr(2)->real, 99.0) << "a variable the record lacks keeps its value";
    g_DebugConsole = saved_console;
}

TEST_F(InstanceSaveTest, AGameWithoutInstanceVariablesReadsNoCount) {
    // With no variables the writer leaves out the count, so the reader must decide by the same
    // global and not look for one.
    g_VariableInstanceCount = 0;
    auto source = Make();
    Bytes record = Save(*source);
    ASSERT_EQ(record.size(), kRecordBytes);
    record.push_back(0xEE); // whatever follows belongs to the next record
    auto target = Make();
    uint64_t consumed = 0;
    ASSERT_TRUE(Load(*target, record, false, &consumed));
    // 180 of the 181 bytes are used; a reader expecting a count would have run into the extra
    // byte.
    EXPECT_EQ(consumed, kRecordBytes);
}

// ---- Damaged records -------------------------------------------------------------------

class DamagedRecordTest : public InstanceSaveTest {
  protected:
    void SetUp() override {
        // Must come first: it saves the global count and sets it to 0, which would undo the 3 set
        // below.
        InstanceSaveTest::SetUp();
        g_VariableInstanceCount = 3;
        auto source = MakeOddInstance();
        RValue v;
        RValue_SetString(&v, "text");
        *source->GetSlotPtr(0) = v;
        RValue_Free(&v);
        RValue element;
        RValue_SetReal(&element, 1);
        // Row 2, column 1, so the array is written with three rows. Slot 2 is left unset.
        Array_SetValue(source->GetSlotPtr(1), &element, 2 * 32000 + 1);
        record = Save(*source);
    }

    // A fresh target, its own record before the attempt, and whether the
    // attempt failed with that record unchanged.
    ::testing::AssertionResult RefusedAndUnchanged(const Bytes& damaged) {
        // Its position and its one variable differ from the record, so even a partly applied load
        // changes the bytes.
        auto target = Make(5, 6);
        RValue v;
        RValue_SetReal(&v, 42);
        *target->GetSlotPtr(2) = v;
        // This first save also brings the bounding box up to date, so a difference in the second
        // can only come from the load.
        const Bytes before = Save(*target);
        if (Load(*target, damaged)) return ::testing::AssertionFailure() << "accepted";
        if (Save(*target) != before) return ::testing::AssertionFailure() << "changed the instance";
        return ::testing::AssertionSuccess();
    }

    // Offset of the count word, 180 + 52 = 232. It holds only because the odd instance has a path
    // record.
    size_t VariablesOffset() const { return kRecordBytes + kPathBytes; }

    // An intact record; the tests damage copies of it.
    Bytes record;
};

TEST_F(DamagedRecordTest, EveryTruncationIsRefused) {
    // Stops one short of the full size, because the whole record is valid. The first round tries
    // an empty one.
    for (size_t cut = 0; cut < record.size(); ++cut)
        EXPECT_TRUE(RefusedAndUnchanged(Bytes(record.begin(), record.begin() + long(cut)))) << "cut " << cut;
}

TEST_F(DamagedRecordTest, CountsBeyondTheDataAreRefused) {
    const size_t vars = VariablesOffset();
    // Variable 0 is a string: kind word, "text" and its zero. Variable 1 is
    // an array: kind word, then its row count.
    const size_t row_count = vars + 4 + 4 + 5 + 4;
    // The row count is at 232 + 17 = 249 and reads 3. If the layout changed, the test would stop
    // here instead of damaging some other field.
    ASSERT_EQ(WordAt(record, row_count), 3u);
    struct Case {
        const char* what;
        size_t offset;
        uint32_t word;
    };
    // A differing count alone only warns, so a count of 4 has to fail for lack of data: three
    // variables are stored and the fourth has no kind word.
    const Case cases[] = {
        {"negative variable count", vars, uint32_t(-1)},
        {"huge variable count", vars, 0x7FFFFFFF},
        {"count one past the data", vars, 4},
        {"huge array row count", row_count, 0x10000000},
        {"negative array row count", row_count, uint32_t(-5)},
        {"huge row length", row_count + 4, 0x7FFFFFFF},
    };
    for (const Case& c : cases) {
        // Each case starts from the intact record, so only one word is wrong at a time.
        Bytes damaged = record;
        PutWord(damaged, c.offset, c.word);
        EXPECT_TRUE(RefusedAndUnchanged(damaged)) << c.what;
    }
    Bytes unterminated = record;
    // Keeps the count, the kind word and the four letters, so the data ends exactly where the zero
    // should be.
    unterminated.resize(vars + 4 + 4 + 4); // the string loses its zero and everything after
    EXPECT_TRUE(RefusedAndUnchanged(unterminated)) << "string without its zero";
}

TEST_F(DamagedRecordTest, RandomDamageNeverCrashesAndAFailureChangesNothing) {
    DummyConsole quiet; // a damaged count may load and warn
    tagIConsole* saved_console = g_DebugConsole;
    g_DebugConsole = &quiet;
    // A fixed seed gives the same damage on each run, so a reported round can be repeated.
    std::mt19937 random(1234);
    int refused = 0;
    for (int round = 0; round < 3000; ++round) {
        Bytes damaged = record;
        // One to four bytes are changed. The value mixed in below is 1 to 255, so a single change
        // cannot leave its byte as it was.
        const int flips = 1 + int(random() % 4);
        for (int f = 0; f < flips; ++f)
            damaged[random() % damaged.size()] ^= uint8_t(1 + random() % 255);
        // About a third of the records are also cut, to any length from 0 up to one byte less than
        // the full size.
        if (random() % 3 == 0) damaged.resize(random() % damaged.size());
        auto target = Make(5, 6);
        const Bytes before = Save(*target);
        uint64_t consumed = 0;
        // Damage inside a plain number still leaves a well-formed record, so loading may succeed;
        // it then only has to stay within the data.
        if (Load(*target, damaged, false, &consumed)) {
            EXPECT_LE(consumed, damaged.size());
        } else {
            ++refused;
            ASSERT_EQ(Save(*target), before) << "round " << round;
        }
    }
    g_DebugConsole = saved_console;
    // Without at least one refusal the unchanged check would not have run at all.
    EXPECT_GT(refused, 0);
}

} // namespace
