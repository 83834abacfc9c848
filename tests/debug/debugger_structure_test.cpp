// The game-structure packet of a small bytecode game, asked by a debugger
// client of the real engine run, read section by section; and the record of
// global names sent that later state replies consult.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "engine/core/builtins/builtins.h"
#include "engine/core/object/code.h"
#include "engine/core/object/object_base.h"
#include "engine/core/object/variables.h"
#include "engine/debug/debugger/debug_commands.h"
#include "engine/debug/debugger/debug_state.h"
#include "engine/debug/debugger/debug_structure.h"
#include "engine/runner/data/data_format.h"
#include "engine/runner/data/string_table.h"
#include "engine/services/os_queries.h"
#include "tests/debug/support/debugger_client.h"
#include "tools/zalasm/zalasm.h"

namespace debug_test {
namespace {

// What a test reads back of the packet.
struct Structure {
    std::map<std::string, int32_t> code;       // name -> index (entries with bytecode)
    std::map<std::string, uint32_t> code_size; // name -> block size
    uint32_t objects = 0;
    std::string object_name;
    uint32_t object_flags = 0;
    // One count per event type, in type order, appended for each object read. With the single
    // object of this game the position in the vector is the event type itself.
    std::vector<uint32_t> event_counts;
    std::string step_code;
    // Overwritten by each event read, so it ends as the last one's address. The game has one
    // event, which makes that the step event's.
    uint64_t step_address = 0;
    std::vector<std::string> scripts;
    int32_t script_code = -1;
    uint64_t script_address = 0;
    uint32_t functions = 0;
    std::string first_function;
    uint32_t builtin_variables = 0;
    std::map<std::string, int32_t> globals;
    // The ids here are instance slots with kDebugInstanceIdBase added, whereas the ids in globals
    // are the plain slots.
    std::map<std::string, int32_t> instance_names;
    std::vector<std::string> rooms;
    uint32_t room_code = 0;
    uint32_t room_instances = 0;
    int32_t instance_code = -1;
    std::string instance_name;
    uint32_t strings = 0;
    std::vector<std::string> timelines;
    std::vector<uint32_t> moment_times;
    uint64_t moment_address = 0;
};

// A test starts the game first, then calls Read as often as it likes, each call sending a new
// request. Starting a second game inside one test takes a TearDown and a SetUp in between, as the
// tests below do.
class DebuggerStructure : public DebuggerRun {
  protected:
    // Five one-instruction code entries: a step handler, a script, one left
    // unused, a placed instance's creation code and a timeline moment. The
    // room has no creation code (a headless run ends after running it).
    void StartStructureGame(int32_t major_version) { StartStructureGame(major_version, major_version >= 2); }
    void StartStructureGame(int32_t major_version, bool with_debug_file) {
        g_GameDataHooks.get_link_record = nullptr;
        zalasm::Program program;
        zalasm::Error error;
        // The same assembled words serve all five entries. A failed assertion here leaves only
        // this helper, not the test that called it.
        ASSERT_TRUE(zalasm::Assemble("push.i 1\npopz.i", &program, &error));
        game.code.clear();
        // The order of the names fixes the indices used further down: step 0, script 1, room 2,
        // inst 3, moment 4. Reordering them would break the object, script, timeline and
        // creation-code references as well as the indices the tests expect.
        for (const char* name :
             {"zal_gs_step", "zal_gs_script", "zal_gs_room", "zal_gs_inst", "zal_gs_moment"})
            game.code.push_back(datapack::CodeEntry{name, program.words, 0, 0});
        game.header.major_version = major_version;
        game.global_variable_count = 1;
        game.instance_variable_count = 1;
        game.variables = {{"zal_mine", kTargetSelf, 0, {}}, {"zal_progress", kTargetGlobal, 0, {}}};
        game.scripts = {{"scrGs", 1}};
        // One moment at time 5 that runs code entry 4, "zal_gs_moment".
        game.timelines = {{"tlGs", {{5, 4}}}};
        game.objects = {datapack::ObjectWithEvents("oGs", {{ev_step, 0, 0}})};
        datapack::Room room;
        room.name = "rmGs";
        datapack::RoomInstance placed;
        placed.object = 0;
        placed.id = 100001;
        placed.creation_code = 3;
        room.instances = {placed};
        game.rooms = {room};
        // The file is written or removed before Start, so the run begins with the folder already
        // in its intended state.
        WriteDebugFile(with_debug_file);
        Start();
        ServeAndLogin();
    }

