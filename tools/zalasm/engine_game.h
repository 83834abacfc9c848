// Assembled bytecode loaded into the engine the way a game data file loads
// it, for tests and benchmarks: the entries become a CODE chunk and the
// scripts a SCPT chunk (bound with Code_SetChunk, Script_Load and
// Script_PrepareAll); variable names get slots (defined in the variable
// tables), builtin variables and functions their ids, scripts 100000 + their
// index, string constants a string table of their own.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct CCode;

namespace zalasm {

struct EngineSource {
    std::string name;
    std::string assembly;
    bool script = false; // scripts are numbered in the order they appear
    uint16_t locals = 0;
    uint16_t argument_word = 0;
};

class EngineGame {
  public:
    EngineGame();
    ~EngineGame();
    EngineGame(const EngineGame&) = delete;
    EngineGame& operator=(const EngineGame&) = delete;

    // Replaces what an earlier Load bound. False with a message when a
    // source does not assemble or link, or the chunks are refused.
    bool Load(const std::vector<EngineSource>& sources, std::string* error);

    // The code entry of a loaded source, or null.
    CCode* Entry(const std::string& name) const;

    // Slots of game variables by name, given in order of first use.
    int32_t InstanceSlot(const std::string& name);
    int32_t GlobalSlot(const std::string& name);

    // Entry `index` of the string table, for the Runner's string hook.
    static bool GameString(uint32_t index, const char** text);

  private:
    struct State;
    std::unique_ptr<State> m;
};

} // namespace zalasm
