// A script call held as data: [script index, arguments...].
#include "game/link/link_rows.h"
#include "game/link/zal.h"

using namespace game_manifest;
using zal::Value;

namespace {

constexpr int32_t kMaxArguments = 15;

} // namespace

// script_execute_array(call): runs the script whose index is element 0 with
// the following elements as its arguments (at most 15), on this self and
// other, and returns its result; a plain number is a script index run
// without arguments. An empty array runs nothing; a longer one is reported
// without stopping the game and runs nothing.
ZAL_SCRIPT(zal_Script_script_execute_array) {
    Value call = s.arg(0);
    if (!s.call(kBuiltin_is_array, call)) return s.ret(s.script_index(call));
    Value n = s.call(kBuiltin_array_length_1d, call);
    if (n == 0) return s.ret(0);
    if (n > kMaxArguments + 1) {
        s.call(kBuiltin_show_error, s.call(kBuiltin_string, n) + " arguments passed to script_execute_array",
               false);
        return s.ret(0);
    }
    Value args[kMaxArguments];
    RValue* pointers[kMaxArguments] = {};
    const int32_t argc = n.i32() - 1;
    for (int32_t k = 0; k < argc; ++k) {
        args[k] = call.at(k + 1);
        pointers[k] = args[k].raw();
    }
    return s.ret(s.script_index_with(call.at(0), argc, pointers));
}
