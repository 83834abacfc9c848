// Calls a registered builtin by name the way compiled code does, for tests.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/builtins/builtins.h"
#include "engine/core/value/rvalue.h"
#include "engine/core/object/script.h"

class CInstance;

namespace test_support {

// Runs the builtin `name` with self and other (other defaults to self) and
// releases the argument copies afterwards; the result belongs to the caller.
// A name that is not registered fails the test and answers an unset value.
inline RValue CallBuiltin(const char* name, std::vector<RValue> args, CInstance* self = nullptr,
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
