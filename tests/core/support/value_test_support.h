// Shared helpers of the value tests: captured fatal errors, an in-memory
// value stream and array builders.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/system/qb_error.h"
#include "engine/core/value/rvalue.h"
#include "engine/core/value/value_array.h"
#include "engine/core/value/value_stream.h"

// Records every QbError message and lets the caller go on, as a captured
// error does.
class ValueTest : public ::testing::Test {
  protected:
    // Messages() is one static list shared by every test using this fixture, so it is emptied
    // here, or a test would see errors recorded by an earlier one. The handler lambda captures
    // nothing and can reach only static state, which is why the list is not an ordinary member.
    void SetUp() override {
        Messages().clear();
        m_previous = QbError_SetHandler([](const char* m) { Messages().push_back(m); });
    }
    void TearDown() override { QbError_SetHandler(m_previous); }

    static std::vector<std::string>& Messages() {
        static std::vector<std::string> messages;
        return messages;
    }

  private:
    QbErrorHandler m_previous = nullptr;
};

inline RValue Str(const char* text) {
    RValue v;
    RValue_SetString(&v, text);
    return v;
}

// A one-row array of numbers; the returned value owns it.
inline RValue NumberArray(std::initializer_list<double> items) {
    RValue v;
    int32_t i = 0;
    for (double d : items) {
        RValue e(d);
        Array_SetValue(&v, &e, i++);
    }
    // With no items the loop never reaches Array_SetValue, so v would come back as a plain value;
    // the empty array is attached by hand instead.
    if (items.size() == 0) {
        v.kind = VALUE_ARRAY;
        v.arr = Array_Create(&v);
    }
    return v;
}

// Writes append to the end of bytes while reads advance pos, so one object can be filled and then
// read back. Nothing marks a value's type, so reads must follow the order of the writes.
class MemoryValueStream : public ValueStreamWriter, public ValueStreamReader {
  public:
    std::vector<uint8_t> bytes;
    size_t pos = 0;

    void WriteS32(int32_t v) override { Put(&v, 4); }
    void WriteF64(double v) override { Put(&v, 8); }
    void WriteString(const char* t) override { Put(t, std::strlen(t) + 1); }
    void WriteU64(uint64_t v) override { Put(&v, 8); }

    bool ReadS32(int32_t* v) override { return Get(v, 4); }
    bool ReadF64(double* v) override { return Get(v, 8); }
    bool ReadU64(uint64_t* v) override { return Get(v, 8); }
    bool ReadString(const char** t) override {
        // Only unread bytes are searched, and without a terminator pos stays put. For "ab" at pos
        // 0 the zero is at 2, so pos becomes 3. The returned pointer refers to m_text and lasts
        // until the next ReadString.
        const void* end = std::memchr(bytes.data() + pos, 0, bytes.size() - pos);
        if (!end) return false;
        m_text.assign(reinterpret_cast<const char*>(bytes.data() + pos));
        pos = static_cast<const uint8_t*>(end) - bytes.data() + 1;
        *t = m_text.c_str();
        return true;
    }
    uint64_t Remaining() const override { return bytes.size() - pos; }

  private:
    std::string m_text;
    void Put(const void* p, size_t n) {
        auto b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    bool Get(void* p, size_t n) {
        // A short read fails before copying, leaving both the target and pos unchanged.
        if (bytes.size() - pos < n) return false;
        std::memcpy(p, bytes.data() + pos, n);
        pos += n;
        return true;
    }
};
