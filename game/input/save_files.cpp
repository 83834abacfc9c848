// The progress file "save.rodoro", the presents file "presence.rodoro" and
// the options file "options.rodoro". save_load_impl holds the list of
// globals each file keeps and serves both directions through the scripts
// set_map_global (saving) and get_map_global (loading), called by index.
// Writes replace a file whole (the engine writes a closed text file to a
// temporary file beside it and renames it over the old one); loads accept
// only sound files (save_validation.h). The progress file names every
// present key with its state, so it decides which presents a load brings
// back: the presents file, replaced just before it, only gives their order.
#include <cerrno>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/core/system/console.h"
#include "engine/io/json/json_value.h"
#include "engine/io/sandbox/sandbox.h"
#include "game/input/input_actions.h"
#include "game/input/save_files.h"
#include "game/input/save_validation.h"
#include "game/link/link_rows.h"
#include "game/link/zal.h"
#include "game/link/zal_direct.h"

using namespace game_manifest;
using zal::Value;

namespace {

const char* const kPresenceFile = "presence.rodoro";
const char* const kProgressFile = "save.rodoro";
// How the lines about the files call them.
const char* const kSaveFileKind = "save file";
const char* const kOptionsFileKind = "options file";

// The progress members, in the order they are saved.
const char* const kProgressKeys[] = {"char_max_hp",     "megapresent", "megaslimey", "megawigglis",
                                     "megaflowerfluff", "finalboss",   "fast",       "hi",
                                     "can_duck",        "char_x",      "char_y",     "char_room"};
// Their globals, in the same order.
const int32_t kProgressSlots[] = {kVar_char_max_hp,     kVar_megapresent, kVar_megaslimey, kVar_megawigglis,
                                  kVar_megaflowerfluff, kVar_finalboss,   kVar_fast,       kVar_hi,
                                  kVar_can_duck,        kVar_char_x,      kVar_char_y,     kVar_char_room};
static_assert(std::size(kProgressKeys) == std::size(kProgressSlots));

// The JSON file's one line as json_decode makes it (a map id), with what
// the checks need to know of the text besides.
struct JsonLine {
    Value map;
    SaveJson json;
};

JsonLine ReadJsonLine(zal::Script& s, const Value& file) {
    JsonLine line;
    Value f = s.call(kBuiltin_file_text_open_read, file);
    Value text = s.call(kBuiltin_file_text_read_string, f);
    line.map = s.call(kBuiltin_json_decode, text);
    line.json.map = line.map.i32();
    line.json.nulls = JSON_NullMembers(text.text());
    s.call(kBuiltin_file_text_readln, f);
    line.json.more_lines = !s.call(kBuiltin_file_text_eof, f).truth();
    s.call(kBuiltin_file_text_close, f);
    return line;
}

// Whether this run changes the save folder: a second copy of the game
// started on it (a double start) leaves it to the first, whose saves it
// would otherwise overwrite and whose progress its new game would delete,
// plays on without saving, and says so once.
bool OwnsSaveFolder() {
    if (Sandbox_LockSaveArea() != SaveAreaLock::kTaken) return true;
    static std::string s_told; // the folder the line was said for
    const std::string folder = Sandbox_Roots().save;
    if (s_told != folder) {
        s_told = folder;
        g_OutputConsole->Output("Another copy of the game uses the save folder %s: this one plays on without "
                                "saving, and leaves that copy's files as they are\n",
                                Sandbox_PathForLine(folder).c_str());
    }
    return false;
}

// The files this run must not save over: the player's files that could not
// be read or were unsound and could not be set aside. A load that finds the
// file readable, or gone, lets it be saved again.
std::set<std::string> s_keptInPlace;

bool KeptInPlace(const std::string& name) {
    return s_keptInPlace.count(name) != 0 || !OwnsSaveFolder();
}

// The files of the progress a restart left on disk (it could not remove
// them, or another copy of the game owns them), by path: the next load, that
// of the new game, takes them as absent.
std::set<std::string> s_leftByRestart;

// A file that is there but unsound or unreadable is set aside, or, where it
// cannot be, kept where it is; the game goes on without it.
void SetAside(const std::string& name, const char* kind, const std::string& problem) {
    if (!OwnsSaveFolder()) {
        Save_SayKeptInPlace(name, kind, problem, "another copy of the game uses the save folder");
        s_keptInPlace.insert(name);
    } else if (!Save_SetAside(name, kind, problem)) {
        s_keptInPlace.insert(name);
    }
}

// Whether a load can read the file: an unreadable one (no read permission,
// a folder, a link out of the save area) is set aside and counts as absent.
bool Readable(zal::Script& s, const std::string& name, const char* kind) {
    s_keptInPlace.erase(name);
    if (!s_leftByRestart.empty() && s_leftByRestart.erase(LoadSave_GetSaveEntryPath(name)) != 0) return false;
    const SaveFileCheck check = LoadSave_CheckSaveFile(name);
    if (check.there && !check.unreadable.empty()) {
        SetAside(name, kind, "cannot be read (" + check.unreadable + ")");
        return false;
    }
    return s.call(kBuiltin_file_exists, Value(name)).truth();
}

// A refused name (no save area) still opens and writes nothing when it is
// closed; only when every file id is taken is there no id to write to.
void WriteLine(zal::Script& s, const Value& file, const Value& text) {
    if (KeptInPlace(file.text())) return;
    Value f = s.call(kBuiltin_file_text_open_write, file);
    if (f < 0) return;
    s.call(kBuiltin_file_text_write_string, f, text);
    s.call(kBuiltin_file_text_close, f);
}

void Reject(zal::Script& s, const Value& file, const char* kind, const Value& map, const std::string& fault) {
    SetAside(file.text(), kind, "is damaged (" + fault + ")");
    if (map.is_number() && Save_IsMap(map.i32())) s.call(kBuiltin_ds_map_destroy, map);
}

// Scale 1 .. max(1, max_scale), volume 0 .. 1.
void ClampOptions(zal::Script& s) {
    Value scale = s.global(kVar_scale);
    if (scale.is_number()) {
        Value largest = s.global(kVar_max_scale);
        if (!largest.is_number() || largest < 1) largest = 1;
        s.global(kVar_scale) = s.call(kBuiltin_clamp, scale, 1, largest);
    }
    Value volume = s.global(kVar_volume);
    if (volume.is_number()) s.global(kVar_volume) = s.call(kBuiltin_clamp, volume, 0, 1);
}

// Every action's bindings emptied (the defaults then stand in for them).
void ClearBindings(zal::Script& s) {
    if (!zal::instance_exists(s, kObject_oInput)) return;
    zal::TargetRef input = s.on(kObject_oInput);
    Value list = input.var(kVar_action_list);
    for (Value k = 0; k < s.call(kBuiltin_ds_list_size, list); k += 1) {
        Value a = s.call(kBuiltin_ds_list_find_value, list, k);
        s.call(kBuiltin_ds_list_clear, s.call(kBuiltin_ds_map_find_value, input.var(kVar_actions), a));
    }
}

} // namespace

