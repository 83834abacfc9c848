// Compiled expressions as the debugger sends them (watches, breakpoint
// conditions), built from assembler source; source that does not assemble
// fails the test.
#pragma once

#include <map>
#include <string>

#include "tests/debug/support/debugger_client.h"

namespace debug_test {

// Scopes of the variable places: 0 global, 1 instance, 2 local, 3 any.
inline Bytes CompiledExpression(const std::string& source,
                                const std::map<std::string, int32_t>& scopes = {}) {
    std::string error;
    Bytes bytes = AssembleExpression(source, scopes, &error);
    EXPECT_TRUE(error.empty()) << error;
    return bytes;
}

} // namespace debug_test
