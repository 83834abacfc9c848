// Vertex formats built with the vertex_format_ builtins: element offsets,
// sizes, masks and ids, custom elements, the element limit and the misuse
// messages.
#include "engine/gfx/device/vertex_format.h"
#include "engine/gfx/vertex/vertex_buffers.h"
#include "tests/gfx/support/gfx_test.h"
#include "tests/gfx/support/script_values.h"

namespace {

using namespace gfx_test;

// Builds vertex formats through the script builtins and checks the layout that is stored under the
// returned id. Begin opens a single shared builder, each adder appends an element to it, and end
// closes it and hands out the next id. Since both the open format and the id counter outlive a
// call, the fixture resets them before and after each test; otherwise the exact ids expected here
// would depend on what ran earlier. Buffers are involved where deletion of a format in use is
// tested.
class VertexFormatTest : public GfxTest {
  protected:
    void SetUp() override {
        GfxTest::SetUp();
        VertexFormat_ResetBuilder();
        VertexFormat_ResetIds();
        InitVertexFormatFunctions();
        InitVertexBufferFunctions();
    }
    void TearDown() override {
        VertexBuffer_FreeAll();
        VertexFormat_ResetBuilder();
        VertexFormat_ResetIds();
        GfxTest::TearDown();
    }
    // Takes the full builtin name and passes no arguments; whatever the call returns is dropped.
    static void Add(const char* what) { Invoke(what); }
    static int32_t End() { return int32_t(CallNumber("vertex_format_end", {})); }
};

TEST_F(VertexFormatTest, ElementsGetOffsetsMasksAndTheFirstIdOfTheRun) {
    Add("vertex_format_begin");
    Add("vertex_format_add_position");
    Add("vertex_format_add_colour");
    Add("vertex_format_add_texcoord");
    const int32_t id = End();
    // The exact number relies on the id reset in SetUp. The second format below gets the next one,
    // as equal layouts are not merged.
    EXPECT_EQ(id, 0x1000000);
    const VertexFormat* f = VertexFormat_Find(id);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->elements.size(), 3u);
    EXPECT_EQ(f->elements[0].offset, 0);
    EXPECT_EQ(f->elements[1].offset, 8);
    EXPECT_EQ(f->elements[2].offset, 12);
    // Position takes 8 bytes, colour 4 and the texture coordinate 8, which gives offsets 0, 8 and
    // 12 and a total of 20.
    EXPECT_EQ(f->byte_size, 20);
    // 0x16 has bits 1, 2 and 4 set, one for each usage present, while element_mask has one bit for
    // each element by position: three elements give 7.
    EXPECT_EQ(f->usage_mask, 0x16u);
    EXPECT_EQ(f->element_mask, 7u);

    // The same elements again make another format.
    Add("vertex_format_begin");
    Add("vertex_format_add_position");
    Add("vertex_format_add_colour");
    Add("vertex_format_add_texcoord");
    EXPECT_EQ(End(), 0x1000001);
}

TEST_F(VertexFormatTest, CustomElementsAndSemanticIndices) {
    Add("vertex_format_begin");
    // Usages 5 and 6 are both stored as 4, the texture coordinate usage; the others stay as given.
    // The sizes follow the type, so the offsets run 0, 4, 20, 24, 28, 40 and the vertex is 48
    // bytes.
    const struct {
        int32_t type, usage, stored_usage, size;
    } cases[] = {{1, 5, 4, 4}, {4, 6, 4, 16}, {5, 2, 2, 4}, {6, 14, 14, 4}, {3, 1, 1, 12}, {2, 4, 4, 8}};
    for (const auto& c : cases)
        Invoke("vertex_format_add_custom", {Real(c.type), Real(c.usage)});
    const VertexFormat* f = VertexFormat_Find(End());
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->elements.size(), std::size(cases));
    int32_t offset = 0;
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(f->elements[i].usage, cases[i].stored_usage) << i;
        EXPECT_EQ(f->elements[i].offset, offset) << i;
        offset += cases[i].size;
    }
    EXPECT_EQ(f->byte_size, offset);
    // Three texture coordinates: numbered 0, 1, 2 in order.
    EXPECT_EQ(f->elements[0].semantic_index, 0);
    EXPECT_EQ(f->elements[1].semantic_index, 1);
    EXPECT_EQ(f->elements[5].semantic_index, 2);
}

