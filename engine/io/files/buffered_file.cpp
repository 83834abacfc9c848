#include "engine/io/files/buffered_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "engine/io/sandbox/sandbox.h"

std::unique_ptr<BufferedFile> BufferedFile::Open(const std::string& name, std::string_view mode) {
    const bool text = mode.find('t') != std::string_view::npos;
    const bool reads = mode.find('r') != std::string_view::npos;
    const bool appends = mode.find('a') != std::string_view::npos;
    const bool writes =
        appends || mode.find('w') != std::string_view::npos || mode.find('+') != std::string_view::npos;
    std::unique_ptr<BufferedFile> file(new BufferedFile());
    file->m_text = text;
    std::string bytes;
    bool read = false;
    if (reads || appends) read = LoadSave_ReadBundleFile(name, &bytes) || LoadSave_ReadSaveFile(name, &bytes);
    if (read && int64_t(bytes.size()) > g_BufferLimits.max_size) read = false;
    if (read) {
        file->m_buffer = std::make_unique<IBuffer>(int32_t(bytes.size()), kBufferGrow, 1);
        file->m_buffer->WriteBytes(bytes.data(), 1, int64_t(bytes.size()));
        file->m_buffer->Seek(kBufferSeekStart, 0);
        if (text && bytes.size() > 2 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
            file->m_buffer->Seek(kBufferSeekStart, 3);
    }
    if (writes) {
        if (!read) {
            file->m_buffer = std::make_unique<IBuffer>(0, kBufferGrow, 1);
        } else if (appends) {
            file->m_buffer->Seek(kBufferSeekEnd, 0);
        }
        file->m_name = name;
        file->m_writeBack = true;
    }
    if (file->m_buffer == nullptr) return nullptr;
    return file;
}

std::unique_ptr<BufferedFile> BufferedFile::FromText(std::string_view text) {
    std::unique_ptr<BufferedFile> file(new BufferedFile());
    file->m_buffer =
        std::make_unique<IBuffer>(int32_t(std::min<size_t>(text.size(), INT32_MAX)), kBufferGrow, 1);
    file->m_buffer->WriteBytes(text.data(), 1, file->m_buffer->Size());
    file->m_buffer->Seek(kBufferSeekStart, 0);
    file->m_text = true;
    return file;
}

bool BufferedFile::Close() {
    if (!m_writeBack) return true;
    m_writeBack = false;
    if (m_name.empty()) {
        errno = EPERM; // a name the sandbox refused: nowhere to write
        return false;
    }
    return m_buffer->Save(m_name, 0, m_buffer->UsedSize());
}

int64_t BufferedFile::Read(void* out, int64_t element_size, int64_t element_count) {
    return m_buffer->ReadBytes(out, element_size, element_count);
}

int64_t BufferedFile::Write(const void* bytes, int64_t element_size, int64_t element_count) {
    return m_buffer->WriteBytes(bytes, element_size, element_count);
}

int32_t BufferedFile::GetC() {
    const int64_t at = Tell();
    if (at >= 0 && at < Length()) {
        const uint8_t byte = m_buffer->Data()[at];
        m_buffer->Seek(kBufferSeekStart, at + 1);
        return byte;
    }
    m_buffer->Seek(kBufferSeekStart, at + 1);
    return -1;
}

int64_t BufferedFile::PutS(std::string_view text) {
    if (text.empty()) return 0;
    std::string out;
    out.reserve(text.size() + 8);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out.push_back('\r');
        out.push_back(text[i]);
    }
    return Write(out.data(), 1, int64_t(out.size()));
}

int64_t BufferedFile::ReadReal(double* value) {
    *value = 0;
    int64_t at = Tell();
    const uint8_t* data = m_buffer->Data();
    while (at < Length() && std::isspace(data[at]))
        ++at;
    m_buffer->Seek(kBufferSeekStart, at);
    if (at >= Length()) return 0;
    // strtod needs an ended text: copy the stretch that can hold a number.
    const int64_t span = std::min<int64_t>(Length() - at, 4096);
    const std::string window(reinterpret_cast<const char*>(data + at), size_t(span));
    char* end = nullptr;
    const double number = std::strtod(window.c_str(), &end);
    const int64_t used = end - window.c_str();
    if (used <= 0) return 0;
    *value = number;
    m_buffer->Seek(kBufferSeekStart, at + used);
    return used;
}

int64_t BufferedFile::Seek(int64_t offset, int32_t whence) {
    switch (whence) {
    case 0:
        return m_buffer->Seek(kBufferSeekStart, std::max<int64_t>(offset, 0));
    case 1:
        return m_buffer->Seek(kBufferSeekStart, std::max<int64_t>(Tell() + offset, 0));
    case 2:
        return m_buffer->Seek(kBufferSeekEnd, offset);
    default:
        return Tell();
    }
}

bool BufferedFile::AtLineEnd() const {
    if (AtEnd()) return true;
    const uint8_t byte = m_buffer->Data()[Tell()];
    return byte == '\r' || byte == '\n';
}
