#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "engine/core/text/crc32.h"

namespace {

TEST(Crc32, CheckValueIsTheComplementOfTheCommonCrc) {
    CRC32_Init();
    EXPECT_EQ(CRC32_Buffer("123456789", 9), 0x340BC6D9u);
    EXPECT_EQ(CRC32_String("123456789"), 0x340BC6D9u);
    EXPECT_EQ(~CRC32_String("123456789"), 0xCBF43926u);
}

TEST(Crc32, EmptyNullAndNonPositiveLengthsGiveTheStartValue) {
    EXPECT_EQ(CRC32_String(""), 0xFFFFFFFFu);
    EXPECT_EQ(CRC32_String(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(CRC32_Buffer("abc", 0), 0xFFFFFFFFu);
    EXPECT_EQ(CRC32_Buffer("abc", -1), 0xFFFFFFFFu);
    EXPECT_EQ(CRC32_Buffer(nullptr, 5), 0xFFFFFFFFu);
}

TEST(Crc32, TableMatchesTheReflectedPolynomial) {
    const uint32_t* t = CRC32_Table();
    EXPECT_EQ(t[0], 0x00000000u);
    EXPECT_EQ(t[1], 0x77073096u);
    EXPECT_EQ(t[128], 0xEDB88320u);
    EXPECT_EQ(t[255], 0x2D02EF8Du);
    CRC32_Init(); // building again changes nothing
    EXPECT_EQ(CRC32_Table()[1], 0x77073096u);
}

// zlib's crc32 is the common form; ours must be its complement on any data,
// including every byte value and lengths that are not multiples of 4.
TEST(Crc32, AgreesWithZlibOnVariedData) {
    std::vector<uint8_t> data(1031);
    uint32_t x = 1;
    for (auto& b : data) {
        x = x * 1103515245u + 12345u;
        b = uint8_t(x >> 16);
    }
    for (int len : {1, 2, 3, 255, 256, 1031}) {
        const uint32_t common = uint32_t(crc32(0L, data.data(), uInt(len)));
        EXPECT_EQ(CRC32_Buffer(data.data(), len), ~common) << "length " << len;
    }
}

} // namespace
