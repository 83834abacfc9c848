// A file read whole into a grow buffer when it is opened; reads, seeks and
// writes work on the buffer, and a file opened for writing is written back
// to the save area when it is closed (through the sandbox, atomically).
// Nothing reaches the disk before Close; changes made on disk while the file
// is open are not seen.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/io/buffers/buffer.h"

class BufferedFile {
  public:
    // Mode letters anywhere in the text: t (text), r (read), w (write),
    // a (append), + (update). With r or a the file is read from the bundle
    // folder, else from the save area; "t" skips a UTF-8 byte order mark.
    // With w, a or + the file is written back on Close: "w" starts empty,
    // "a" writes after the contents, "r+" writes over them. Null when the
    // mode only reads and the file is in neither place.
    static std::unique_ptr<BufferedFile> Open(const std::string& name, std::string_view mode);
    // A read-only file over a copy of the text.
    static std::unique_ptr<BufferedFile> FromText(std::string_view text);

    // Writes back when the mode writes; false (errno says why) when that
    // write failed or the file has no name to be written under.
    bool Close();

    int64_t Read(void* out, int64_t element_size, int64_t element_count);
    int64_t Write(const void* bytes, int64_t element_size, int64_t element_count);
    // The next byte, or -1 at the end (the position still moves on by one).
    int32_t GetC();
    // Writes the text with every line feed that lacks one preceded by a
    // carriage return; the bytes written.
    int64_t PutS(std::string_view text);
    // Skips white space, then reads the longest decimal number (strtod's
    // syntax); the characters consumed, 0 (and *value 0) when none.
    int64_t ReadReal(double* value);
    // 0: from the start (not below 0); 1: from the position (not below 0);
    // 2: that many bytes back from the end. The new position.
    int64_t Seek(int64_t offset, int32_t whence);
    int64_t Tell() const { return m_buffer->Position(); }
    int64_t Length() const { return m_buffer->Size(); }
    bool AtEnd() const { return Tell() >= Length(); }
    // At the end, or before a carriage return or line feed.
    bool AtLineEnd() const;

    IBuffer& Buffer() { return *m_buffer; }

  private:
    BufferedFile() = default;

    std::unique_ptr<IBuffer> m_buffer;
    std::string m_name; // written back under this name
    bool m_writeBack = false;
    bool m_text = false;
};
