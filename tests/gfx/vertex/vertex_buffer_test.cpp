// Vertex buffers through their builtins: where each writer puts its value,
// the checked writers' messages, release mode's call order, sizes, freezing,
// and submits: large lists cut at whole primitives, large strips and fans
// cut without losing a primitive, frozen and unfrozen buffers drawing the
// same picture.
#include <cmath>
#include <cstring>

#include "engine/gfx/device/vertex_format.h"
#include "engine/gfx/vertex/vertex_buffers.h"
#include "engine/runner/base/command_line.h"
#include "tests/audio/support/console_lines.h"
#include "tests/gfx/support/gfx_test.h"
#include "tests/gfx/support/script_values.h"
#include "tests/support/golden_image.h"

namespace {

using namespace gfx_test;

// Drives vertex buffers through the script builtins and checks the bytes they hold, the messages
// they report and the pixels they draw. A buffer is begun with a format id, filled vertex by
// vertex, ended, and then submitted or frozen. The release-mode switch is shared by the whole
// process and selects between checked and unchecked behaviour, so tests that turn it off turn it
// back on before they expect messages. Batch counters also run on between submits, which is why
// tests compare differences.
class VertexBufferTest : public GfxTest {
  protected:
    void SetUp() override {
        GfxTest::SetUp();
        VertexFormat_ResetIds();
        InitVertexFormatFunctions();
        InitVertexBufferFunctions();
        // Maps one unit to one pixel of the kWidth x kHeight screen, so vertex positions in the
        // tests can be read as pixel coordinates.
        GR_SetView2D(0.0f, 0.0f, float(kWidth), float(kHeight), 0.0f);
    }
    void TearDown() override {
        // A test that stops at a failed assertion may leave the switch off, and the next test
        // would then run without the checks it expects.
        Runner_SetReleaseMode(true);
        VertexBuffer_FreeAll();
        VertexFormat_ResetIds();
        GfxTest::TearDown();
    }

