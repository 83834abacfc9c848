// Calls a registered builtin by name the way compiled code does, for tests.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/builtins/builtins.h"
#include "engine/core/object/script.h"
#include "engine/core/value/rvalue.h"
#include "tests/support/value_list.h"

class CInstance;

namespace test_support {

// The arguments of a builtin call: a braced list of values, or a list built
// value by value; the list releases its values when it ends.
using Args = ValueList;

// A string value owning one reference: hand it to an Args list, which takes
// it over, or release it yourself.
inline RValue Str(const char* text) {
    RValue value;
    RValue_SetString(&value, text);
    return value;
}

// Runs the builtin `name` with self and other (other defaults to self); the
// arguments are released with the list, the result belongs to the caller.
// A name that is not registered fails the test and answers an unset value.
inline RValue CallBuiltin(const char* name, Args args, CInstance* self = nullptr,
                          CInstance* other = nullptr) {
    int32_t id = -1;
    EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
    std::vector<RValue*> pointers;
    for (RValue& a : args)
        pointers.push_back(&a);
    RValue result;
    if (id >= 0)
        QbCallBuiltin(self, other != nullptr ? other : self, &result, int(args.size()), id, pointers.data());
    return result;
}

} // namespace test_support
