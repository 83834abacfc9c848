/*
 * Turns assembly text into bytecode the engine can run. Load assembles and links each source
 * through a resolver that maps names to ids, writes the words into an Image as two chunks, binds
 * those to the engine and then makes one CCode per source. The string table and the engine's own
 * tables are shared by the whole process, and both Load and the destructor reset engine bindings,
 * so two EngineGame objects must not be in use at once. Variable slots outlive a Load, so a name
 * keeps its number for the object's lifetime.
 */
#include "tools/zalasm/engine_game.h"

#include <cstring>

#include "engine/core/builtins/builtin_variables.h"
#include "engine/core/builtins/builtins.h"
#include "engine/core/object/code.h"
#include "engine/core/object/script.h"
#include "engine/core/object/variables.h"
#include "tools/zalasm/zalasm.h"

namespace zalasm {

namespace {

// A string constant's id is its position here. Load only appends, and equal texts get separate
// entries.
std::vector<std::string> g_Strings;

// A game-data image holding just the CODE (newer layout) and SCPT chunks.
class Image {
  public:
    Image() { Word(0x4D524F46); } // no real offset is 0

    size_t Size() const { return m_bytes.size(); }
    // Returns the offset of the new word, so that a placeholder can be filled in later with Patch.
    size_t Word(uint32_t w) {
        const size_t at = m_bytes.size();
        m_bytes.resize(at + 4);
        std::memcpy(&m_bytes[at], &w, 4);
        return at;
    }
    void Patch(size_t at, uint32_t w) { std::memcpy(&m_bytes[at], &w, 4); }
    // A length-prefixed, terminated text padded to a word.
    uint32_t Text(const std::string& s) {
        Word(uint32_t(s.size()));
        const size_t at = m_bytes.size();
        m_bytes.insert(m_bytes.end(), s.begin(), s.end());
        // Adding 4 before rounding down leaves room for at least one zero: 3 characters take 4
        // bytes, 4 characters take 8. The returned offset is that of the characters, not of the
        // length before them.
        m_bytes.resize((m_bytes.size() + 4) & ~size_t(3));
        return uint32_t(at);
    }
    // Points into m_bytes, so a later Word or Text can leave it dangling; take it once the layout
    // is finished.
    GameDataView View() { return GameDataView{m_bytes.data(), m_bytes.size()}; }