    // Beside the game: a debug-information file whose INST table names the
    // one placed instance "zal_placed" (offsets from the file's start).
    void WriteDebugFile(bool present) {
        const std::filesystem::path path = scratch / "game/data.qbdebug";
        std::filesystem::create_directories(scratch / "game");
        // Removal comes before the check of present, so a run that wants no file does not pick up
        // one left in the same folder.
        std::filesystem::remove(path);
        if (!present) return;
        std::vector<uint8_t> bytes;
        // Appends the lowest byte first: 32 becomes 20 00 00 00 in hexadecimal.
        auto word = [&](uint32_t w) {
            for (int i = 0; i < 4; ++i)
                bytes.push_back(uint8_t(w >> (8 * i)));
        };
        word(data_format::kTagForm);
        // Chunk sizes leave out their own eight-byte tag and size. The file has 40 bytes, so the
        // outer chunk says 32; the inner one holds three words and twelve bytes of text, so it
        // says 24.
        word(32);
        word(data_format::kTagINST);
        word(24);
        word(1);  // one entry
        // The count stands at byte 16 and this word at byte 20, so the record starts at 24. The
        // record is one word, which puts the name at 28. A longer table would move both offsets.
        word(24); // its record
        word(28); // the record's name
        // The explicit length keeps the two zero bytes after the ten letters; built from the
        // literal alone, the string would stop at the first zero and the name would lose its
        // terminator.
        for (const char c : std::string("zal_placed\0\0", 12))
            bytes.push_back(uint8_t(c));
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the game starts.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // Walks the engine's list of code entries and gives the address of the named entry's bytecode,
    // the value the packet is expected to carry. The result is 0 if no entry has both that name
    // and bytecode.
    static uint64_t AddressOf(const char* name) {
        for (CCode* e = Code_FirstEntry(); e != nullptr; e = e->next)
            if (e->name == name && e->code != nullptr)
                return uint64_t(reinterpret_cast<uintptr_t>(e->code->code));
        return 0;
    }

    // Takes the fields strictly in wire order, including those no test needs, because a field
    // skipped or read at the wrong width would shift everything after it. version2 must match the
    // running game's data layout, since the older layout has two extra parts.
    Structure Read(bool version2) {
        Structure s;
        ReplyReader r = Ask(Request(kDebugCmdGameStructure));
        EXPECT_EQ(r.U32(), kDebugMagic);
        // The second word counts the whole reply, header included.
        EXPECT_EQ(r.U32(), uint32_t(r.All().size()));
        EXPECT_EQ(r.U32(), uint32_t(kDebugCmdGameStructure));
        EXPECT_EQ(r.U32(), kDebugTagVersion);
        EXPECT_EQ(r.U32(), 9u);
        EXPECT_EQ(r.U32(), uint32_t(OS_GetType()));

        EXPECT_EQ(r.U32(), kDebugTagCode);
        const uint32_t entries = r.U32();
        EXPECT_EQ(entries, uint32_t(Code_EntryCount()));
        for (uint32_t i = 0; i < entries; ++i) {
            const int32_t index = r.S32();
            const std::string name = r.String();
            const uint32_t size = r.U32();
            // The bytecode is padded to a multiple of four while the size sent is the unpadded
            // one: a size of 9 takes 12 bytes, a size of 8 takes 8. The bytes are read only to get
            // past them.
            std::vector<uint8_t> block((size + 3) & ~3u);
            for (auto& b : block)
                b = r.Get<uint8_t>();
            s.code[name] = index;
            s.code_size[name] = size;
        }

        EXPECT_EQ(r.U32(), kDebugTagObjects);
        s.objects = r.U32();
        for (uint32_t o = 0; o < s.objects; ++o) {
            r.U32();
            s.object_flags = r.U32();
            for (int k = 0; k < 4; ++k)
                r.U32();
            s.object_name = r.String();
            for (int type = 0; type < kDebugEventTypes; ++type) {
                const uint32_t n = r.U32();
                s.event_counts.push_back(n);
                for (uint32_t e = 0; e < n; ++e) {
                    r.U32();
                    r.U32();
                    s.step_address = r.U64();
                    s.step_code = r.String();
                }
            }
        }

        EXPECT_EQ(r.U32(), kDebugTagScripts);
        const uint32_t scripts = r.U32();
        for (uint32_t i = 0; i < scripts; ++i) {
            s.script_code = r.S32();
            // A script with a negative code index has no addresses; its name follows directly.
            if (s.script_code >= 0) {
                s.script_address = r.U64();
                EXPECT_EQ(r.U64(), s.script_address); // the script starts at its bytecode's start
            }
            s.scripts.push_back(r.String());
        }

        EXPECT_EQ(r.U32(), kDebugTagFunctions);
        s.functions = r.U32();
        for (uint32_t i = 0; i < s.functions; ++i) {
            const std::string name = r.String();
            if (i == 0) s.first_function = name;
        }
        if (!version2) {
            s.builtin_variables = r.U32();
            for (uint32_t i = 0; i < s.builtin_variables; ++i)
                r.String();
        }
        // Two tables of the same shape follow each other, globals first, so one loop fills both
        // maps.
        for (auto* names : {&s.globals, &s.instance_names}) {
            const uint32_t n = r.U32();
            for (uint32_t i = 0; i < n; ++i) {
                // The id precedes its name on the wire, so it is read in a statement of its own
                // before the name is used as the key.
                const int32_t id = r.S32();
                (*names)[r.String()] = id;
            }
        }
        const uint32_t tables = r.U32();
        for (uint32_t t = 0; t < tables; ++t) {
            r.String();
            const uint32_t n = r.U32();
            for (uint32_t j = 0; j < n; ++j) {
                // Ids restart in every table: the first name of each has kDebugLocalIdBase, the
                // second one more, and so on.
                EXPECT_EQ(r.S32(), int32_t(kDebugLocalIdBase + j));
                r.String();
            }
        }
        if (!version2) {
            r.U64();
            s.strings = r.U32();
            for (uint32_t i = 0; i < s.strings; ++i)
                r.String();
        }

        EXPECT_EQ(r.U32(), kDebugTagCreationCode);
        const uint32_t rooms = r.U32();
        for (uint32_t i = 0; i < rooms; ++i) {
            s.rooms.push_back(r.String());
            s.room_code = r.U32();
            // The address is present only if the room has creation code. The placed instances
            // below differ: their address is read whatever their code index is.
            if (s.room_code != 0xFFFFFFFFu) r.U64();
            s.room_instances = r.U32();
            for (uint32_t k = 0; k < s.room_instances; ++k) {
                s.instance_code = r.S32();
                r.U64();
                s.instance_name = r.String();
                r.U32();
            }
        }

        EXPECT_EQ(r.U32(), kDebugTagTimelines);
        const uint32_t timelines = r.U32();
        for (uint32_t i = 0; i < timelines; ++i) {
            s.timelines.push_back(r.String());
            const uint32_t moments = r.U32();
            for (uint32_t m = 0; m < moments; ++m) {
                s.moment_times.push_back(r.U32());
                r.U32();
                s.moment_address = r.U64();
            }
        }
        // Nothing may remain: a section longer than this reader expects shows up here even if
        // every earlier check passed.
        EXPECT_EQ(r.Left(), 0u);
        return s;
    }
};

// Both data layouts: the older one adds the builtin-variable names and the
// string table to the function section. The newer run has a debug-information
// file naming the placed instance.
TEST_F(DebuggerStructure, ThePacketDescribesTheGameSectionBySection) {
    for (const int32_t major : {1, 2}) {
        SCOPED_TRACE(major);
        if (major == 2) {
            // The fixture was set up once for the first pass, so the second layout needs its own
            // teardown and setup before another game can start.
            TearDown();
            SetUp();
        }
        StartStructureGame(major);
        const Structure s = Read(major >= 2);
        EXPECT_EQ(s.code.at("zal_gs_step"), 0);
        EXPECT_EQ(s.code.at("zal_gs_moment"), 4);
        EXPECT_EQ(s.code_size.at("zal_gs_step"), uint32_t(Code_FirstEntry()->code->size));
        EXPECT_EQ(s.objects, 1u);
        EXPECT_EQ(s.object_name, "oGs");
        EXPECT_EQ(s.object_flags, 2u); // visible only
        ASSERT_EQ(s.event_counts.size(), 15u);
        // Types without events still send a count of zero, so the whole range is compared and only
        // ev_step may hold one.
        for (int type = 0; type < 15; ++type)
            EXPECT_EQ(s.event_counts[type], type == ev_step ? 1u : 0u) << type;
        EXPECT_EQ(s.step_code, "zal_gs_step");
        EXPECT_EQ(s.step_address, AddressOf("zal_gs_step"));
        EXPECT_EQ(s.scripts, std::vector<std::string>{"scrGs"});
        EXPECT_EQ(s.script_code, 1);
        EXPECT_EQ(s.script_address, AddressOf("zal_gs_script"));
        EXPECT_EQ(s.functions, uint32_t(Code_Function_Count()));
        EXPECT_FALSE(s.first_function.empty());
        EXPECT_EQ(s.globals.at("zal_progress"), Variable_GlobalSlotFromName("zal_progress"));
        EXPECT_EQ(s.instance_names.at("zal_mine"),
                  kDebugInstanceIdBase + Variable_InstanceSlotFromName("zal_mine"));
        EXPECT_EQ(s.rooms, std::vector<std::string>{"rmGs"});
        EXPECT_EQ(s.room_code, 0xFFFFFFFFu); // no creation code
        EXPECT_EQ(s.room_instances, 1u);
        EXPECT_EQ(s.instance_code, 3);
        EXPECT_EQ(s.instance_name, major >= 2 ? "zal_placed" : "<null>"); // without a debug-information file
        EXPECT_EQ(s.timelines, std::vector<std::string>{"tlGs"});
        EXPECT_EQ(s.moment_times, std::vector<uint32_t>{5});
        EXPECT_EQ(s.moment_address, AddressOf("zal_gs_moment"));
        if (major < 2) {
            EXPECT_GT(s.builtin_variables, 0u);
            EXPECT_EQ(s.strings, g_StringTable.count);
        }
    }
}

// A game loaded after one that had a debug-information file, without one of
// its own, keeps nothing of the other's.
TEST_F(DebuggerStructure, ALaterGameWithoutADebugFileKeepsNoneOfTheEarlierOne) {
    StartStructureGame(2);
    EXPECT_EQ(Read(true).instance_name, "zal_placed");
    EXPECT_GT(Ask(Request(kDebugCmdDebugInfo)).All().size(), 12u);
    TearDown();
    SetUp();
    // The file has to be refused explicitly, because the overload with one argument writes it for
    // version 2.
    StartStructureGame(2, false);
    EXPECT_EQ(Read(true).instance_name, "<null>");
    // An empty answer is three words: the magic, the length 12 and a zero. That is why the earlier
    // game's reply had to be longer than 12 bytes.
    EXPECT_EQ(Ask(Request(kDebugCmdDebugInfo)).All(), (Packet().U32(kDebugMagic).U32(12).U32(0).bytes));
}

TEST_F(DebuggerStructure, AGlobalNameIsSentOnce) {
    StartStructureGame(2);
    const int32_t sent = Variable_GlobalSlotFromName("zal_progress");
    EXPECT_TRUE(Debug_GlobalNameUnsent(sent)); // no packet yet: unsent and not marked
    EXPECT_TRUE(Debug_GlobalNameUnsent(sent));
    Read(true);
    EXPECT_FALSE(Debug_GlobalNameUnsent(sent));
    // Once a packet has been sent, asking also marks: slot 300 is unsent at the first question and
    // sent at the second. Slot 100000 is not recorded, so it is still unsent when asked again.
    EXPECT_TRUE(Debug_GlobalNameUnsent(300));
    EXPECT_FALSE(Debug_GlobalNameUnsent(300));
    EXPECT_TRUE(Debug_GlobalNameUnsent(100000));
    EXPECT_TRUE(Debug_GlobalNameUnsent(100000));

    // In a state reply the names the packet carried are an empty name field;
    // a global made after the packet is named once, then empty too.
    const Structure s = Read(true);
    std::set<int32_t> named;
    for (const auto& [name, slot] : s.globals)
        named.insert(slot);
    // This slot is obtained after the packet was read, so its name cannot have been in it. Both
    // globals are then given numbers so that the state reply lists them.
    const int32_t later = Variable_SlotFromName(g_GlobalObject, "zal_later");
    ASSERT_GE(later, 0);
    ASSERT_EQ(named.count(later), 0u);
    *g_GlobalObject->GetOrCreateSlot(later) = RValue(4.0);
    *g_GlobalObject->GetOrCreateSlot(sent) = RValue(2.0);
    // The same request goes out twice. The first reply spells out the names the packet lacked, and
    // sending them marks them, so the second has only empty name fields.
    for (const bool first : {true, false}) {
        ReplyReader r = Ask(Request(kDebugCmdState, Packet().S32(kDebugSectionGlobals).bytes));
        for (int i = 0; i < 4; ++i)
            r.U32();
        const uint32_t globals = r.U32();
        std::set<int32_t> seen;
        for (uint32_t i = 0; i < globals; ++i) {
            const int32_t slot = r.S32();
            seen.insert(slot);
            if (first && named.count(slot) == 0) {
                const char* name = Variable_GlobalName(slot);
                const std::string got = r.String();
                EXPECT_EQ(got, name != nullptr ? name : "<null>") << slot;
                if (slot == later) EXPECT_EQ(got, "zal_later");
            } else {
                // An empty name is a single zero word with no text behind it, so it is read as a
                // number.
                EXPECT_EQ(r.U32(), 0u) << slot << " " << first;
            }
            // Only a number is followed by the eight bytes read next, so any other kind stops the
            // test instead of misreading the rest.
            ASSERT_EQ(r.U32(), 0u); // a number
            r.F64();
        }
        EXPECT_EQ(seen.count(later), 1u);
        EXPECT_EQ(seen.count(sent), 1u);
    }
}

TEST_F(DebuggerStructure, ADamagedRequestGetsNoReply) {
    StartStructureGame(2);
    Bytes wrong_magic = Request(kDebugCmdGameStructure);
    wrong_magic[0] = 0;
    Bytes undersize = Request(kDebugCmdGameStructure);
    const uint32_t tiny = 8;
    // Only the word at byte offset 8 changes, to 8; the packet is still sent at its full length.
    std::memcpy(undersize.data() + 8, &tiny, 4);
    for (const Bytes& packet : {wrong_magic, undersize}) {
        Send(packet);
        EXPECT_TRUE(Quiet(3).empty());
        EXPECT_TRUE(Debug_IsConnected());
    }
    // A proper request on the same connection is still answered after both damaged ones.
    EXPECT_EQ(Read(true).objects, 1u);
}

} // namespace
} // namespace debug_test
