// Checks that every row of a builtin table is registered under its name with
// its function and declared argument count.
#pragma once

#include <gtest/gtest.h>

#include "engine/core/builtins/builtin_rows.h"
#include "engine/core/object/script.h"

inline void ExpectRowsRegistered(const BuiltinRow* rows, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const BuiltinRow& row = rows[i];
        int32_t id = -1;
        ASSERT_TRUE(Code_Function_Find(row.name, &id)) << row.name;
        const char* name = nullptr;
        BuiltinFunction function = nullptr;
        int32_t declared = -2;
        Code_Function_GetInfo(id, &name, &function, &declared);
        EXPECT_EQ(declared, row.argument_count) << row.name;
        EXPECT_EQ(function, row.function) << row.name;
    }
}
