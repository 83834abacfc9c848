/*
 * Checks the text forms of the data structures in two halves. The first is table-driven: each
 * Family supplies callbacks that build, empty and probe one kind of structure, and the tests write
 * it, read it back and compare the texts, also with damaged and legacy records. The second covers
 * the secure form of maps, with the save-file, JSON and buffer hooks replaced by in-memory
 * versions. Those hooks are globals, so the fixture saves them before replacing them and restores
 * them afterwards.
 */
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/text/stream.h"
#include "engine/ds/ds_map.h"
#include "engine/ds/ds_text.h"
#include "engine/ds/secure_map.h"
#include "tests/ds/ds_builtins_test_support.h"

namespace {

using TextFormBuiltinTest = DsBuiltinTest;

// One kind of structure for the round-trip test. The callbacks hide how the kinds differ in
// arguments and order; whatever order a kind stores its values in, second must return the v2 given
// to make_filled.
struct Family {
    const char* prefix;
    // Makes a structure through the builtins and fills it with v1..v3.
    std::function<Val(const Val& v1, const Val& v2, const Val& v3)> make_filled;
    std::function<Val()> make_empty;
    // Reads element "two" back through a builtin of the family.
    std::function<Val(const Val& id)> second;
};

// Goes through Number, so a create that does not return a real fails the test here; the id is
// wrapped again to serve as an argument.
Val Make(const char* create, std::initializer_list<Val> args = {}) {
    return Val(DsBuiltinTest::Number(create, args));
}

// Each family places v2 where one plain lookup finds it: list index 1, map key 2, grid cell (1,
// 1), stack top, queue head or highest priority.
std::vector<Family> Families() {
    using T = DsBuiltinTest;
    return {
        {"ds_list",
         [](const Val& a, const Val& b, const Val& c) {
             Val id = Make("ds_list_create");
             T::Call("ds_list_add", {id, a, b, c});
             return id;
         },
         [] { return Make("ds_list_create"); },
         [](const Val& id) {
             return T::Call("ds_list_find_value", {id, Val(1.0)});
         }},
        {"ds_map",
         [](const Val& a, const Val& b, const Val& c) {
             Val id = Make("ds_map_create");
             T::Call("ds_map_add", {id, Val::Str("a"), a});
             // A numeric key between two text keys, so the text form has to carry both kinds of
             // key.
             T::Call("ds_map_add", {id, Val(2.0), b});
             T::Call("ds_map_add", {id, Val::Str("c"), c});
             return id;
         },
         [] { return Make("ds_map_create"); },
         [](const Val& id) {
             return T::Call("ds_map_find_value", {id, Val(2.0)});
         }},
        {"ds_grid",
         [](const Val& a, const Val& b, const Val& c) {
             Val id = Make("ds_grid_create", {Val(3.0), Val(2.0)});
             T::Call("ds_grid_set", {id, Val(0.0), Val(0.0), a});
             T::Call("ds_grid_set", {id, Val(1.0), Val(1.0), b});
             T::Call("ds_grid_set", {id, Val(2.0), Val(0.0), c});
             return id;
         },
         [] {
             // Smaller than the 3 by 2 source, so a successful read has to change the size as well
             // as the cells.
             return Make("ds_grid_create", {Val(1.0), Val(1.0)});
         },
         [](const Val& id) {
             return T::Call("ds_grid_get", {id, Val(1.0), Val(1.0)});
         }},
        {"ds_stack",
         [](const Val& a, const Val& b, const Val& c) {
             Val id = Make("ds_stack_create");
             // b is pushed last so that ds_stack_top finds it.
             T::Call("ds_stack_push", {id, a, c, b});
             return id;
         },
         [] { return Make("ds_stack_create"); }, [](const Val& id) { return T::Call("ds_stack_top", {id}); }},
        {"ds_queue",
         [](const Val& a, const Val& b, const Val& c) {
             Val id = Make("ds_queue_create");
             // The leading 0 is a throwaway. Once it is dequeued the order is b, c, a, so the
             // writer has to start at the moved head and still include what was added later.
             T::Call("ds_queue_enqueue", {id, Val(0.0), b, c});
             T::Call("ds_queue_dequeue", {id}); // the head moves off slot 0
             T::Call("ds_queue_enqueue", {id, a});
             return id;
         },
         [] { return Make("ds_queue_create"); },
         [](const Val& id) { return T::Call("ds_queue_head", {id}); }},
        {"ds_priority",
         [](const Val& a, const Val& b, const Val& c) {
             Val id = Make("ds_priority_create");
             T::Call("ds_priority_add", {id, a, Val(1.0)});
             T::Call("ds_priority_add", {id, b, Val(9.0)});
             // This priority is passed as text instead of a number; b with 9 must still come out
             // as the maximum.
             T::Call("ds_priority_add", {id, c, Val::Str("5")});
             return id;
         },
         [] { return Make("ds_priority_create"); },
         [](const Val& id) { return T::Call("ds_priority_find_max", {id}); }},
    };
}

// The text is copied into the returned string before the local Val releases its own.
std::string Write(const std::string& prefix, const Val& id) {
    Val text = DsBuiltinTest::Call((prefix + "_write").c_str(), {id});
    EXPECT_EQ(text.v.Kind(), VALUE_STRING);
    return RValue_TextOrEmpty(*text);
}

// Every family writes its text form and reads it back into another structure
// to the same text; a cut or damaged text leaves the reader as it was.
TEST_F(TextFormBuiltinTest, WriteThenReadRoundTrips) {
    for (const Family& f : Families()) {
        SCOPED_TRACE(f.prefix);
        std::string p = f.prefix;
        // The three values differ in kind: an integer too large for 32 bits, a string and a
        // fraction.
        Val source = f.make_filled(Val::I64(int64_t{1} << 40), Val::Str("two"), Val(2.5));
        std::string text = Write(p, source);
        ASSERT_FALSE(text.empty());

        Val copy = f.make_empty();
        // Taken while copy is still empty; it is the reference the damaged reads are compared with
        // below.
        std::string empty_text = Write(p, copy);
        Call((p + "_read").c_str(), {copy, Val::Str(text.c_str())});
        EXPECT_EQ(Write(p, copy), text);
        EXPECT_STREQ(RValue_TextOrEmpty(*f.second(copy)), "two");

        // The same structure takes every bad text in turn, so anything a failed read left behind
        // would show in the next comparison. The texts include one short of its last two
        // characters, one cut to eight, and one that starts with "ZZ", which is not hexadecimal.
        Val damaged = f.make_empty();
        for (std::string bad : {text.substr(0, text.size() - 2), text.substr(0, 8), std::string("ZZ") + text,
                                std::string("")}) {
            Call((p + "_read").c_str(), {damaged, Val::Str(bad.c_str())});
            EXPECT_EQ(Write(p, damaged), empty_text) << bad;
        }
        // A damaged text is refused quietly: no missing-structure report and no fatal error.
        EXPECT_EQ(MissingReports(), 0);
        EXPECT_TRUE(Fatal().empty());
    }
}

// A record whose values are in the legacy encoding (kind, an ignored double,
// then the text) is read as such only when the third argument asks for it.
TEST_F(TextFormBuiltinTest, LegacyFlagOfTheReads) {
    auto legacy_value = [](CStream& s, const char* text) {
        s.WriteInteger(VALUE_STRING);
        s.WriteDouble(0);
        s.WriteString(text);
    };
    struct Case {
        const char* prefix;
        std::function<void(CStream&)> record;
        // The flag is not a plain test for nonzero: 1.0, 2.0 and true ask for the legacy encoding,
        // while -1.0 in not_legacy does not.
        Val legacy;     // third argument that asks for the legacy encoding
        Val not_legacy; // third argument that does not
    } cases[] = {
        {"ds_list",
         [&](CStream& s) { s.WriteInteger(kDsTextList), s.WriteInteger(1), legacy_value(s, "old"); },
         Val(1.0), Val(0.0)},
        {"ds_stack",
         [&](CStream& s) { s.WriteInteger(kDsTextStack), s.WriteInteger(1), legacy_value(s, "old"); },
         Val(0.5 + 0.5), Val(0.0)},
        {"ds_grid",
         [&](CStream& s) {
             // A grid record carries two sizes before its cells, where the other kinds carry a
             // single count.
             s.WriteInteger(kDsTextGrid), s.WriteInteger(1), s.WriteInteger(1);
             legacy_value(s, "old");
         },
         Val(2.0), Val(-1.0)},
        {"ds_priority",
         [&](CStream& s) {
             // One priority-queue entry takes two encoded values, so a count of 1 is followed by
             // both "1" and "old".
             s.WriteInteger(kDsTextPriority), s.WriteInteger(1);
             legacy_value(s, "1");
             legacy_value(s, "old");
         },
         Val::Bool(true), Val::Bool(false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        ResetTables();
        std::string p = c.prefix;
        CStream stream;
        c.record(stream);
        Val text = Val::Str(DsText_FromStream(stream).c_str());
        // Only the grid needs arguments to be created.
        Val id =
            p == "ds_grid" ? Make("ds_grid_create", {Val(1.0), Val(1.0)}) : Make((p + "_create").c_str());
        const std::string old_hex = "6F6C64"; // "old" in hexadecimal
        // The order of the three reads matters because they share one structure. The two that must
        // not find "old" come first; after a successful legacy read the text would already be
        // there. The middle read shows that leaving the argument out means not legacy.
        Call((p + "_read").c_str(), {id, text, c.not_legacy});
        EXPECT_EQ(Write(p, id).find(old_hex), std::string::npos);
        Call((p + "_read").c_str(), {id, text});
        EXPECT_EQ(Write(p, id).find(old_hex), std::string::npos);
        Call((p + "_read").c_str(), {id, text, c.legacy});
        EXPECT_NE(Write(p, id).find(old_hex), std::string::npos);
    }
}

TEST_F(TextFormBuiltinTest, ReadWithoutItsTextIsAnArgumentCountError) {
    Val l = Make("ds_list_create");
    // The builtin caller rejects the call for its argument count. The message says 2 expected
    // because the third argument is optional.
    Call("ds_list_read", {l});
    EXPECT_EQ(Fatal(),
              (std::vector<std::string>{"ds_list_read() - wrong number of arguments (1 given, 2 expected)"}));
}

// The secure form through the save area and through a buffer: the map's
// JSON text is produced and parsed by the file layer, stood in for here.
class SecureMapBuiltinTest : public DsBuiltinTest {
  protected:
    void SetUp() override {
        DsBuiltinTest::SetUp();
        // Copies are taken before any hook is replaced, so TearDown can put the previous ones back
        // for later tests.
        m_savedRunner = g_RunnerHooks;
        m_savedJson = g_SecureMapJsonHooks;
        m_savedBuffer = g_DsBufferHooks;
        // The hook lambdas capture nothing and share static storage, which outlives each fixture
        // and so has to be emptied for every test.
        Files().clear();
        Buffer().clear();
        Position() = 0;
        g_RunnerHooks.write_save_file = [](const std::string& name, const std::string& data) {
            Files()[name] = data;
            return true;
        };
        g_RunnerHooks.read_save_file = [](const std::string& name, std::string& data) {
            auto it = Files().find(name);
            if (it == Files().end()) return false;
            data = it->second;
            return true;
        };
        // Stands in for the JSON writer with just the entry count: a map with one entry becomes
        // {"size":1}. It returns false for an id without a map.
        g_SecureMapJsonHooks.to_json = [](int32_t id, std::string* json) {
            CDS_Map* map = g_DsMaps.Get(id);
            if (map == nullptr) return false;
            *json = "{\"size\":" + std::to_string(map->Size()) + "}";
            return true;
        };
        g_SecureMapJsonHooks.from_json = [](const char* json) {
            // Checks only the outer braces, which is enough to refuse a cut text. An empty text
            // stops at the first test, since json[0] is then the terminator, so back() is not
            // reached.
            if (json[0] != '{' || std::string(json).back() != '}') return -1;
            int32_t id = DsMap_Create();
            // The whole JSON text is kept under the key "json", where JsonOf looks for it.
            g_DsMaps.Get(id)->AddCValues("json", 0, json);
            return id;
        };
        // Buffer 1 is the only one that exists here; writes append to it, and any other number
        // fails with -1.
        g_DsBufferHooks.write_text = [](int32_t buffer, const std::string& text) {
            if (buffer != 1) return -1.0;
            Buffer() += text;
            return 0.0;
        };
        g_DsBufferHooks.read_bytes = [](int32_t buffer, size_t max, std::string* out) {
            if (buffer != 1) return false;
            *out = Buffer().substr(Position(), max);
            // Advances by what was really taken, not by max, so the position cannot pass the end
            // of the text.
            Position() += out->size();
            return true;
        };
    }
    void TearDown() override {
        g_RunnerHooks = m_savedRunner;
        g_SecureMapJsonHooks = m_savedJson;
        g_DsBufferHooks = m_savedBuffer;
        DsBuiltinTest::TearDown();
    }

    static std::map<std::string, std::string>& Files() {
        static std::map<std::string, std::string> files;
        return files;
    }
    static std::string& Buffer() {
        static std::string buffer;
        return buffer;
    }
    static size_t& Position() {
        static size_t position;
        return position;
    }

    // The id must belong to a live map. The result is empty when the map has no "json" entry, as
    // with a map that from_json did not make.
    static std::string JsonOf(double map) {
        const DsMapEntry* entry = g_DsMaps.Get(static_cast<int32_t>(map))->Find(*Val::Str("json"));
        return entry != nullptr ? RValue_TextOrEmpty(entry->value) : "";
    }

  private:
    RunnerHooks m_savedRunner;
    SecureMapJsonHooks m_savedJson;
    DsBufferHooks m_savedBuffer;
};

TEST_F(SecureMapBuiltinTest, SaveAndLoadThroughFileAndBuffer) {
    Val m = Make("ds_map_create");
    Call("ds_map_add", {m, Val::Str("k"), Val(1.0)});
    EXPECT_EQ(Number("ds_map_secure_save", {m, Val::Str("save.dat")}), 0);
    ASSERT_EQ(Files().count("save.dat"), 1u);
    // The file holds exactly the encoded JSON and nothing around it.
    EXPECT_EQ(Files()["save.dat"], SecureMap_Encode("{\"size\":1}"));
    double loaded = Number("ds_map_secure_load", {Val::Str("save.dat")});
    EXPECT_EQ(JsonOf(loaded), "{\"size\":1}");

    EXPECT_EQ(Number("ds_map_secure_save", {Val(40.0), Val::Str("none.dat")}), 0); // no map: "{ }"
    EXPECT_EQ(JsonOf(Number("ds_map_secure_load", {Val::Str("none.dat")})), "{ }");

    EXPECT_EQ(Number("ds_map_secure_save_buffer", {m, Val(1.0)}), 0);
    // The buffer was empty before, so equality shows that both save paths produce the same encoded
    // text.
    EXPECT_EQ(Buffer(), Files()["save.dat"]);
    EXPECT_EQ(JsonOf(Number("ds_map_secure_load_buffer", {Val(1.0)})), "{\"size\":1}");
    // The load consumed the buffer to its end.
    EXPECT_EQ(Position(), Buffer().size());

    struct Failure {
        const char* what;
        std::function<double()> load;
    } failures[] = {
        {"no file", [] { return Number("ds_map_secure_load", {Val::Str("absent.dat")}); }},
        {"another machine's tag",
         [] {
             // Changes the first character of a good file; choosing between 'a' and 'b' guarantees
             // a difference whatever stood there.
             Files()["other.dat"] = Files()["save.dat"];
             Files()["other.dat"][0] = Files()["other.dat"][0] == 'a' ? 'b' : 'a';
             return Number("ds_map_secure_load", {Val::Str("other.dat")});
         }},
        {"cut payload",
         [] {
             // The full tag stays and three characters follow it, so the refusal cannot come from
             // a shortened tag.
             Files()["cut.dat"] = Files()["save.dat"].substr(0, kSecureMapTagLength + 3);
             return Number("ds_map_secure_load", {Val::Str("cut.dat")});
         }},
        {"no buffer", [] { return Number("ds_map_secure_load_buffer", {Val(2.0)}); }},
    };
    // Counted before the loop, which is where the loads actually run. A load that fails with -1
    // must not leave a half-made map in the table.
    int32_t maps = DS_CountMaps();
    for (const Failure& f : failures)
        EXPECT_EQ(f.load(), -1) << f.what;
    EXPECT_EQ(DS_CountMaps(), maps);
    EXPECT_EQ(MissingReports(), 0);
}

} // namespace
