// The 8 x 8 L vector sprite of the run tests (left column and bottom row
// solid), and its collisions placed at (100, 100), felt by a 4 x 4 box
// instance through place_meeting.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/object/instance.h"
#include "tests/runner/support/builtin_call.h"
#include "tests/sprites/support/sprite_fixtures.h"
#include "tools/datapack/vector_builder.h"

namespace sprite_test {

// The L's vector data: shapes (ids 1 and 2) and, when asked, the mask of
// its one frame.
inline std::vector<uint8_t> Ell(bool with_mask) {
    datapack::VectorBuilder b;
    b.AddShape(1, {{{0, 0}, {1, 0}, {1, 8}, {0, 8}}}, {datapack::VectorFill{0xFF0000FFu}});
    b.AddShape(2, {{{1, 7}, {8, 7}, {8, 8}, {1, 8}}}, {datapack::VectorFill{0xFF0000FFu}});
    b.AddFrame({datapack::VectorPlaced{0, 1}, datapack::VectorPlaced{1, 2}});
    b.SetBounds(0, 8, 0, 8);
    if (with_mask) {
        b.SetMaskSize(8, 8);
        b.AddMask(DrawnMask({"#.......", "#.......", "#.......", "#.......", "#.......", "#.......",
                             "#.......", "########"}));
    }
    return b.Build();
}

// Bytes as the text of a file.
inline std::string Text(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

inline void ExpectEllMeetings(CInstance* box) {
    struct Case {
        double x, y;
        bool meets;
    };
    const Case cases[] = {
        {103, 102, false}, // inside the L's box, clear of its strokes
        {103, 105, true},  // over the bottom row
        {97, 101, true},   // over the left column
        {96, 101, false},  // one pixel short of it
        {108, 104, false}, // right of the box
    };
    for (const Case& c : cases) {
        RValue r = test_support::CallBuiltin("place_meeting", {RValue(c.x), RValue(c.y), RValue(0.0)}, box);
        EXPECT_EQ(r.real != 0, c.meets) << c.x << "," << c.y;
    }
    EXPECT_EQ(box->x, 200) << "place_meeting puts the caller back";
}

} // namespace sprite_test