// set_map_global(name, map): the global of that name into the map.
ZAL_SCRIPT(zal_Script_set_map_global) {
    Value name = s.arg(0);
    Value map = s.arg(1);
    s.call(kBuiltin_ds_map_set, map, name, s.call(kBuiltin_variable_global_get, name));
}

// get_map_global(name, map): the map's member into the global of that
// name, when the map has it.
ZAL_SCRIPT(zal_Script_get_map_global) {
    Value name = s.arg(0);
    Value map = s.arg(1);
    if (s.call(kBuiltin_ds_map_exists, map, name))
        s.call(kBuiltin_variable_global_set, name, s.call(kBuiltin_ds_map_find_value, map, name));
}

// save_load_impl(mode, map, section): every global of the section through
// set_map_global ("save") or get_map_global ("load"); the bindings through
// save_keys or load_keys. Returns the map.
ZAL_SCRIPT(zal_Script_save_load_impl) {
    Value mode = s.arg(0);
    Value map = s.arg(1);
    Value section = s.arg(2);
    if (mode == "save") {
        s.var(kVar_global_script) = kScript_set_map_global;
        s.var(kVar_key_script) = kScript_save_keys;
    }
    if (mode == "load") {
        s.var(kVar_global_script) = kScript_get_map_global;
        s.var(kVar_key_script) = kScript_load_keys;
    }
    if (section == "game") {
        for (const char* key : kProgressKeys)
            s.script_index(s.var(kVar_global_script), key, map);
        Value presents = s.global(kVar_present_list);
        for (Value i = 0; i < s.call(kBuiltin_ds_list_size, presents); i += 1)
            s.script_index(s.var(kVar_global_script), s.call(kBuiltin_ds_list_find_value, presents, i), map);
    } else if (section == "options") {
        s.script_index(s.var(kVar_global_script), "scale", map);
        s.script_index(s.var(kVar_global_script), "volume", map);
        s.script_index(s.var(kVar_key_script), map);
    }
    return s.ret(map);
}

