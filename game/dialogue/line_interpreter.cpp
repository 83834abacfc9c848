// One line of a character's dialogue script, and the inline commands of the
// text a textbox shows.
//
// Script lines arrive as [command word, rest]. The commands "!stop", "!set",
// "!jump", "!jumpf", "!jumpt" and "!jumpe" act on the running character
// (self) and show nothing; any other line is text to show. Comma-separated
// arguments are trimmed; "\," keeps a comma inside one.
//
// Inline commands: "\\" is a backslash, "\n" a line feed, otherwise "\name"
// followed by arguments in braces ("\print{1 + 2}", "\ask{Yes}{No}",
// "\color{255}"); braces nest. A backslash that ends the text is no command.
#include "game/link/link_rows.h"
#include "game/link/zal.h"
#include "game/link/zal_direct.h"

using namespace game_manifest;
using zal::Value;

namespace {

constexpr double kModeName = 0;
constexpr double kModeArguments = 1;

// Moves the character's line counter to the line before the label's, so that
// the counter's advance after this line lands on the labelled line. The label
// is looked up as it stands ("!jump  done" names " done"); a label the script
// does not define leaves the counter undefined, and the talk event's advance
// of it then stops the game with the operator error.
void Jump(zal::Script& s, const Value& name) {
    s.var(kVar_current_line) = s.call(kBuiltin_ds_map_find_value, s.var(kVar_labels), name);
}

} // namespace

// execute_line([word, rest]): "" for a command line, else the line's text.
ZAL_SCRIPT(zal_Script_execute_line) {
    Value line = s.arg(0);
    Value word = line.at(0);
    Value rest = line.at(1);
    Value pieces = s.script(zal_Script_string_split, rest, ",");
    const int32_t count = s.call(kBuiltin_ds_list_size, pieces).i32();
    for (int32_t k = 0; k < count; ++k)
        s.call(kBuiltin_ds_list_replace, pieces, k,
               s.script(zal_Script_string_trim, s.call(kBuiltin_ds_list_find_value, pieces, k)));
    Value first = s.call(kBuiltin_ds_list_find_value, pieces, 0);
    Value second = s.call(kBuiltin_ds_list_find_value, pieces, 1);
    Value text = "";
    if (word == "!stop") {
        s.var(kVar_stop) = 1;
    } else if (word == "!set") {
        s.script(zal_Script_variable_set, first, s.script(zal_Script_expression_process, second));
    } else if (word == "!jump") {
        Jump(s, rest);
    } else if (word == "!jumpf") {
        if (!s.script(zal_Script_expression_process, first).truth()) Jump(s, second);
    } else if (word == "!jumpt") {
        if (s.script(zal_Script_expression_process, first).truth()) Jump(s, second);
    } else if (word == "!jumpe") {
        Jump(s, s.call(kBuiltin_string, s.script(zal_Script_expression_process, rest)));
    } else if (rest == "") {
        text = word;
    } else {
        text = word + " " + rest;
    }
    s.call(kBuiltin_ds_list_destroy, pieces);
    return s.ret(text);
}

// is_label(word): 1 when the trimmed word's only ":" is its last character.
ZAL_SCRIPT(zal_Script_is_label) {
    Value word = s.script(zal_Script_string_trim, s.arg(0));
    Value p = s.call(kBuiltin_string_pos, ":", word);
    return s.ret(!(p == 0) && p == s.call(kBuiltin_string_length, word));
}

// get_label(word): the trimmed word without its last character.
ZAL_SCRIPT(zal_Script_get_label) {
    Value word = s.script(zal_Script_string_trim, s.arg(0));
    return s.ret(s.call(kBuiltin_string_copy, word, 1, s.call(kBuiltin_string_length, word) - 1));
}

// process_command(text, i, mode) for the backslash at i: mode 0 the
// command's name, mode 1 a new list of its arguments (the caller's to
// destroy), mode 2 the text without the command.
ZAL_SCRIPT(zal_Script_process_command) {
    Value text = s.arg(0);
    Value i = s.arg(1);
    Value mode = s.arg(2);
    Value arguments = s.call(kBuiltin_ds_list_create);
    Value n = s.call(kBuiltin_string_length, text);
    auto finish = [&](const Value& name, const Value& without) {
        if (mode == kModeArguments) return s.ret(arguments);
        s.call(kBuiltin_ds_list_destroy, arguments);
        return s.ret(mode == kModeName ? name : without);
    };
    if (i == n) return finish("", text);
    Value next = s.call(kBuiltin_string_char_at, text, i + 1);
    if (next == "\\" || next == "n") return finish(next, s.call(kBuiltin_string_delete, text, i, 2));
    Value j = i + 1;
    while (zal::ord(s.call(kBuiltin_string_char_at, text, j)) >= 33 &&
           !(s.call(kBuiltin_string_char_at, text, j) == "{") && !(j == n + 1))
        j += 1;
    if (mode == kModeName) return finish(s.call(kBuiltin_string_copy, text, i + 1, j - i - 1), "");
    while (s.call(kBuiltin_string_char_at, text, j) == "{") {
        Value depth = 1;
        Value k = j + 1;
        for (; k <= n; k += 1) {
            Value c = s.call(kBuiltin_string_char_at, text, k);
            if (c == "{") depth += 1;
            if (c == "}") depth -= 1;
            if (depth == 0) break;
        }
        if (!(depth == 0)) s.call(kBuiltin_show_error, Value("Text command syntax error in ") + text, true);
        s.call(kBuiltin_ds_list_add, arguments, s.call(kBuiltin_string_copy, text, j + 1, k - j - 1));
        j = k + 1;
    }
    return finish("", s.call(kBuiltin_string_delete, text, i, j - i));
}

// execute_text_command(text, i): carries out the command at the backslash i
// and returns its output text.
ZAL_SCRIPT(zal_Script_execute_text_command) {
    Value text = s.arg(0);
    Value i = s.arg(1);
    Value name = s.script(zal_Script_process_command, text, i, kModeName);
    Value arguments = s.script(zal_Script_process_command, text, i, kModeArguments);
    Value first = s.call(kBuiltin_ds_list_find_value, arguments, 0);
    Value output = "";
    if (name == "\\") {
        output = "\\";
    } else if (name == "n") {
        output = "\n";
    } else if (name == "print") {
        output = s.call(kBuiltin_string, s.script(zal_Script_expression_process, first));
    } else if (name == "ask") {
        s.call(kBuiltin_ds_list_copy, s.var(kVar_questions), arguments);
    } else if (name == "color") {
        // Effect kind 0: a colour, keyed by the position of the character
        // that follows the command once it is replaced.
        s.call(kBuiltin_ds_map_set, s.var(kVar_effects), i,
               s.array(0, s.script(zal_Script_expression_process, first)));
    }
    s.call(kBuiltin_ds_list_destroy, arguments);
    return s.ret(output);
}
