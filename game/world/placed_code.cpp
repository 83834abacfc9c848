/*
 * Sets variables on placed instances from a generated table of name and value texts. The event
 * functions at the end share one body and differ only in the function address they hand over,
 * which is the key of their rows. RunPlacedCode finds the block of rows with that key and
 * PlacedCode_Apply works through it, looking up each name's slot and storing the value either as
 * text or as the result of a small formula. Rows named "exit" go to the instance's grid instead. A
 * row that cannot be read is reported through QbError, and the loop carries on with the next one.
 */
#include "game/world/placed_code.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/system/qb_error.h"
#include "game/link/link_rows.h"

using namespace game_manifest;
using zal::Value;

namespace game_world {

namespace {

// The n and row columns are dropped. fn stays as a function address, so a row is matched by
// comparing pointers and not names.
#define ZAL_PLACED_VALUE(n, row, fn, name, value, text) {fn, name, value, (text) != 0},
const PlacedValue kTable[] = {
    GAME_MANIFEST_INSTANCE_ASSIGNMENTS(ZAL_PLACED_VALUE){nullptr, nullptr, nullptr, false}};
#undef ZAL_PLACED_VALUE
// The minus 1 leaves out the closing null row, which also keeps the array from being empty when
// the manifest list is.
constexpr size_t kTableCount = sizeof(kTable) / sizeof(kTable[0]) - 1;

// One variable name with its slot number. A null name ends the list, so no count is kept.
struct NamedSlot {
    const char* name;
    int32_t slot;
};
// The manifest lists the slot first and the struct wants the name first, so the two are swapped
// here.
#define ZAL_NAMED_SLOT(slot, name) {name, slot},
const NamedSlot kSlots[] = {GAME_MANIFEST_VARIABLES(ZAL_NAMED_SLOT){nullptr, -1}};
#undef ZAL_NAMED_SLOT

// Linear search with an exact, case-sensitive match; the first of two equal names wins. Callers
// take any negative result as unknown.
int32_t SlotOf(std::string_view name) {
    for (const NamedSlot* s = kSlots; s->name != nullptr; ++s)
        if (name == s->name) return s->slot;
    return -1;
}

// A decimal number making up the whole text.
bool Number(std::string_view text, double* out) {
    // Without this test an empty text would pass as 0: strtod consumes nothing, and the end check
    // below then compares equal.
    if (text.empty()) return false;
    // strtod needs a terminated string, while the view may be a slice of a longer text. The copy
    // makes the number end where the view ends.
    const std::string copy(text);
    char* end = nullptr;
    *out = std::strtod(copy.c_str(), &end);
    // Anything left over refuses the text: "12px" stops after 2 of 4 characters. The output has
    // already been written by then, so callers must ignore it on false.
    return end == copy.c_str() + copy.size();
}

// A number, the start position (`xstart`, `ystart`) or one of the instance's
// own variables.
bool Operand(zal::Code& c, std::string_view text, Value* out) {
    double number = 0;
    if (Number(text, &number)) {
        *out = number;
        return true;
    }
    // The start position is read as a built-in variable through bvar, so these two names are
    // settled before the slot lookup.
    if (text == "xstart" || text == "ystart") {
        *out = c.bvar(text == "xstart" ? kBuiltinVar_xstart : kBuiltinVar_ystart).get();
        return true;
    }
    // The variable is read at this moment, so it shows what earlier rows of the same instance have
    // already stored.
    const int32_t slot = SlotOf(text);
    if (slot < 0) return false;
    *out = c.var(slot).get();
    return true;
}

// A number, or [-]OPERAND[OP NUMBER] with OP one of + - * /, computed with
// the runtime's operators (-hper/4 is (-hper) / 4).
bool Form(zal::Code& c, std::string_view text, Value* out) {
    double number = 0;
    // The whole text is tried as a number first, so "-5" and "1e-3" never reach the operator
    // search, which would cut the second at its minus sign.
    if (Number(text, &number)) {
        *out = number;
        return true;
    }
    // A leading minus is taken off before the search; otherwise it would be found as the operator,
    // with nothing to its left.
    const bool negate = !text.empty() && text[0] == '-';
    if (negate) text.remove_prefix(1);
    // Without an operator this is npos, and the substr below then takes the whole remaining text
    // as the operand.
    const size_t op = text.find_first_of("+-*/");
    Value left;
    if (!Operand(c, text.substr(0, op), &left)) return false;
    // The sign belongs to the operand alone: with hper at 8, "-hper-3" gives -8 - 3 = -11, not -(8
    // - 3) = -5.
    if (negate) left = -left;
    if (op == std::string_view::npos) {
        *out = left;
        return true;
    }
    double right = 0;
    // The right side must be a plain number, signed or not: "hper*-2" works, while "hper/2+1" is
    // refused because "2+1" is no number.
    if (!Number(text.substr(op + 1), &right)) return false;
    switch (text[op]) {
    case '+':
        *out = left + right;
        break;
    case '-':
        *out = left - right;
        break;
    case '*':
        *out = left * right;
        break;
    // Only '/' can arrive here, as the search accepts just the four operators.
    default:
        *out = left / right;
        break;
    }
    return true;
}

// "COLUMN,ROW=ROOM,COLUMN,ROW,AXIS" into the instance's exit grid (a cell
// outside the grid is dropped, as grid_set drops it).
bool Exit(zal::Code& c, std::string_view text) {
    std::vector<double> n;
    size_t start = 0;
    // The index runs one past the last character so that the end of the text closes the last
    // field. Commas and the equals sign split alike: "3,4=7,1,2,0" gives 3, 4, 7, 1, 2, 0. An
    // empty field fails as a number and refuses the record.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != ',' && text[i] != '=') continue;
        double v = 0;
        if (!Number(text.substr(start, i - start), &v)) return false;
        n.push_back(v);
        start = i + 1;
    }
    if (n.size() != 6 || text.find('=') == std::string_view::npos) return false;
    // The first two numbers pick the cell and the other four become the array stored in it; in the
    // example, cell (3, 4) receives [7, 1, 2, 0]. The instance's grid variable must already hold
    // its grid.
    c.script(zal_Script_grid_set, c.var(kVar_grid), n[0], n[1], c.array(n[2], n[3], n[4], n[5]));
    return true;
}

} // namespace

