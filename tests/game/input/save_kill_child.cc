// A run of the game that saves without end, for the kill test
// (save_kill_test.cpp). Started on the game's data file with the save area
// that XDG_DATA_HOME names, it writes a report of what its start found, then
// saves again and again, one of the game's presents more each time, until it
// is killed.
//
//   save_kill_child REPORT DATA_FILE
//
// Its console output goes to REPORT.log.
// The report (written whole, then renamed into place) holds three lines:
//   presents: the present_list the start loaded, in order, space-separated;
//   progress: the present keys of the loaded progress map with their states;
//   leftovers: the temporary files found anywhere in the save area.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/object/instance.h"
#include "engine/runner/host/game_folders.h"
#include "engine/testing/test_harness.h"
#include "game/input/save_validation.h"
#include "game/link/game_link.h"
#include "game/link/link_rows.h"
#include "game/link/zal.h"

namespace fs = std::filesystem;
using namespace game_manifest;

namespace {

constexpr useconds_t kSaveSpacingMicroseconds = 20000;

class ChildCode : public zal::Code {
  public:
    explicit ChildCode(CInstance* self) : zal::Code("save_kill_child", self, self) {}
};

std::string Presents(ChildCode& code) {
    std::string out;
    zal::Value list = code.global(kVar_present_list);
    const int32_t n = code.call(kBuiltin_ds_list_size, list).i32();
    for (int32_t i = 0; i < n; ++i)
        out += code.call(kBuiltin_ds_list_find_value, list, i).text() + " ";
    return out;
}

std::string Progress(ChildCode& code) {
    std::string out;
    zal::Value map = code.global(kVar_game_save_map);
    for (const std::string& key : Save_PresentKeys(SaveRules::FromGameData(), map.i32()))
        out +=
            key + "=" +
            code.call(kBuiltin_string, code.call(kBuiltin_ds_map_find_value, map, zal::Value(key))).text() +
            " ";
    return out;
}

std::string Leftovers(const std::string& save_area) {
    std::string out;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(save_area, error); !error && it != fs::end(it);
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.find(".zrtmp-") != std::string::npos || name.find(".tmp") != std::string::npos)
            out += name + " ";
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: save_kill_child REPORT DATA_FILE\n");
        return 2;
    }
    const std::string report = argv[1];
    // Nobody reads the pipes while the child saves: its console goes to a
    // file beside the report.
    if (std::freopen((report + ".log").c_str(), "w", stdout) == nullptr ||
        std::freopen((report + ".log").c_str(), "a", stderr) == nullptr)
        return 4;
    Game_Install();
    RunnerHarness::Settings settings;
    settings.game_file = argv[2];
    RunnerHarness harness(settings);
    if (!harness.Start()) return 3;

    ChildCode code(Instance_GlobalSelf());
    {
        std::ofstream out(report + ".part", std::ios::trunc);
        out << "presents: " << Presents(code) << "\n"
            << "progress: " << Progress(code) << "\n"
            << "leftovers: " << Leftovers(GetSavePrePend()) << "\n";
    }
    fs::rename(report + ".part", report);

    // The game's presents after those the start brought back, one more with
    // each save; the saves are spaced so that the kills of a whole test run
    // find new presents to collect (once all are collected, the saves go on
    // unchanged).
    const std::vector<std::string> presents = SaveRules::FromGameData().Presents();
    size_t next = size_t(code.call(kBuiltin_ds_list_size, code.global(kVar_present_list)).i32());
    for (;; ++next) {
        if (next < presents.size()) {
            const zal::Value key(presents[next]);
            code.call(kBuiltin_variable_global_set, key, 1);
            code.call(kBuiltin_ds_list_add, code.global(kVar_present_list), key);
        }
        zal::Value result;
        zal_Script_save_game(Instance_GlobalSelf(), Instance_GlobalSelf(), result.raw(), 0, nullptr);
        usleep(kSaveSpacingMicroseconds);
    }
}
