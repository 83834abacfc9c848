// The placed instances' creation code: the routine that runs an instance's
// values, and the generated table checked against the content design (148
// instances of the three worlds, their kinds, values and order).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "game/world/placed_code.h"
#include "tests/game/world/world_run.h"

namespace {

using namespace game_manifest;
using game_test::TestCode;
using game_test::WorldRun;
using game_world::PlacedValue;

// Two independent tests cover the creation values. The fixture test applies hand-written rows to a
// live worm and reads back the variables, grid cells and error list; its three Apply calls share
// one worm and one code object, so state carries from step to step. The table test needs no
// running room: it expands the manifest macro into rows, groups them by creation function, and
// compares order, kinds and values with strings written out here.
class PlacedCode : public WorldRun {};

// Fills the function slot of the hand-written rows, which have no room creation function of their
// own.
void NoCode(CInstance*, CInstance*) {}

TEST_F(PlacedCode, ValuesAndFormsAreAssignedInOrder) {
    Goto(kRoom_rmSpare);
    // The worm's ystart becomes 60, which the expressions below read: ystart+32 gives 92.
    CInstance* worm = Make(kObject_oWigglis, 100, 60);
    // Must be set before Apply, since two rows compute from it: -60/4 is -15 and 60/4 is 15.
    SetVar(worm, kVar_hper, 60);
    const PlacedValue values[] = {
        {NoCode, "script", "The sisters five\nwill end your alive", true},
        {NoCode, "hamp", "32", false},
        {NoCode, "stepc", "-hper/4", false},
        {NoCode, "yp", "ystart+32", false},
        {NoCode, "vamp", "-8.5", false},
        {NoCode, "amp", "hper/4", false},
        {NoCode, "xp", "ystart", false},
        {NoCode, "amp", "amp*2", false}, // later values see earlier ones
    };
    TestCode code(worm);
    game_world::PlacedCode_Apply(code, values, std::size(values));
    // The row flagged true is stored as it stands, line break included, while the unflagged rows
    // are evaluated as expressions.
    EXPECT_EQ(Var(worm, kVar_script).text(), "The sisters five\nwill end your alive");
    EXPECT_EQ(Var(worm, kVar_hamp).real(), 32);
    EXPECT_EQ(Var(worm, kVar_stepc).real(), -15);
    EXPECT_EQ(Var(worm, kVar_yp).real(), 92);
    EXPECT_EQ(Var(worm, kVar_vamp).real(), -8.5);
    EXPECT_EQ(Var(worm, kVar_xp).real(), 60);
    // Two rows write amp: hper/4 gives 15, then amp*2 doubles it to 30. Run in any other order,
    // the result would differ.
    EXPECT_EQ(Var(worm, kVar_amp).real(), 30);
    // The message is built only when the check fails, so front() is not reached on an empty list.
    EXPECT_TRUE(errors.empty()) << errors.front();

    // Exit records go into the instance's grid; a cell outside it is dropped.
    const double grid = Builtin("ds_grid_create", {4, 4}).real();
    // Filling with a number lets the count below tell untouched cells from the one that receives
    // an array.
    Builtin("ds_grid_clear", {grid, -1});
    // The grid has to be on the worm before the exit rows run, because they find it through this
    // variable.
    SetVar(worm, kVar_grid, grid);
    // The key is column,row and the rest is the record: 3,2 lies inside the 4 by 4 grid, column 9
    // does not.
    const PlacedValue exits[] = {{NoCode, "exit", "3,2=5,0,2,0", false},
                                 {NoCode, "exit", "9,0=6,3,3,0", false}};
    game_world::PlacedCode_Apply(code, exits, std::size(exits));
    const zal::Value record = Builtin("ds_grid_get", {grid, 3, 2});
    ASSERT_TRUE(record.is_array());
    const double expected[] = {5, 0, 2, 0};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(record.at(k).real(), expected[k]) << k;
    int untouched = 0;
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
            untouched += Builtin("ds_grid_get", {grid, x, y}).is_number();
    // Of 16 cells only (3, 2) holds an array; the dropped record neither lands elsewhere nor, as
    // checked next, raises an error.
    EXPECT_EQ(untouched, 15);
    EXPECT_TRUE(errors.empty()) << errors.front();

    // A name or value the game cannot take is the runtime's error; the rest
    // still runs.
    const PlacedValue bad[] = {{NoCode, "no_such_name", "1", false},
                               {NoCode, "hamp", "hper^2", false},
                               {NoCode, "exit", "3,2=5", false},
                               {NoCode, "vamp", "7", false}};
    game_world::PlacedCode_Apply(code, bad, std::size(bad));
    // One error each for the unknown name, the ^ operator and the record with one number instead
    // of four. The count is exact because the list was empty just before.
    EXPECT_EQ(errors.size(), 3u);
    // The worm held -8.5 from the first call, so 7 proves the row after the three failures ran.
    EXPECT_EQ(Var(worm, kVar_vamp).real(), 7);
}

// The generated table against the content design: per room the kinds of
// the code-carrying instances in order (T text, H horizontal swing, V
// vertical swing, C circle, X exit table), and every value other than a
// plain text.
struct Row {
    std::string function, name, value;
    bool text;
};

std::vector<Row> GeneratedRows() {
    std::vector<Row> rows;
// The function is only turned into its name, so the expansion neither calls nor references it; the
// first two arguments go unused.
#define ZAL_ROW(n, row, fn, name, value, text) rows.push_back({#fn, name, value, (text) != 0});
    GAME_MANIFEST_INSTANCE_ASSIGNMENTS(ZAL_ROW)
#undef ZAL_ROW
    return rows;
}

std::string Instance(const std::string& room, int n) {
    return "zal_RoomCC_" + room + "_" + std::to_string(n) + "_Create";
}

TEST(PlacedCodeTable, HoldsTheWorldsInstancesAsDesigned) {
    const std::vector<Row> rows = GeneratedRows();
    std::string missing;
    for (const char* room : {"rmSnow", "rmPink", "rmPurple"}) {
        // The trailing underscore keeps a room from matching another whose name merely begins the
        // same way.
        const std::string head = "zal_RoomCC_" + std::string(room) + "_";
        if (std::none_of(rows.begin(), rows.end(),
                         [&](const Row& r) { return r.function.rfind(head, 0) == 0; }))
            missing += std::string(missing.empty() ? "" : ", ") + room;
    }
    if (!missing.empty()) GTEST_SKIP() << "no values from the room files of " << missing << " yet";
    // Each instance's values in order, keyed by its code row's function.
    std::map<std::string, std::vector<Row>> by_instance;
    // The map sorts by name, which puts _10_ before _2_, so the table's own order is kept
    // separately.
    std::vector<std::string> order;
    for (const Row& r : rows) {
        // Indexing creates an empty entry at first sight; testing it before the push records each
        // function once.
        if (by_instance[r.function].empty()) order.push_back(r.function);
        by_instance[r.function].push_back(r);
    }
    // A letter's position is the instance number: in rmSnow, 0 to 19 are T, 20 to 25 H, 26 T, 27 X
    // and 28 H.
    const struct {
        const char* room;
        const char* kinds;
    } rooms[] = {
        {"rmSnow", "TTTTTTTTTTTTTTTTTTTTHHHHHHTXH"},
        {"rmPink", "XTTTTTVVTTTHTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTVVVVTVTTVTTTTTHHHHHH"},
        {"rmPurple", "XTTTTTTCCCCCCTCCCCCCCTTCCTTTCCTTTTTTTTTT"},
    };
    std::vector<std::string> expected_order;
    size_t texts = 0;
    for (const auto& room : rooms) {
        const std::string kinds = room.kinds;
        for (size_t n = 0; n < kinds.size(); ++n) {
            const std::string fn = Instance(room.room, int(n));
            expected_order.push_back(fn);
            SCOPED_TRACE(fn);
            std::string names;
            // An instance absent from the table yields no names, so the kind check below fails
            // under its trace.
            for (const Row& r : by_instance[fn]) {
                names += (names.empty() ? "" : " ") + r.name;
                texts += r.text;
                if (r.name == "script") {
                    EXPECT_TRUE(r.text);
                    EXPECT_FALSE(r.value.empty());
                }
            }
            switch (kinds[n]) {
            case 'T':
                EXPECT_EQ(names, "script");
                break;
            case 'X':
                EXPECT_EQ(names, "exit exit");
                break;
            case 'H':
                EXPECT_TRUE(names == "hamp script" || names == "hamp script stepc" || names == "script hamp")
                    << names;
                break;
            case 'V':
                EXPECT_TRUE(names == "vamp script" || names == "script vamp") << names;
                break;
            case 'C':
                // Only the start is fixed, since some circles also set yp and stepc; those are
                // compared below.
                EXPECT_TRUE(names.rfind("script amp", 0) == 0) << names;
                break;
            }
        }
    }
    EXPECT_EQ(order, expected_order);
    // 29 in rmSnow, 79 in rmPink and 40 in rmPurple.
    EXPECT_EQ(order.size(), 148u);
    // One text for each instance except the three exit tables: 148 - 3.
    EXPECT_EQ(texts, 145u);

    // Every value other than a plain text, instance by instance, in order.
    auto values = [&](const std::string& room, int n) {
        std::string out;
        for (const Row& r : by_instance[Instance(room, n)])
            out += (out.empty() ? "" : "; ") + r.name + "=" +
                   (r.name == "script" ? "\"" + r.value + "\"" : r.value);
        return out;
    };
    const std::string goosh = "hamp=24; script=\"Goosh!\"";
    for (int n : {20, 21, 22, 23, 24, 25, 28})
        EXPECT_EQ(values("rmSnow", n), goosh) << n;
    EXPECT_EQ(values("rmSnow", 27), "exit=3,2=5,0,2,0; exit=0,3=6,3,3,0");
    EXPECT_EQ(values("rmPink", 0), "exit=0,2=4,3,2,0; exit=2,3=6,0,0,1");
    EXPECT_EQ(values("rmPurple", 0), "exit=3,3=4,0,3,0; exit=0,0=5,2,3,1");
    // The table keeps expressions, not results, so they are compared as text; for hper 60 the
    // first would evaluate to -15.
    const char* sisters_phase[] = {"-hper/4", "hper/4", "0", "-hper/4", "hper/4"};
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(values("rmPink", 73 + k),
                  std::string("hamp=32; script=\"The sisters five\nwill end your alive\"; stepc=") +
                      sisters_phase[k]);
    for (int n : {59, 60, 61, 62})
        EXPECT_EQ(values("rmPink", n), "vamp=32; script=\"Crushed\"") << n;
    // These worms set the swing after the script, number 67 before it; the text itself is left
    // open.
    for (int n : {6, 7, 64})
        EXPECT_TRUE(values("rmPink", n).ends_with("; vamp=32")) << n;
    EXPECT_TRUE(values("rmPink", 67).starts_with("vamp=32; script="));
    for (int n : {11, 78})
        EXPECT_TRUE(values("rmPink", n).starts_with("hamp=32; script=")) << n;
    for (int n : {7, 8, 9, 10, 11, 12, 23, 24})
        EXPECT_TRUE(values("rmPurple", n).ends_with("; amp=24")) << n;
    for (int n : {14, 15, 16})
        EXPECT_EQ(values("rmPurple", n), "script=\"Yummy\"; amp=32; yp=ystart+32") << n;
    // The four differ only in amp, rising by 16 each, and share the same yp and stepc.
    const char* spin_amp[] = {"8", "24", "40", "56"};
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(values("rmPurple", 17 + k)
                        .ends_with(std::string("; amp=") + spin_amp[k] + "; yp=ystart; stepc=0"))
            << 17 + k;
    for (int n : {28, 29})
        EXPECT_TRUE(values("rmPurple", n).ends_with("; amp=32; yp=ystart")) << n;

    // The three power-ups verbatim, the texts that end a world's mega present,
    // and the rubbish of the wrapping works.
    EXPECT_EQ(
        values("rmSnow", 12),
        "script=\"!set oChar.spd,5\r\n!set oChar.acc,oChar.spd/4\r\n!set oChar.fric,oChar.acc\r\n"
        "!set oChar.spd,oChar.spd+oChar.fric\r\n!set oChar.acc,oChar.acc+oChar.fric\r\n!set global.fast,1\r\n"
        "Speed shoes!\"");
    EXPECT_EQ(values("rmPink", 13), "script=\"!set global.can_duck,1\r\nPress Down to Duck\"");
    EXPECT_EQ(values("rmPurple", 13), "script=\"!set global.hi,1\r\nHigh jump sweater!!\"");
    // The closing quote is the one the lambda adds, so the phrase must end the script and no row
    // may follow it.
    for (const auto& [room, n] : {std::pair<const char*, int>{"rmSnow", 26}, {"rmPink", 12}, {"rmPurple", 6}})
        EXPECT_TRUE(values(room, n).ends_with("\nThe feeling subsides.\"")) << room << n;
    int trash = 0;
    // The full comparison counts only instances whose single value is this script.
    for (int n = 0; n < 79; ++n)
        trash += values("rmPink", n) == "script=\"Trash\"";
    EXPECT_EQ(trash, 25);
}

} // namespace