  private:
    std::vector<uint8_t> m_bytes;
};

} // namespace

// Owns the image and the entries; by_name only points at entries, so the two are cleared together.
struct EngineGame::State {
    Image image;
    std::vector<std::unique_ptr<CCode>> entries;
    std::map<std::string, CCode*> by_name;
    std::map<std::string, int32_t> instance, global;
};

EngineGame::EngineGame() : m(std::make_unique<State>()) {}

// The engine's tables outlive this object and have to be unbound by hand. The image is still alive
// here, as m is destroyed after this body.
EngineGame::~EngineGame() {
    m->entries.clear();
    Script_FreeAll();
    Code_ForgetChunk();
    g_Strings.clear();
}

int32_t EngineGame::InstanceSlot(const std::string& name) {
    // The size is read before the insertion, so the first name gets slot 0 and the next slot 1; a
    // known name keeps its slot.
    auto [it, added] = m->instance.emplace(name, int32_t(m->instance.size()));
    if (added) Variable_DefineName(name.c_str(), kTargetSelf, it->second);
    return it->second;
}

int32_t EngineGame::GlobalSlot(const std::string& name) {
    auto [it, added] = m->global.emplace(name, int32_t(m->global.size()));
    if (added) Variable_DefineName(name.c_str(), kTargetGlobal, it->second);
    return it->second;
}

// The pointer holds only until the table next grows or is cleared.
bool EngineGame::GameString(uint32_t index, const char** text) {
    if (index >= g_Strings.size()) return false;
    *text = g_Strings[index].c_str();
    return true;
}

CCode* EngineGame::Entry(const std::string& name) const {
    auto it = m->by_name.find(name);
    return it != m->by_name.end() ? it->second : nullptr;
}

// The old bindings are dropped first, so after a failure Entry returns null for every name.
bool EngineGame::Load(const std::vector<EngineSource>& sources, std::string* error) {
    m->entries.clear();
    m->by_name.clear();
    Script_FreeAll();
    Code_ForgetChunk();
    std::map<std::string, int32_t> script_ids;
    int32_t scripts = 0;
    for (const EngineSource& s : sources) {
        // Scripts are numbered before anything is linked, so a source can call one that comes
        // later in the list. The SCPT rows below follow the same order.
        if (s.script) script_ids[s.name] = kFunctionIdScriptBase + scripts++;
    }
    std::vector<Program> programs(sources.size());
    for (size_t i = 0; i < sources.size(); ++i) {
        Error problem;
        std::map<std::string, int32_t> locals;
        Resolver resolver;
        resolver.variable = [&](const std::string& name, int32_t kind, int32_t* id) {
            // Locals are numbered from 0 afresh in each source.
            if (kind == kTargetLocal) {
                *id = kVariableIdBase + locals.emplace(name, int32_t(locals.size())).first->second;
                return true;
            }
            const int32_t builtin = Variable_BuiltIn_Find(name.c_str());
            // A builtin wins over a game variable of the same name, and kTargetSelfOrGlobal
            // accepts nothing but builtins.
            if (kind == kTargetSelfOrGlobal || builtin >= 0) {
                *id = builtin;
                return builtin >= 0;
            }
            *id = kVariableIdBase + (kind == kTargetGlobal ? GlobalSlot(name) : InstanceSlot(name));
            return true;
        };
        resolver.function = [&](const std::string& name, int32_t* id) {
            // Scripts are looked up first, so one hides an engine function of the same name.
            auto it = script_ids.find(name);
            if (it != script_ids.end()) {
                *id = it->second;
            } else if (name == "script_execute") {
                *id = kFunctionIdScriptExecute; // the game's code is bytecode
            } else {
                return Code_Function_Find(name.c_str(), id);
            }
            return true;
        };
        resolver.string = [](const std::string& text) {
            g_Strings.push_back(text);
            return uint32_t(g_Strings.size() - 1);
        };
        if (!Assemble(sources[i].assembly, &programs[i], &problem) ||
            !Link(&programs[i], resolver, &problem)) {
            *error = sources[i].name + ": " + Describe(problem);
            return false;
        }
    }

    // CODE: count, offsets, the code blocks, then the records.
    Image& img = m->image;
    // The names are written ahead of the count, which keeps them out of the chunk's measured
    // length.
    std::vector<uint32_t> names;
    for (const EngineSource& s : sources)
        names.push_back(img.Text(s.name));
    const size_t code = img.Word(uint32_t(sources.size()));
    std::vector<size_t> slots, blocks;
    for (size_t i = 0; i < sources.size(); ++i)
        slots.push_back(img.Word(0));
    for (const Program& p : programs) {
        blocks.push_back(img.Size());
        for (uint32_t w : p.words)
            img.Word(w);
    }
    for (size_t i = 0; i < sources.size(); ++i) {
        img.Patch(slots[i], uint32_t(img.Word(names[i])));
        img.Word(uint32_t(programs[i].words.size() * 4));
        // Two 16-bit values share this word: 2 locals and argument word 1 give 0x00010002.
        img.Word(uint32_t(sources[i].locals) | (uint32_t(sources[i].argument_word) << 16));
        const size_t word3 = img.Size();
        // The distance runs from this word back to the code, so it is negative: a block at 40 and
        // a word at 100 give -60, stored as 0xFFFFFFC4.
        img.Word(uint32_t(int64_t(blocks[i]) - int64_t(word3)));
        img.Word(0);
    }
    const size_t code_length = img.Size() - code;
    // SCPT: count, offsets, then {name, code index} per script.
    std::vector<std::pair<uint32_t, uint32_t>> rows;
    for (size_t i = 0; i < sources.size(); ++i) {
        if (sources[i].script) rows.emplace_back(img.Text(sources[i].name), uint32_t(i));
    }
    const size_t scpt = img.Word(uint32_t(rows.size()));
    std::vector<size_t> script_slots;
    for (size_t i = 0; i < rows.size(); ++i)
        script_slots.push_back(img.Word(0));
    for (size_t i = 0; i < rows.size(); ++i) {
        img.Patch(script_slots[i], uint32_t(img.Word(rows[i].first)));
        img.Word(rows[i].second);
    }
    const size_t scpt_length = img.Size() - scpt;

    if (!Code_SetChunk(img.View(), code, code_length, kBytecodeNewerLayoutVersion, error) ||
        !Script_Load(img.View(), scpt, scpt_length, error)) {
        return false;
    }
    if (!Script_PrepareAll()) {
        *error = "the scripts could not be prepared";
        return false;
    }
    for (size_t i = 0; i < sources.size(); ++i) {
        // The index matches the order of the CODE records. If two sources share a name, by_name
        // keeps the later one.
        m->entries.push_back(std::make_unique<CCode>(int32_t(i), false));
        m->by_name[sources[i].name] = m->entries.back().get();
    }
    return true;
}

} // namespace zalasm
