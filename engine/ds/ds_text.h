// The text form of data structures: the uppercase hexadecimal text of a
// little-endian record that starts with the structure's kind number. One
// value in it is its kind (low 24 bits of the kind word) and a payload by
// kind. Reading checks every count and length against the data that is
// there, so a damaged or cut text is refused before anything changes.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/text/stream.h"
#include "engine/core/value/rvalue.h"

// Kind numbers of the records: current and older.
constexpr int32_t kDsTextStack = 102, kDsTextStackOld = 101;
constexpr int32_t kDsTextQueue = 202, kDsTextQueueOld = 201;
constexpr int32_t kDsTextList = 302, kDsTextListOld = 301;
constexpr int32_t kDsTextMap = 402, kDsTextMapOld = 401;
constexpr int32_t kDsTextPriority = 502, kDsTextPriorityOld = 501;
constexpr int32_t kDsTextGrid = 602, kDsTextGridOld = 601;

// Versions of a value's encoding.
enum DsValueVersion : int32_t {
    DS_VALUE_CURRENT = 0,
    DS_VALUE_LEGACY = 1, // kind, a double and a string; read as the string
    DS_VALUE_OLDER = 2,  // records 101 to 601
};

// Arrays nest at most this deep in a text; deeper arrays (and an array met
// again inside itself) are written as empty arrays.
constexpr int32_t kDsTextMaxDepth = 64;

// Appends one value to the stream.
void WriteValue(CStream* stream, const RValue& value);

// Reads a record from hexadecimal text with every read checked.
class DsTextReader {
  public:
    explicit DsTextReader(const char* text);

    uint64_t Remaining() const { return m_stream.GetSize64() - m_stream.GetPosition64(); }
    bool ReadInt32(int32_t* out);
    bool ReadInt64(int64_t* out);
    bool ReadDouble(double* out);
    // A count of items of at least min_bytes each: false when negative or
    // larger than the data could hold.
    bool ReadCount(int32_t* out, uint64_t min_bytes);
    // A length-prefixed string into a string value; a length of 0 gives a
    // string without text when empty_is_null, else the empty text.
    bool ReadString(RValue* value, bool empty_is_null);

  private:
    CStream m_stream;
};

// Reads one value (released first) in a version; false on damaged data,
// with the value left undefined.
bool ReadValue(RValue* value, DsTextReader& reader, int32_t version);

// The hexadecimal text of everything written to the stream.
std::string DsText_FromStream(const CStream& stream);

// The value version of a record: legacy when asked, older for the older
// kind number, current otherwise.
inline int32_t DsText_Version(int32_t kind, int32_t older_kind, bool legacy) {
    if (legacy) return DS_VALUE_LEGACY;
    return kind == older_kind ? DS_VALUE_OLDER : DS_VALUE_CURRENT;
}