namespace {

// The section's globals into its map, and the map into its file.
void SaveSection(zal::Script& s, int32_t map_slot, int32_t file_slot, const char* section) {
    Value map = s.global(map_slot);
    s.script(zal_Script_save_load_impl, "save", map, section);
    WriteLine(s, s.global(file_slot), s.call(kBuiltin_json_encode, map));
}

} // namespace

ZAL_SCRIPT(zal_Script_save_globals) {
    SaveSection(s, kVar_game_save_map, kVar_game_save_file, "game");
}

namespace {

// The presents file's keys, each once, in the order of their first line.
struct PresenceLines {
    std::vector<std::string> keys;
    std::unordered_set<std::string> known;
};

// The progress file loaded into the globals, when it is there and sound.
// With `lines` the presents are appended to present_list first: the keys of
// those lines the progress file holds, then its other present keys; without
// a sound progress file none is. One pass over each.
void LoadProgress(zal::Script& s, const SaveRules& rules, const PresenceLines* lines) {
    Value file = s.global(kVar_game_save_file);
    if (!Readable(s, file.text(), kSaveFileKind)) return;
    const JsonLine line = ReadJsonLine(s, file);
    Value map = line.map;
    ProgressNow now;
    for (size_t k = 0; k < std::size(kProgressKeys); ++k) {
        Value v = s.global(kProgressSlots[k]);
        if (v.is_number()) now[kProgressKeys[k]] = v.real();
    }
    const std::string fault = Save_ProgressFault(rules, line.json, now);
    if (!fault.empty()) return Reject(s, file, kSaveFileKind, map, fault);
    if (lines != nullptr) {
        Value presents = s.global(kVar_present_list);
        for (const std::string& key : lines->keys) {
            if (s.call(kBuiltin_ds_map_exists, map, Value(key)))
                s.call(kBuiltin_ds_list_add, presents, Value(key));
        }
        for (const std::string& key : Save_PresentKeys(rules, map.i32())) {
            if (lines->known.count(key) == 0) s.call(kBuiltin_ds_list_add, presents, Value(key));
        }
    }
    s.global(kVar_game_save_map) = map;
    s.script(zal_Script_save_load_impl, "load", map, "game");
}

} // namespace

ZAL_SCRIPT(zal_Script_load_globals) {
    LoadProgress(s, SaveRules::FromGameData(), nullptr);
}

ZAL_SCRIPT(zal_Script_save_options) {
    SaveSection(s, kVar_options_save_map, kVar_options_save_file, "options");
}

