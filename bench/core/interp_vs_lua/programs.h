// The interpreter's side of the comparison with Lua 5.4 (interp_vs_lua.lua
// holds the same programs in Lua): each written in the assembler, run once
// per benchmark iteration.
#pragma once

namespace interp_programs {

// fib(n) = n < 2 ? n : fib(n - 1) + fib(n - 2); the script has no locals.
inline constexpr const char* kFib = R"(
        push.v arg.0
        push.e 2
        set.i.v lt
        bf recurse
        push.v arg.0
        ret.v
    recurse:
        push.v arg.0
        push.e 1
        sub.i.v
        call.i fib 1
        push.v arg.0
        push.e 2
        sub.i.v
        call.i fib 1
        add.v.v
        ret.v
)";

inline constexpr const char* kFibMain = R"(
        push.e 32
        conv.i.v
        call.i fib 1
)";

// acc += i for i from 0 below 1e8, in local variables.
inline constexpr const char* kLoop = R"(
        push.e 0
        conv.i.v
        pop.v.v local.i
        push.e 0
        conv.i.v
        pop.v.v local.acc
        b test
    body:
        push.l.v acc
        push.l.v i
        add.v.v
        pop.v.v local.acc
        push.l.v i
        push.e 1
        add.i.v
        pop.v.v local.i
    test:
        push.l.v i
        push.i 100000000
        set.i.v lt
        bt body
        push.l.v acc
)";

// s = s + "abcd", 20000 times.
inline constexpr const char* kConcat = R"(
        push.s ""
        conv.s.v
        pop.v.v local.s
        push.e 0
        conv.i.v
        pop.v.v local.i
        b test
    body:
        push.l.v s
        push.s "abcd"
        add.s.v
        pop.v.v local.s
        push.l.v i
        push.e 1
        add.i.v
        pop.v.v local.i
    test:
        push.l.v i
        push.i 20000
        set.i.v lt
        bt body
        push.l.v s
)";

// ds_map_set(m, (i * 2654435761) mod 2^32, i) for i from 1 to 1e6: distinct,
// non-sequential integer keys. The map is made by the code entry "make_map".
inline constexpr const char* kMapSet = R"(
        call.i make_map 0
        pop.v.v local.m
        push.e 1
        conv.i.v
        pop.v.v local.i
        b test
    body:
        push.l.v i
        push.l.v i
        push.l 2654435761
        mul.l.v
        push.l 4294967296
        mod.l.v
        push.l.v m
        call.i ds_map_set 3
        popz.v
        push.l.v i
        push.e 1
        add.i.v
        pop.v.v local.i
    test:
        push.l.v i
        push.i 1000000
        set.i.v le
        bt body
        push.l.v m
        call.i ds_map_size 1
        push.l.v m
        call.i ds_map_destroy 1
        popz.v
)";

inline constexpr const char* kMakeMapDefault = "call.i ds_map_create 0\nret.v\n";
inline constexpr const char* kMakeMapSized = "push.i 2097152\nconv.i.v\ncall.i ds_map_create 1\nret.v\n";

} // namespace interp_programs