// The returned table is static and not the caller's to free. count is written unconditionally, so
// it must not be null.
const PlacedValue* PlacedCode_Table(size_t* count) {
    *count = kTableCount;
    return kTable;
}

// Rows are applied in order, so a formula may use a variable set by a row before it, and the later
// of two rows for one name wins.
void PlacedCode_Apply(zal::Code& c, const PlacedValue* values, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const PlacedValue& v = values[i];
        const std::string_view name = v.name;
        // An "exit" row flagged as text is not parsed as a record and goes on as an ordinary
        // variable name.
        if (name == "exit" && !v.text) {
            if (!Exit(c, v.value)) QbError("placed instance: \"%s\" is no exit record", v.value);
            continue;
        }
        const int32_t slot = SlotOf(name);
        if (slot < 0) {
            QbError("placed instance: \"%s\" is no variable of the game", v.name);
            continue;
        }
        Value value;
        // The flag decides the type, not the look of the value: "12" flagged as text is stored as
        // a string, unflagged as the number 12.
        if (v.text) {
            value = Value(v.value);
        } else if (!Form(c, v.value, &value)) {
            // The result was built in a local, so a refused formula leaves the variable as it was.
            QbError("placed instance: \"%s\" is no value for %s", v.value, v.name);
            continue;
        }
        c.var(slot) = value;
    }
}

} // namespace game_world

namespace {

// Runs the table's values for the code row `code` (a row's values stand
// together, in written order).
void RunPlacedCode(zal::Code& c, void (*code)(CInstance*, CInstance*)) {
    size_t count = 0;
    const game_world::PlacedValue* table = game_world::PlacedCode_Table(&count);
    size_t first = 0;
    // If no row has this key, first stops at count, last stays equal to it, and zero rows are
    // applied.
    while (first < count && table[first].code != code)
        ++first;
    size_t last = first;
    // Stops at the first row with another key. With keys A, A, B, B, B, C, a search for B gives
    // first = 2, last = 5 and three rows. A row for B placed after C would not be reached, which
    // is why a key's rows must stay together.
    while (last < count && table[last].code == code)
        ++last;
    game_world::PlacedCode_Apply(c, table + first, last - first);
}

} // namespace

// Defines an event whose body passes its own address, the same one the table rows carry in their
// code field.
#define ZAL_PLACED_CODE(fn)                                                                                  \
    ZAL_EVENT(fn) {                                                                                          \
        RunPlacedCode(e, fn);                                                                                \
    }

// Each line defines one event function. Its name must match the one in the manifest rows, since
// the address is the only link between them; an event without rows changes nothing.
ZAL_PLACED_CODE(zal_RoomCC_rmSnow_0_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmSnow_1_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmSnow_2_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmSnow_3_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmSnow_4_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmSnow_5_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmSnow_6_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmSnow_7_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmSnow_8_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmSnow_9_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmSnow_10_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmSnow_11_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmSnow_12_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmSnow_13_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmSnow_14_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmSnow_15_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmSnow_16_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmSnow_17_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmSnow_18_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmSnow_19_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmSnow_20_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmSnow_21_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmSnow_22_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmSnow_23_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmSnow_24_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmSnow_25_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmSnow_26_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmSnow_27_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmSnow_28_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_0_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_1_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_2_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_3_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_4_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_5_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_6_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_7_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_8_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_9_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_10_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_11_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_12_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_13_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_14_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_15_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_16_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_17_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_18_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_19_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_20_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_21_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_22_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_23_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_24_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_25_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_26_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_27_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_28_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_29_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_30_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_31_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_32_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_33_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_34_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_35_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_36_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_37_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_38_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_39_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_40_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_41_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_42_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_43_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_44_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_45_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_46_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_47_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_48_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_49_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_50_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_51_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_52_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_53_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_54_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_55_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_56_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_57_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_58_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_59_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_60_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_61_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_62_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_63_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_64_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_65_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_66_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_67_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_68_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_69_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_70_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_71_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_72_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_73_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_74_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_75_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_76_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_77_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPink_78_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPurple_0_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPurple_1_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPurple_2_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPurple_3_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPurple_4_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPurple_5_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPurple_6_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPurple_7_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPurple_8_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPurple_9_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPurple_10_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPurple_11_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPurple_12_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPurple_13_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPurple_14_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPurple_15_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPurple_16_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPurple_17_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPurple_18_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPurple_19_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPurple_20_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPurple_21_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPurple_22_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPurple_23_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPurple_24_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPurple_25_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPurple_26_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPurple_27_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPurple_28_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPurple_29_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPurple_30_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPurple_31_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPurple_32_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPurple_33_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPurple_34_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPurple_35_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPurple_36_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPurple_37_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPurple_38_Create)
ZAL_PLACED_CODE(zal_RoomCC_rmPurple_39_Create)