TEST_F(VertexFormatTest, MisuseIsReportedAndChangesNothing) {
    Reports reports;
    // With no format open, end returns -12345 instead of an id.
    EXPECT_EQ(CallNumber("vertex_format_end", {}), -12345);
    EXPECT_TRUE(reports.Saw("vertex_format_end(): Can't end format, you haven't started one yet."));
    Add("vertex_format_add_normal");
    EXPECT_TRUE(reports.Saw("vertex_format_add_normal(): haven't started a new format."));
    // Unlike the normal adder, the custom adder says nothing when no format is open.
    Invoke("vertex_format_add_custom", {Real(1), Real(1)});
    EXPECT_EQ(reports.Take(), "");

    EXPECT_EQ(CallNumber("vertex_format_begin", {}), -1);
    Add("vertex_format_add_position_3d");
    // A second begin is refused and does not restart the builder, so the position added just
    // before survives.
    CallBuiltin("vertex_format_begin", {});
    EXPECT_TRUE(reports.Saw("Can't start a new format, still creating another one."));
    CallBuiltin("vertex_format_begin", {Real(1)});
    EXPECT_TRUE(reports.Saw("vertex_format_begin(): Illegal argument count"));
    // These values sit just outside the accepted ranges: types run from 1 to 6 and usages from 1
    // to 14.
    for (const auto& [type, usage, message] : {std::tuple{0, 1, "illegal types"},
                                               {7, 1, "illegal types"},
                                               {1, 0, "illegal usage"},
                                               {1, 15, "illegal usage"}}) {
        Invoke("vertex_format_add_custom", {Real(type), Real(usage)});
        EXPECT_TRUE(reports.Saw(message)) << type << " " << usage;
    }
    // The open format kept its one element through all of it.
    const VertexFormat* f = VertexFormat_Find(End());
    ASSERT_NE(f, nullptr);
    // 12 bytes is the single 3D position; an element from one of the refused calls would have made
    // it larger.
    EXPECT_EQ(f->byte_size, 12);
}

TEST_F(VertexFormatTest, TheThirtyThirdElementIsTooMany) {
    for (const char* adder : {"vertex_format_add_colour", "custom"}) {
        Reports reports;
        Add("vertex_format_begin");
        // Fills the format to its limit of 32 without a message, so that the next adder is the one
        // refused. Ending the format afterwards lets the second round open a fresh one.
        for (int i = 0; i < 32; ++i)
            Add("vertex_format_add_normal");
        EXPECT_EQ(reports.Take(), "");
        if (std::string(adder) == "custom") {
            Invoke("vertex_format_add_custom", {Real(1), Real(4)});
            EXPECT_TRUE(reports.Saw("vertex_format_add_custom(): Too many elements"));
        } else {
            Add(adder);
            EXPECT_TRUE(reports.Saw("vertex_format_add_colour(): Too many elements"));
        }
        const VertexFormat* f = VertexFormat_Find(End());
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->elements.size(), 32u);
        // With 32 elements, all bits of the 32-bit mask are used, and a further element would have
        // no bit left.
        EXPECT_EQ(f->element_mask, 0xFFFFFFFFu);
    }
}

TEST_F(VertexFormatTest, DeletingAFormatForgetsItUnlessABufferIsWritingWithIt) {
    Add("vertex_format_begin");
    Add("vertex_format_add_position");
    const int32_t id = End();
    const double buffer = CallNumber("vertex_create_buffer", {});
    CallBuiltin("vertex_begin", {Real(buffer), Real(id)});
    // The buffer is between vertex_begin and vertex_end, so the delete leaves the format in place.
    // After vertex_end the same call succeeds, even though the buffer itself still exists.
    CallBuiltin("vertex_format_delete", {Real(id)});
    EXPECT_NE(VertexFormat_Find(id), nullptr);
    CallBuiltin("vertex_end", {Real(buffer)});
    CallBuiltin("vertex_format_delete", {Real(id)});
    EXPECT_EQ(VertexFormat_Find(id), nullptr);
    // Deletes an id that is already gone, which must not disturb the id given out next.
    CallBuiltin("vertex_format_delete", {Real(id)});
    // A deleted id is never given again.
    Add("vertex_format_begin");
    // A format ended without elements still gets an id, and it is the next number, not the freed
    // one.
    EXPECT_EQ(End(), id + 1);
}

} // namespace
