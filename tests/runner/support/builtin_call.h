// Calls a registered builtin by name the way compiled code does, for tests.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "engine/core/builtins/builtins.h"
#include "engine/core/value/rvalue.h"
#include "engine/core/object/script.h"

class CInstance;

namespace test_support {

// One value of a braced argument list. A temporary (S("text"), N(1)) is taken
// over as it is; a named value is shared. The list's hold is released when the
// statement that wrote the list ends, so a string or an array written into a
// braced list is not left with a reference nobody releases.
struct ArgValue {
    RValue value;
    ArgValue(RValue&& v) { // NOLINT: converts implicitly, as list elements do
        value.v64 = v.v64;
        value.flags = v.flags;
        value.kind = v.kind;
        v.v64 = 0;
        v.kind = VALUE_UNDEFINED;
    }
    ArgValue(const RValue& v) : value(v) {} // NOLINT
    ArgValue(const ArgValue&) = delete;
    ArgValue& operator=(const ArgValue&) = delete;
    ~ArgValue() { RValue_Free(&value); }
};

// The arguments of a builtin call: a braced list of values, or a vector
// whose values the call takes over.
struct Args : std::vector<RValue> {
    Args() = default;
    Args(std::initializer_list<ArgValue> list) { // NOLINT
        reserve(list.size());
        for (const ArgValue& a : list)
            push_back(a.value);
    }
    Args(std::vector<RValue>&& values) : std::vector<RValue>(std::move(values)) {} // NOLINT
    Args(const std::vector<RValue>& values) : std::vector<RValue>(values) {}      // NOLINT
};

// A string value owning one reference: hand it to an Args list, which
// releases it, or release it yourself.
inline RValue Str(const char* text) {
    RValue value;
    RValue_SetString(&value, text);
    return value;
}

// Runs the builtin `name` with self and other (other defaults to self) and
// releases the argument copies afterwards; the result belongs to the caller.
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
    for (RValue& a : args)
        RValue_Free(&a);
    return result;
}

} // namespace test_support
