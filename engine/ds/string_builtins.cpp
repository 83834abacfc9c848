// Script bindings of the string family: texts are read with QbGetString
// (other kinds become their text form), results are stored as new strings.
#include "engine/ds/string_builtins.h"

#include <cstring>
#include <iterator>
#include <string>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtin_results.h"
#include "engine/core/system/error_report.h"
#include "engine/core/value/value_convert.h"
#include "engine/core/value/value_text.h"
#include "engine/ds/string_functions.h"
#include "engine/ds/utf8.h"

namespace {

void F_String(ZR_BUILTIN_ARGS) {
    // A string is handed back as the value itself, with no trip through its text form.
    if (args[0].Kind() == VALUE_STRING) {
        result = args[0];
        return;
    }
    QbSetText(result, RValue_TextForm(&args[0]));
}

void F_Real(ZR_BUILTIN_ARGS) {
    // A number is likewise passed on unchanged; other kinds go through RValue_GetReal.
    if (args[0].Kind() == VALUE_REAL) {
        result = args[0];
        return;
    }
    QbSetReal(result, RValue_GetReal(&args[0]));
}

void F_Chr(ZR_BUILTIN_ARGS) {
    QbSetText(result, String_Chr(QbGetInt32(args, 0)));
}

void F_AnsiChar(ZR_BUILTIN_ARGS) {
    QbSetText(result, String_AnsiChar(QbGetInt32(args, 0)));
}

void F_Ord(ZR_BUILTIN_ARGS) {
    QbSetReal(result, Utf8_FirstChar(QbGetString(args, 0)));
}

void F_StringLength(ZR_BUILTIN_ARGS) {
    QbSetReal(result, static_cast<double>(Utf8_Length(QbGetString(args, 0))));
}

void F_StringByteLength(ZR_BUILTIN_ARGS) {
    // Counts bytes up to the first zero byte, so a character that takes two bytes in UTF-8 adds 2.
    QbSetReal(result, static_cast<double>(std::strlen(QbGetString(args, 0))));
}

void F_StringByteAt(ZR_BUILTIN_ARGS) {
    const char* text = QbGetString(args, 0);
    QbSetReal(result, String_ByteAt(text, QbGetInt32(args, 1)));
}

void F_StringSetByteAt(ZR_BUILTIN_ARGS) {
    // Each argument is read into a local first, which fixes the order of the reads. Inside a
    // single call the compiler could evaluate them in another order.
    const char* text = QbGetString(args, 0);
    const int32_t n = QbGetInt32(args, 1);
    const int32_t byte = QbGetInt32(args, 2);
    std::string out;
    // The report does not end the binding: the script still receives whatever out holds, which is
    // an empty string if the function left it alone.
    if (!String_SetByteAt(text, n, byte, &out))
        Error_ShowWithCallStack("string_set_byte_at : index beyond end of string", false);
    QbSetText(result, out);
}

void F_StringCharAt(ZR_BUILTIN_ARGS) {
    const char* text = QbGetString(args, 0);
    QbSetText(result, String_CharAt(text, QbGetInt32(args, 1)));
}

void F_StringOrdAt(ZR_BUILTIN_ARGS) {
    const char* text = QbGetString(args, 0);
    QbSetReal(result, String_OrdAt(text, QbGetInt32(args, 1)));
}

void F_StringCopy(ZR_BUILTIN_ARGS) {
    const char* text = QbGetString(args, 0);
    const int32_t index = QbGetInt32(args, 1);
    const int32_t count = QbGetInt32(args, 2);
    QbSetText(result, String_Copy(text, index, count));
}

void F_StringDelete(ZR_BUILTIN_ARGS) {
    const char* text = QbGetString(args, 0);
    const int32_t index = QbGetInt32(args, 1);
    const int32_t count = QbGetInt32(args, 2);
    QbSetText(result, String_Delete(text, index, count));
}

void F_StringInsert(ZR_BUILTIN_ARGS) {
    // The text to insert is argument 0 and the text that receives it argument 1; the position
    // comes last.
    const char* sub = QbGetString(args, 0);
    const char* text = QbGetString(args, 1);
    std::string out;
    if (!String_Insert(sub, text, QbGetInt32(args, 2), &out))
        Error_ShowWithCallStack("string_insert : result too long", false);
    QbSetText(result, out);
}

void F_StringPos(ZR_BUILTIN_ARGS) {
    QbSetReal(result, String_Pos(QbGetString(args, 0), QbGetString(args, 1)));
}

void F_StringCount(ZR_BUILTIN_ARGS) {
    QbSetReal(result, String_Count(QbGetString(args, 0), QbGetString(args, 1)));
}

// All is fixed at compile time and serves twice, as the switch passed to String_Replace and as the
// choice of message, so the error names the builtin that was called.
template <bool All> void Replace(ZR_BUILTIN_ARGS) {
    std::string out;
    if (!String_Replace(QbGetString(args, 0), QbGetString(args, 1), QbGetString(args, 2), All, &out))
        Error_ShowWithCallStack(
            All ? "string_replace_all : result too long" : "string_replace : result too long", false);
    QbSetText(result, out);
}

constexpr auto F_StringReplace = Replace<false>;
constexpr auto F_StringReplaceAll = Replace<true>;

void F_StringRepeat(ZR_BUILTIN_ARGS) {
    const char* text = QbGetString(args, 0);
    std::string out;
    // A refused repeat is handled like a refused insert or replace: report first, then store out
    // all the same.
    if (!String_Repeat(text, QbGetInt32(args, 1), &out))
        Error_ShowWithCallStack("string_repeat : result too long", false);
    QbSetText(result, out);
}

// Wraps a function from text to text as a binding, so the five filters below differ only in the
// function they name. Fn returns its own string, so the argument's text is not edited in place.
template <std::string (*Fn)(const char*)> void TextToText(ZR_BUILTIN_ARGS) {
    QbSetText(result, Fn(QbGetString(args, 0)));
}

constexpr auto F_StringLower = TextToText<String_Lower>;
constexpr auto F_StringUpper = TextToText<String_Upper>;
constexpr auto F_StringLetters = TextToText<String_Letters>;
constexpr auto F_StringDigits = TextToText<String_Digits>;
constexpr auto F_StringLettersDigits = TextToText<String_LettersDigits>;

void F_StringFormat(ZR_BUILTIN_ARGS) {
    // A string is returned unformatted, and the width and decimals arguments are then not even
    // read.
    if (args[0].Kind() == VALUE_STRING) {
        result = args[0];
        return;
    }
    const double x = QbGetReal(args, 0);
    const int32_t total = QbGetInt32(args, 1);
    const int32_t decimals = QbGetInt32(args, 2);
    QbSetText(result, String_Format(x, total, decimals));
}

void F_StringHashToNewline(ZR_BUILTIN_ARGS) {
    if (args[0].Kind() == VALUE_STRING) {
        // The pointer may be null, and an empty text stands in for it so that String_HashToNewline
        // always gets a real string.
        const char* text = RValue_GetRefString(&args[0]);
        QbSetText(result, String_HashToNewline(text ? text : ""));
        return;
    }
    // The temporary string from RValue_TextForm lives until the end of this whole statement, so
    // its c_str() pointer stays valid during the call. Keeping that pointer in a variable for a
    // later statement would leave it dangling.
    QbSetText(result, String_HashToNewline(RValue_TextForm(&args[0]).c_str()));
}

} // namespace

// Included below the bindings because its rows can only name functions already declared here.
const BuiltinRow kStringBuiltinRows[] = {
#include "engine/ds/string_builtin_table.inc"
};
// The size comes from the array, so it follows the included table.
const size_t kStringBuiltinRowCount = std::size(kStringBuiltinRows);

void InitStringFunctions() {
    Builtins_RegisterRows(kStringBuiltinRows);
}
