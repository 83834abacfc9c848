// The entries of a call's stack at an instruction, found from the code: a
// table of small programs, each with the entries expected at its label
// "here" (or none where they cannot be followed).
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/object/vm_buffer.h"
#include "engine/core/vm/vm_execute.h"
#include "engine/core/vm/vm_unwind.h"
#include "tools/zalasm/zalasm.h"

namespace {

using E = VMStackEntry;
// Short names keep the table readable. Lists run from the bottom of the stack to the top: push.e,
// push.d, push.s gives {W, D, S}.
constexpr E W = E::kWord, D = E::kDouble, S = E::kString, V = E::kValue;

struct UnwindCase {
    const char* what;
    const char* source;
    // nullopt means the lookup has to answer false; an empty list would instead mean a stack known
    // to hold nothing.
    std::optional<std::vector<E>> entries;
};

const UnwindCase kCases[] = {
    {"constants of each size", "push.e 1\npush.d 2.5\npush.s \"t\"\nhere: exit.i", std::vector<E>{W, D, S}},
    {"conversions", "push.e 1\nconv.i.v\npush.d 2\nconv.d.s\nhere: exit.i", std::vector<E>{V, S}},
    {"a variable read pops its index and its instance",
     "push.e 4\npush.e 2\npush.v stack.#100001[]\nhere: exit.i", std::vector<E>{V}},
    {"a member of a value pops the value", "push.e 1\nconv.i.v\npush.v value.#100001\nhere: exit.i",
     std::vector<E>{V}},
    {"a store pops its value", "push.e 1\npush.e 2\nconv.i.v\npop.v.v self.#100001\nhere: exit.i",
     std::vector<E>{W}},
    {"engine arithmetic keeps typed entries",
     "push.e 1\npush.d 2\nadd.d.i\npush.e 3\npush.e 4\nmul.i.i\nhere: exit.i", std::vector<E>{D, W}},
    {"value arithmetic and comparisons",
     "push.e 1\nconv.i.v\npush.e 2\nconv.i.v\nadd.v.v\npush.e 5\nset.i.v eq\nhere: exit.i",
     std::vector<E>{W}},
    {"calls take their arguments and leave a value",
     "push.e 1\nconv.i.v\npush.e 2\nconv.i.v\ncall.i #3 2\npush.e 1\nconv.i.v\npush.e 2\nconv.i.v\npush.e 3\n"
     "conv.i.v\ncall.v 1\nhere: exit.i",
     std::vector<E>{V, V}},
    {"both ways of a choice meet with one value",
     "push.e 0\nbf other\npush.e 1\nconv.i.v\nb here\nother: push.d 2\nconv.d.v\nhere: exit.i",
     std::vector<E>{V}},
    {"a loop keeps the stack it started with", "push.e 7\ntop: push.e 1\nbf here\nb top\nhere: exit.i",
     std::vector<E>{W}},
    {"code reached only from below starts empty", "b over\npush.e 9\nhere: exit.i\nover: exit.i",
     std::vector<E>{W}},
    {"a branch that meets other entries", "push.e 0\nbf here\npush.e 1\nhere: exit.i", std::nullopt},
    {"with-blocks are not followed", "push.e 1\npushenv out\nhere: popenv here\nout: exit.i", std::nullopt},
    {"a dup of other entries than its type", "push.e 1\npush.e 2\ndup.l 0\nhere: exit.i", std::nullopt},
    {"a dup of values", "push.e 1\nconv.i.v\ndup.v 0\nhere: exit.i", std::vector<E>{V, V}},
};

TEST(VMUnwindTest, EntriesAtAnInstructionFollowTheCode) {
    for (const UnwindCase& c : kCases) {
        // Names the row in a failure, since all rows share the assertions below.
        SCOPED_TRACE(c.what);
        zalasm::Program program;
        zalasm::Error error;
        ASSERT_TRUE(zalasm::Assemble(c.source, &program, &error)) << zalasm::Describe(error);
        VMBuffer buffer;
        buffer.SetOwnedCode(program.words.data(), program.words.size());
        // The code is handed over as a count of words, while size is in bytes: 3 words make 12.
        buffer.size = int32_t(program.words.size() * 4);
        // Prepared after the code and its size are in place, and before the lookup.
        VMBuffer_Prepare(&buffer);
        std::vector<E> found;
        const bool ok = VM_StackEntriesAt(&buffer, int32_t(program.labels["here"]), &found);
        // A mismatch here ends the whole test, so later rows are not tried.
        ASSERT_EQ(ok, c.entries.has_value());
        // The list is compared only after a positive answer; what it holds after a refusal is left
        // open.
        if (ok) EXPECT_EQ(found, *c.entries);
    }
}

} // namespace