ZAL_SCRIPT(zal_Script_load_options) {
    OwnsSaveFolder(); // the lock taken, or the other copy said, as the game starts
    Value file = s.global(kVar_options_save_file);
    if (Readable(s, file.text(), kOptionsFileKind)) {
        const JsonLine line = ReadJsonLine(s, file);
        Value map = line.map;
        const std::string fault = Save_OptionsFault(line.json);
        if (fault.empty()) {
            s.global(kVar_options_save_map) = map;
            s.script(zal_Script_save_load_impl, "load", map, "options");
        } else {
            Reject(s, file, kOptionsFileKind, map, fault);
            ClearBindings(s);
        }
        // The input controller made no bindings because the file was there:
        // an action the file does not bind (a hand-made file holding only
        // the scale, or a rejected one) takes its defaults.
        Input_BindUnboundActions(s);
    }
    ClampOptions(s);
}

// save_game(): the present keys, one per line, then the progress file.
ZAL_SCRIPT(zal_Script_save_game) {
    Value f = KeptInPlace(kPresenceFile) ? Value(-1) : s.call(kBuiltin_file_text_open_write, kPresenceFile);
    if (f >= 0) {
        Value presents = s.global(kVar_present_list);
        for (Value i = 0; i < s.call(kBuiltin_ds_list_size, presents); i += 1) {
            s.call(kBuiltin_file_text_write_string, f, s.call(kBuiltin_ds_list_find_value, presents, i));
            s.call(kBuiltin_file_text_writeln, f);
        }
        s.call(kBuiltin_file_text_close, f);
    }
    s.script(zal_Script_save_globals);
}

// load_game(): the presents file's keys (none when a line is no present
// key), then the progress file, which decides which of them come back.
ZAL_SCRIPT(zal_Script_load_game) {
    OwnsSaveFolder();
    const SaveRules rules = SaveRules::FromGameData();
    PresenceLines lines;
    if (Readable(s, kPresenceFile, kSaveFileKind)) {
        std::string fault;
        Value f = s.call(kBuiltin_file_text_open_read, kPresenceFile);
        for (int32_t n = 1; fault.empty() && !s.call(kBuiltin_file_text_eof, f); ++n) {
            std::string line = s.call(kBuiltin_file_text_read_string, f).text();
            fault = Save_PresenceLineFault(rules, n, line);
            if (lines.known.insert(line).second) lines.keys.push_back(std::move(line));
            s.call(kBuiltin_file_text_readln, f);
        }
        s.call(kBuiltin_file_text_close, f);
        if (!fault.empty()) {
            SetAside(kPresenceFile, kSaveFileKind, "is damaged (" + fault + ")");
            lines = PresenceLines();
        }
    }
    LoadProgress(s, rules, &lines);
}

void Save_RemoveProgress() {
    const std::string files[] = {kProgressFile, kPresenceFile};
    if (!OwnsSaveFolder()) {
        for (const std::string& name : files)
            s_leftByRestart.insert(LoadSave_GetSaveEntryPath(name));
        return;
    }
    // The path and the reason of each file that stays.
    std::vector<std::pair<std::string, std::string>> stayed;
    for (const std::string& name : files) {
        if (!LoadSave_CheckSaveFile(name).there || LoadSave_DeleteSaveFile(name)) continue;
        const std::string why = std::strerror(errno);
        const std::string path = LoadSave_GetSaveEntryPath(name);
        stayed.emplace_back(Sandbox_PathForLine(path), why);
        s_leftByRestart.insert(path);
    }
    if (stayed.empty()) return;
    const bool one_reason = stayed.front().second == stayed.back().second;
    std::string which;
    for (const auto& [path, why] : stayed)
        which += (which.empty() ? "" : " and ") + path + (one_reason ? "" : " (" + why + ")");
    if (one_reason) which += " (" + stayed.front().second + ")";
    g_OutputConsole->Output(
        "Could not remove %s: the new game starts all the same, and the old progress is still on disk\n",
        which.c_str());
}
