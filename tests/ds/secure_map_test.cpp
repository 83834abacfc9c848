#include <cctype>
#include <cstdio>
#include <string>

#include "engine/core/text/base64.h"
#include "engine/core/text/sha1.h"
#include "engine/ds/ds_map.h"
#include "engine/ds/secure_map.h"
#include "tests/ds/ds_test_support.h"

namespace {

std::string g_FakeId;
std::string FakeMachineId() {
    return g_FakeId;
}

class SecureMapTest : public DsTest {
  protected:
    void SetUp() override {
        DsTest::SetUp();
        g_FakeId = "4c4c4544004a3510804eb4c04f573532";
        SecureMap_SetMachineIdSource(FakeMachineId);
    }
    void TearDown() override {
        SecureMap_SetMachineIdSource(nullptr);
        g_SecureMapTagKey = kSecureMapTagKeyDefault;
        g_SecureMapJsonHooks = {};
        DsTest::TearDown();
    }
};

TEST_F(SecureMapTest, TagIsEightyLowercaseHexDigitsTiedToTheIdentifier) {
    std::string tag = SecureMap_MachineTag();
    ASSERT_EQ(tag.size(), kSecureMapTagLength);
    for (char c : tag)
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f')) << tag;
    EXPECT_EQ(SecureMap_MachineTag(), tag);
    EXPECT_NE(SecureMap_TagOf("another-machine"), tag);
    g_SecureMapTagKey.xor_odd ^= 1; // other constants, other tag
    g_SecureMapTagKey.xor_even ^= 1;
    EXPECT_NE(SecureMap_MachineTag(), tag);
}

// The words of the two digests alternate: the second of every pair of words
// is the digest of the inserted three digits alone, which for a one-letter
// identifier can be worked out by hand.
TEST_F(SecureMapTest, TagInterleavesTheTwoDigests) {
    // Identifier "A" (65): the selector picks position 0, which is even, so
    // the inserted number is 65 ^ xor_even.
    g_SecureMapTagKey = {3, 0x01, 0x02};
    std::string tag = SecureMap_TagOf("A");
    // "064" with its zero, hashed alone, is word 1, 3, 5, 7 and 9 of the tag.
    SHA1Context context;
    SHA1_Reset(&context);
    SHA1_Input(&context, "064", 4);
    ASSERT_TRUE(SHA1_Result(&context));
    char word[9];
    for (int i = 0; i < 5; ++i) {
        std::snprintf(word, sizeof word, "%08x", context.hash[i]);
        EXPECT_EQ(tag.substr(16 * i + 8, 8), word) << i;
    }
    SHA1_Reset(&context);
    SHA1_Input(&context, "064A", 5); // "A" with "064" inserted at 0, and its zero
    ASSERT_TRUE(SHA1_Result(&context));
    for (int i = 0; i < 5; ++i) {
        std::snprintf(word, sizeof word, "%08x", context.hash[i]);
        EXPECT_EQ(tag.substr(16 * i, 8), word) << i;
    }
}

TEST_F(SecureMapTest, EncodeAndDecodeOnOneMachine) {
    const std::string json = "{ \"k\": 1.0 }";
    std::string data = SecureMap_Encode(json);
    EXPECT_EQ(data.size(), 80 + 4 * ((json.size() + 1 + 2) / 3));
    std::string back;
    ASSERT_TRUE(SecureMap_Decode(data, &back));
    EXPECT_EQ(back, json);

    std::string tampered = data;
    tampered[5] = tampered[5] == 'a' ? 'b' : 'a';
    EXPECT_FALSE(SecureMap_Decode(tampered, &back));
    EXPECT_FALSE(SecureMap_Decode(data.substr(0, 40), &back));
    EXPECT_FALSE(SecureMap_Decode(data.substr(0, 80) + "!!!!", &back));

    g_FakeId = "some-other-machine";
    EXPECT_FALSE(SecureMap_Decode(data, &back));
}

// The JSON writer and reader come from the file layer; here they are
// stand-ins that record what passes through.
TEST_F(SecureMapTest, SaveAndLoadGoThroughTheJsonHooks) {
    static std::string last_parsed;
    g_SecureMapJsonHooks.to_json = [](int32_t id, std::string* json) {
        if (GetDsMap(id) == nullptr) return false;
        *json = "{ \"id\": " + std::to_string(id) + " }";
        return true;
    };
    g_SecureMapJsonHooks.from_json = [](const char* json) {
        last_parsed = json;
        return last_parsed.front() == '{' ? DsMap_Create() : -1;
    };
    int32_t id = DsMap_Create();
    std::string saved = SecureMap_Save(id);
    int32_t loaded = SecureMap_Load(saved);
    EXPECT_EQ(last_parsed, "{ \"id\": 0 }");
    EXPECT_TRUE(DS_Exists(loaded, DS_TYPE_MAP));
    EXPECT_NE(loaded, id);

    SecureMap_Load(SecureMap_Save(42)); // no such map: saved as "{ }"
    EXPECT_EQ(last_parsed, "{ }");
    EXPECT_EQ(SecureMap_Load(SecureMap_MachineTag() + Base64_Encode("x", 2)), -1); // does not parse
    g_FakeId = "elsewhere";
    EXPECT_EQ(SecureMap_Load(saved), -1);
}

TEST_F(SecureMapTest, MachineIdComesFromTheSystemOrTheFallback) {
    SecureMap_SetMachineIdSource(nullptr);
    std::string id = SecureMap_MachineId();
    EXPECT_FALSE(id.empty());
    EXPECT_EQ(id.find_first_of(" \t\r\n"), std::string::npos);
    EXPECT_EQ(SecureMap_TagOf(""), SecureMap_TagOf(kSecureMapFallbackId));
}

} // namespace
