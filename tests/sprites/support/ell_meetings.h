// The collisions of the 8 x 8 L sprite of the run tests (left column and
// bottom row solid) placed at (100, 100), felt by a 4 x 4 box instance
// through place_meeting.
#pragma once

#include <gtest/gtest.h>

#include "engine/core/object/instance.h"
#include "tests/runner/support/builtin_call.h"

namespace sprite_test {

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