    // A format from the named adders ("position", "colour", ...).
    static int32_t Format(std::initializer_list<const char*> adders) {
        // The adders are called without arguments, so this helper can't add custom elements, which
        // need a type and a usage; tests with those build the format by hand.
        Invoke("vertex_format_begin");
        for (const char* a : adders)
            Invoke((std::string("vertex_format_add_") + a).c_str());
        return int32_t(CallNumber("vertex_format_end", {}));
    }
    static int32_t Buffer() { return int32_t(CallNumber("vertex_create_buffer", {})); }
    static void Vertex(int32_t b, float x, float y, uint32_t colour) {
        // Position comes before colour to match the formats this is used with. Writing the second
        // of the two completes the vertex.
        Invoke("vertex_position", {Real(b), Real(x), Real(y)});
        Invoke("vertex_colour", {Real(b), Real(colour), Real(1)});
    }
    // Some coloured triangles in a (position, colour) buffer.
    int32_t Triangles() {
        const int32_t b = Buffer();
        // The buffer is returned ended but not frozen, ready for either a submit or a freeze.
        Invoke("vertex_begin", {Real(b), Real(Format({"position", "colour"}))});
        const float t[][2] = {{4, 4}, {40, 4}, {4, 30}, {60, 44}, {24, 44}, {60, 10}};
        for (int i = 0; i < 6; ++i)
            Vertex(b, t[i][0], t[i][1], i < 3 ? Rgb(255, 128, 0) : Rgb(0, 160, 255));
        Invoke("vertex_end", {Real(b)});
        return b;
    }
    static int64_t Reservations() { return GR_Batch_Statistics().reservations; }
};

// Copies the bytes out instead of casting, so the offset needs no alignment. There is no bounds
// check: offset plus sizeof(T) must fit in the data, and a frozen buffer has none left.
template <typename T> T At(const VertexBuffer* b, size_t offset) {
    T value;
    std::memcpy(&value, b->data.data() + offset, sizeof value);
    return value;
}

TEST_F(VertexBufferTest, CheckedWritersPutEachValueAtItsElement) {
    Invoke("vertex_format_begin");
    for (const char* a : {"position_3d", "colour", "texcoord", "normal"})
        Invoke((std::string("vertex_format_add_") + a).c_str());
    // The seven elements start at bytes 0, 12, 16, 24, 36, 40 and 56, and the vertex is 60 bytes
    // long; the offsets read below come from this layout.
    Invoke("vertex_format_add_custom", {Real(1), Real(4)});
    Invoke("vertex_format_add_custom", {Real(4), Real(8)});
    Invoke("vertex_format_add_custom", {Real(6), Real(6)});
    const int32_t format = int32_t(CallNumber("vertex_format_end", {}));
    const int32_t id = Buffer();
    Invoke("vertex_begin", {Real(id), Real(format)});
    // Capturing starts before the first write, since the warnings are printed while the elements
    // are being written.
    ConsoleLines output(g_OutputConsole);
    // In reverse order: every writer but the first finds elements before its own unwritten.
    Invoke("vertex_ubyte4", {Real(id), Real(1), Real(2), Real(259), Real(4)});
    Invoke("vertex_float4", {Real(id), Real(5), Real(6), Real(7), Real(8)});
    Invoke("vertex_float1", {Real(id), Real(9)});
    Invoke("vertex_normal", {Real(id), Real(0), Real(1), Real(0)});
    Invoke("vertex_texcoord", {Real(id), Real(0.5), Real(0.25)});
    Invoke("vertex_colour", {Real(id), Real(0x123456), Real(0.5)});
    Invoke("vertex_position_3d", {Real(id), Real(1), Real(2), Real(3)});
    const VertexBuffer* b = VertexBuffer_Get(id);
    // The seventh write completes the vertex, whatever the order, and moves the write position on
    // by one whole vertex.
    EXPECT_EQ(b->vertex_count, 1);
    EXPECT_EQ(b->write_position, 60u);
    EXPECT_EQ(At<float>(b, 8), 3.0f);
    // Alpha 0.5 becomes 0.5 * 255 = 127.5, cut down to 127 or 0x7F, and sits in the top byte above
    // the colour.
    EXPECT_EQ(At<uint32_t>(b, 12), 0x7F123456u);
    EXPECT_EQ(At<float>(b, 20), 0.25f);
    EXPECT_EQ(At<float>(b, 28), 1.0f);
    EXPECT_EQ(At<float>(b, 36), 9.0f);
    EXPECT_EQ(At<float>(b, 52), 8.0f);
    // The first argument goes into the lowest byte, and each value keeps its low eight bits: 259
    // is 0x103 and is stored as 3.
    EXPECT_EQ(At<uint32_t>(b, 56), 0x04030201u);
    // Only the usage-bound writers warn: texcoord (colour and position
    // before it unwritten) twice, normal three times, ...
    int texcoord = 0;
    for (const std::string& line : output.lines)
        texcoord +=
            line ==
            "warning - vertex_texcoord - vertex buffer is being filled out of order, should be filled "
            "in same order as format declaration\n";
    EXPECT_EQ(texcoord, 2);
    // Normal finds position, colour and texcoord unwritten (3), texcoord finds position and colour
    // (2), and colour finds position (1). The custom writers and the position add nothing.
    EXPECT_EQ(output.lines.size(), 3u + 2u + 1u);

    // 4278190335 is 0xFF0000FF, alpha included, and is larger than a signed 32-bit integer can
    // hold, so it has to arrive as unsigned. It belongs to the second vertex, which starts at byte
    // 60.
    Invoke("vertex_argb", {Real(id), Real(4278190335.0)});
    EXPECT_EQ(At<uint32_t>(b, 60 + 12), 0xFF0000FFu);
}

TEST_F(VertexBufferTest, CheckedWritersReportMisuse) {
    const int32_t format = Format({"position", "colour", "texcoord"});
    const int32_t id = Buffer();
    Reports reports;
    Invoke("vertex_position", {Real(id), Real(1), Real(2)});
    EXPECT_TRUE(reports.Saw("VERTEX BUILDER: Must use vertex_begin() before writing to buffer"));
    Invoke("vertex_begin", {Real(id), Real(format)});
    // The cases run in order on one open buffer and depend on each other: the accepted position
    // write makes the next one a duplicate and leaves the vertex half written, which is what
    // vertex_end then refuses; the builder therefore is still open when vertex_freeze is tried.
    // The extra Buffer() is created while the table is built and is never begun or ended.
    const struct {
        const char* builtin;
        std::vector<double> args;
        const char* message;
    } cases[] = {
        {"vertex_position", {double(id), 1}, "VERTEX BUILDER: Illegal argument count"},
        {"vertex_position", {99, 1, 2}, "VERTEX BUILDER: Illegal vertex buffer specified."},
        {"vertex_normal",
         {double(id), 0, 0, 1},
         "VERTEX BUILDER: Vertex format does not contain selected type."},
        {"vertex_position", {double(id), 1, 2}, ""},
        {"vertex_position",
         {double(id), 1, 2},
         "VERTEX BUILDER: element already written, must write the whole "
         "vertex first"},
        {"vertex_end", {double(id)}, "Must finish writing vertex before end."},
        {"vertex_freeze", {double(id)}, "vertex_freeze: must end the vertex builder first"},
        {"vertex_submit",
         {double(Buffer()), 4, -1},
         "vertex_submit: Must finish with vertex_end() before submitting."},
        {"vertex_begin", {double(id), 12345}, "Illegal vertex format specified"},
        {"vertex_delete_buffer", {77}, "vertex_delete_buffer: Invalid vertex buffer specified"},
        {"vertex_get_number", {}, "vertex_get_number: Illegal argument count"},
        {"vertex_get_buffer_size", {-1}, "Vertex Buffer index is out of range"},
        {"vertex_create_buffer", {1}, "vertex_create_buffer: Illegal argument count"},
        {"vertex_create_buffer_ext", {-3}, "vertex_create_buffer_ext: Illegal size"},
        {"vertex_create_buffer_ext", {2147483648.0}, "vertex_create_buffer_ext: Illegal size"},
    };
    for (const auto& c : cases) {
        std::vector<RValue> args;
        for (double a : c.args)
            args.push_back(Real(a));
        Invoke(c.builtin, args);
        // Taken once per case, so that a message is matched with the call that caused it. An empty
        // expected message means that nothing at all may be reported.
        const std::string report = reports.Take();
        if (*c.message == '\0')
            EXPECT_EQ(report, "") << c.builtin;
        else
            EXPECT_NE(report.find(c.message), std::string::npos) << c.builtin << ": " << report;
    }
}

TEST_F(VertexBufferTest, SizesCountsAndReleaseModeOrder) {
    const int32_t small = int32_t(CallNumber("vertex_create_buffer_ext", {Real(10)}));
    // A request for 10 bytes still gives a block of 256, while the plain create call gives 32768.
    EXPECT_EQ(CallNumber("vertex_get_buffer_size", {Real(small)}), 256);
    EXPECT_EQ(CallNumber("vertex_get_buffer_size", {Real(Buffer())}), 32768);

    // Unchecked writers append in call order whatever the format says, and
    // grow the block as they go.
    const int32_t format = Format({"position", "colour"});
    // With false, the writers stop checking element order and stop reporting misuse; with true,
    // the checks and messages are back.
    Runner_SetReleaseMode(false);
    Invoke("vertex_begin", {Real(small), Real(format)});
    // Forty vertices of 12 bytes need 480 bytes, more than the 256 the buffer starts with, so the
    // block has to grow on the way.
    for (int i = 0; i < 40; ++i) {
        Invoke("vertex_colour", {Real(small), Real(0x0000FF), Real(1)});
        Invoke("vertex_position", {Real(small), Real(i), Real(7)});
    }
    Invoke("vertex_end", {Real(small)});
    const VertexBuffer* b = VertexBuffer_Get(small);
    // Colour was written first and so lies at byte 0, although the format puts position there. The
    // x of vertex i is then at 12 * i + 4.
    EXPECT_EQ(At<uint32_t>(b, 0), 0xFF0000FFu);
    EXPECT_EQ(At<float>(b, 4), 0.0f);
    EXPECT_EQ(At<float>(b, 12 * 39 + 4), 39.0f);
    EXPECT_EQ(CallNumber("vertex_get_number", {Real(small)}), 40);
    EXPECT_GE(b->data.size(), 480u);
    // Misuse is ignored without a word.
    Reports reports;
    Invoke("vertex_position", {Real(555), Real(1), Real(2)});
    Invoke("vertex_submit", {Real(555), Real(4), Real(-1)});
    EXPECT_EQ(reports.Take(), "");
    Runner_SetReleaseMode(true);
    Invoke("vertex_position", {Real(555), Real(1), Real(2)});
    EXPECT_TRUE(reports.Saw("Illegal vertex buffer specified."));
}

TEST_F(VertexBufferTest, FrozenAndUnfrozenBuffersDrawTheSamePicture) {
    const int32_t b = Triangles();
    Invoke("vertex_submit", {Real(b), Real(4), Real(-1)});
    EXPECT_TRUE(
        MatchesGolden("tests/gfx/golden/vertex_buffer_triangles.png", Screen().data(), kWidth, kHeight));

    // Without this clear, the first picture would still be on the screen and the second comparison
    // would pass even if the frozen buffer drew nothing.
    GR_Draw_ClearAlpha(0, 0.0f);
    Invoke("vertex_freeze", {Real(b)});
    const VertexBuffer* frozen = VertexBuffer_Get(b);
    ASSERT_TRUE(frozen->frozen);
    // Freezing gives up the CPU bytes, yet the size builtin goes on reporting the 32768 the block
    // had.
    EXPECT_TRUE(frozen->data.empty());
    EXPECT_EQ(CallNumber("vertex_get_buffer_size", {Real(b)}), 32768);
    const int64_t batches = GR_Batch_Statistics().batches;
    Invoke("vertex_submit", {Real(b), Real(4), Real(-1)});
    EXPECT_EQ(GR_Batch_Statistics().batches, batches + 1);
    EXPECT_TRUE(
        MatchesGolden("tests/gfx/golden/vertex_buffer_triangles.png", Screen().data(), kWidth, kHeight));

    Reports reports;
    // Once frozen, a buffer can't be ended or frozen again: both calls answer as if the id were
    // not a valid buffer.
    for (const char* builtin : {"vertex_freeze", "vertex_end"}) {
        Invoke(builtin, {Real(b)});
        EXPECT_TRUE(reports.Saw("Illegal vertex buffer specified.")) << builtin;
    }
    // Kind 6, the fan, is refused for this frozen buffer, although an unfrozen one draws it in the
    // strips and fans test below.
    Invoke("vertex_submit", {Real(b), Real(6), Real(-1)});
    EXPECT_TRUE(reports.Saw("vertex_submit: Primitive type error."));

    // Nothing to put on the GPU: the buffer keeps its CPU block, unfrozen.
    const int32_t empty = Buffer();
    Invoke("vertex_begin", {Real(empty), Real(Format({"position", "colour"}))});
    Invoke("vertex_end", {Real(empty)});
    Invoke("vertex_freeze", {Real(empty)});
    EXPECT_FALSE(VertexBuffer_Get(empty)->frozen);
    EXPECT_EQ(VertexBuffer_Get(empty)->data.size(), 32768u);
}

TEST_F(VertexBufferTest, AFormatWithoutPositionAndColourNeedsAShader) {
    // Building and ending with such a format raises no objection that this test looks for; the
    // report is collected from the submit, where no shader is set by the test.
    const int32_t b = Buffer();
    Invoke("vertex_begin", {Real(b), Real(Format({"position", "texcoord"}))});
    Invoke("vertex_position", {Real(b), Real(1), Real(1)});
    Invoke("vertex_texcoord", {Real(b), Real(0), Real(0)});
    Invoke("vertex_end", {Real(b)});
    Reports reports;
    Invoke("vertex_submit", {Real(b), Real(1), Real(-1)});
    EXPECT_TRUE(
        reports.Saw("vertex_submit: vertex format not supported by fixed function emulation (at a minimum "
                    "you need position and colour)"));
}

TEST_F(VertexBufferTest, LargeListsAreCutAtWholePrimitives) {
    // 20000 triangle-list vertices of 36 bytes: 16383 (the largest multiple
    // of 3 the batch holds), then 3617. The first and the last triangle show.
    const int32_t format = Format({"position_3d", "colour", "normal", "texcoord"});
    ASSERT_EQ(VertexFormat_Find(format)->byte_size, 36);
    const int32_t b = Buffer();
    Runner_SetReleaseMode(false);
    Invoke("vertex_begin", {Real(b), Real(format)});
    for (int i = 0; i < 20000; ++i) {
        // 20000 vertices make 6666 whole triangles, numbered 0 to 6665, with two vertices left
        // over. Triangle 6665 uses vertices 19995 to 19997, well inside the second piece. The
        // triangles in between have size 0 and cover no pixels.
        const int corner = i % 3, triangle = i / 3;
        const float x = triangle == 0 ? 2 : triangle == 6665 ? 40 : 0;
        const float size = triangle == 0 || triangle == 6665 ? 16 : 0;
        // The writer calls must follow the format's order here, because unchecked writers append
        // the bytes in call order.
        Invoke("vertex_position_3d",
               {Real(b), Real(x + (corner == 1 ? size : 0)), Real(4 + (corner == 2 ? size : 0)), Real(0)});
        Invoke("vertex_colour", {Real(b), Real(triangle == 0 ? 0x00FF00 : 0xFF00FF), Real(1)});
        Invoke("vertex_normal", {Real(b), Real(0), Real(0), Real(1)});
        Invoke("vertex_texcoord", {Real(b), Real(0), Real(0)});
    }
    Invoke("vertex_end", {Real(b)});
    Runner_SetReleaseMode(true);
    const int64_t before = Reservations();
    Invoke("vertex_submit", {Real(b), Real(4), Real(-1)});
    EXPECT_EQ(Reservations() - before, 2);
    // The first triangle has corners (2, 4), (18, 4) and (2, 20), and the last has the same shape
    // moved to x = 40, so both probes lie well inside.
    EXPECT_EQ(Pixel(5, 6), Rgb(0, 255, 0));
    EXPECT_EQ(Pixel(43, 6), Rgb(255, 0, 255));
}

// 20000-vertex strips and fans of a (position, colour) format, whose only
// visible primitives lie across the cut at vertex 16384: each is drawn
// whole, in two reservations.
TEST_F(VertexBufferTest, LargeStripsAndFansAreCutWithoutLosingAPrimitive) {
    const int32_t format = Format({"position", "colour"});
    const int32_t cut = 16384;
    // A lost primitive would show up as a gap in this background colour.
    GR_Draw_Clear(Rgb(0, 0, 40));
    auto build = [&](uint32_t colour, auto position) {
        const int32_t b = Buffer();
        // Switched off while filling and on again before returning, so that the submits below run
        // with checks.
        Runner_SetReleaseMode(false);
        Invoke("vertex_begin", {Real(b), Real(format)});
        for (int i = 0; i < 20000; ++i) {
            const auto [x, y] = position(i);
            Invoke("vertex_position", {Real(b), Real(x), Real(y)});
            Invoke("vertex_colour", {Real(b), Real(colour), Real(1)});
        }
        Invoke("vertex_end", {Real(b)});
        Runner_SetReleaseMode(true);
        return b;
    };
    // A band: top and bottom vertices in turn, 4 pixels apart around the cut.
    const int32_t strip = build(0x00FFFF, [&](int i) {
        // Vertices 2k and 2k + 1 share an x. It grows from 0 at vertex 16376 to 32 at vertex 16392
        // and is 16 at the cut. Outside that range the clamp puts the vertices on one vertical
        // line, so their triangles have no area.
        const float x = float(std::clamp((i / 2 - (cut / 2 - 4)) * 4, 0, 32));
        return std::pair{x + 2.0f, i % 2 == 0 ? 2.0f : 10.0f};
    });
    const int32_t line = build(0x00FF00, [&](int i) {
        // The line moves from vertex 16380 to 16388, 4 pixels a step; the segment from 16383 to
        // 16384 joins the two pieces and is lost if the second doesn't start with a repeated
        // vertex.
        return std::pair{float(std::clamp((i - cut + 4) * 4, 0, 32)) + 2.0f, 14.0f};
    });
    // A diamond: the centre, then rim points a quarter turn apart around the cut.
    const int32_t fan = build(0x4040FF, [&](int i) {
        if (i == 0) return std::pair{48.0f, 30.0f};
        // The rim turns from vertex 16381 to 16385, and the step from 16383 to 16384 is the
        // quarter that crosses the cut. The second piece needs the last rim point again and also
        // vertex 0, since each fan triangle is built on the centre.
        const float a = float(std::clamp(i - (cut - 3), 0, 4)) * 1.5707964f;
        return std::pair{48.0f + 12.0f * std::cos(a), 30.0f + 12.0f * std::sin(a)};
    });
    for (const auto& [buffer, kind] : {std::pair{strip, 5}, {line, 3}, {fan, 6}}) {
        const int64_t before = Reservations();
        Invoke("vertex_submit", {Real(buffer), Real(kind), Real(-1)});
        EXPECT_EQ(Reservations() - before, 2) << kind;
    }
    EXPECT_TRUE(MatchesGolden("tests/gfx/golden/vertex_split_strips.png", Screen().data(), kWidth, kHeight));
}

} // namespace
