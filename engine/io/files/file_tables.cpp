#include "engine/io/files/file_tables.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include <sys/stat.h>

#include "engine/core/system/console.h"
#include "engine/core/system/error_report.h"
#include "engine/io/files/buffered_file.h"
#include "engine/io/sandbox/sandbox.h"

namespace {

constexpr const char* kTooManyFiles = "Cannot open another file (maximum exceeded).";
constexpr int32_t kSingleLineLimit = 1023;

void Report(const char* message) {
    Error_ShowWithCallStack(message, false);
}

std::string Printed(const char* format, double value) {
    char text[512];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The path of a name for reading: the save area when the file is there,
// else the bundle folder when it is there, else "".
std::string ReadPath(const std::string& name) {
    if (LoadSave_SaveFileExists(name)) return LoadSave_GetSaveFileName(name);
    if (LoadSave_BundleFileExists(name)) return LoadSave_GetBundleFileName(name);
    return std::string();
}

// ---- Text files ----------------------------------------------------------------

enum TextState : int32_t { kTextFree = 0, kTextReading = 1, kTextWriting = 2 };

struct TextSlot {
    std::string path;
    std::string leads_out; // a refused write's path that a link leads out of the save area
    std::unique_ptr<BufferedFile> file;
    int32_t state = kTextFree;
};
std::array<TextSlot, kFileSlots> s_text;

int32_t FreeTextSlot() {
    for (int32_t id = 1; id < kFileSlots; ++id)
        if (s_text[size_t(id)].state == kTextFree) return id;
    Report(kTooManyFiles);
    return -1;
}

BufferedFile* TextFileIn(int32_t id, int32_t state) {
    if (id >= 1 && id < kFileSlots && s_text[size_t(id)].state == state) return s_text[size_t(id)].file.get();
    Report(state == kTextReading ? "File is not opened for reading." : "File not opened for writing.");
    return nullptr;
}

int32_t StoreText(int32_t id, std::string path, std::unique_ptr<BufferedFile> file, int32_t state) {
    TextSlot& slot = s_text[size_t(id)];
    slot.path = std::move(path);
    slot.file = std::move(file);
    slot.state = state;
    return id;
}

// A text file that is not written when it is closed is said so once for
// each reason it fails for, and once more when it is written again: a game
// that saves every few seconds fills no terminal, and plays on. A folder
// that cannot be made fails every file in it: it is said once as such, for
// all of them.
std::map<std::string, std::set<std::string>> s_failingWrites; // by file or folder: the reasons said

constexpr const char* kLeadsOut = "a link that leads out of the save area or to nothing";

bool IsFolder(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string FolderOf(const std::string& path) {
    const size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

void ReportWriteBack(const std::string& path, bool written, const std::string& reason) {
    if (path.empty()) return; // a refused name: the mapping has said so
    const std::string folder = FolderOf(path);
    if (written) {
        bool was_failing = false;
        for (const std::string* key : {&path, &folder})
            was_failing = s_failingWrites.erase(*key) != 0 || was_failing;
        if (was_failing)
            g_OutputConsole->Output("Saving %s works again\n", Sandbox_PathForLine(path).c_str());
        return;
    }
    if (!folder.empty() && !IsFolder(folder)) {
        if (!s_failingWrites[folder].insert(reason).second) return;
        g_OutputConsole->Output("Could not make the save folder %s: %s. The game plays on without saving "
                                "there; this is said once "
                                "for each reason, and again when saving works\n",
                                Sandbox_PathForLine(folder).c_str(), reason.c_str());
        return;
    }
    if (!s_failingWrites[path].insert(reason).second) return;
    g_OutputConsole->Output(
        "Could not save %s: %s. The game plays on; this is said once for each reason, and again when saving "
        "works\n",
        Sandbox_PathForLine(path).c_str(), reason.c_str());
}

// ---- Binary files ------------------------------------------------------------------

struct BinarySlot {
    std::string path;
    int32_t mode = 0;
    std::unique_ptr<BufferedFile> file;
    bool open = false;
};
std::array<BinarySlot, kFileSlots> s_binary;

BinarySlot* BinaryIn(int32_t id, const char* message) {
    if (id >= 1 && id < kFileSlots && s_binary[size_t(id)].open) return &s_binary[size_t(id)];
    Report(message);
    return nullptr;
}

const char* BinaryModeText(int32_t mode) {
    return mode == 0 ? "rb" : mode == 1 ? "wb" : "rw";
}

// ---- The single file -------------------------------------------------------------------

struct SingleFile {
    std::string name;
    std::unique_ptr<BufferedFile> file;
    int32_t state = kTextFree;
    bool end_seen = false; // a read hit the end
};
SingleFile s_single;

BufferedFile* SingleIn(int32_t state, const char* message) {
    if (s_single.state == state && s_single.file != nullptr) return s_single.file.get();
    Report(message);
    return nullptr;
}

// The next byte of the single file, noting when a read hits the end.
int32_t SingleGetC(BufferedFile* file) {
    if (file->AtEnd()) {
        s_single.end_seen = true;
        return -1;
    }
    return file->GetC();
}

} // namespace

// ---- Text files ----------------------------------------------------------------

int32_t TextFile_OpenRead(const std::string& name) {
    const int32_t id = FreeTextSlot();
    if (id < 0) return -1;
    const std::string path = ReadPath(name);
    if (path.empty()) {
        g_DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", Sandbox_PathForLine(name).c_str());
        return -1;
    }
    std::unique_ptr<BufferedFile> file = BufferedFile::Open(path, "rt");
    if (file == nullptr) {
        g_DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", Sandbox_PathForLine(path).c_str());
        return -1;
    }
    return StoreText(id, path, std::move(file), kTextReading);
}

// A name the sandbox refuses maps to "" (the mapping has printed why): the
// file still gets its id, reads and writes work on it, and nothing is
// written when it is closed.
int32_t TextFile_OpenWrite(const std::string& name) {
    const int32_t id = FreeTextSlot();
    if (id < 0) return -1;
    std::string leads_out;
    const std::string path = LoadSave_GetSaveFilePath(name, &leads_out);
    if (!path.empty()) CreateDirectoryForFile(path);
    StoreText(id, path, BufferedFile::Open(path, "w"), kTextWriting);
    s_text[size_t(id)].leads_out = leads_out;
    return id;
}

int32_t TextFile_OpenAppend(const std::string& name) {
    const int32_t id = FreeTextSlot();
    if (id < 0) return -1;
    std::string leads_out;
    const std::string path = LoadSave_GetSaveFilePath(name, &leads_out);
    if (path.empty()) {
        StoreText(id, path, BufferedFile::Open(path, "w"), kTextWriting);
        s_text[size_t(id)].leads_out = leads_out;
        return id;
    }
    std::string bytes;
    // A file shipped in the bundle is continued in a copy in the save area.
    if (!LoadSave_SaveFileExists(name) && LoadSave_ReadBundleFile(name, &bytes))
        LoadSave_WriteSaveFile(path, bytes.data(), bytes.size());
    CreateDirectoryForFile(path);
    std::unique_ptr<BufferedFile> file = BufferedFile::Open(path, "a+");
    if (file == nullptr) {
        g_DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", Sandbox_PathForLine(path).c_str());
        return -1;
    }
    return StoreText(id, path, std::move(file), kTextWriting);
}

int32_t TextFile_OpenFromString(std::string_view text) {
    const int32_t id = FreeTextSlot();
    if (id < 0) return -1;
    return StoreText(id, "FileFromString", BufferedFile::FromText(text), kTextReading);
}

void TextFile_Close(int32_t id) {
    if (id < 1 || id >= kFileSlots) return Report("Trying to close text file that has not been opened.");
    TextSlot& slot = s_text[size_t(id)];
    if (slot.state == kTextFree) return;
    const std::string path = std::move(slot.path);
    const std::string leads_out = std::move(slot.leads_out);
    slot.path.clear();
    slot.leads_out.clear();
    const bool written = slot.file->Close();
    const int error = errno;
    slot.file.reset();
    if (slot.state == kTextWriting) {
        if (!leads_out.empty())
            ReportWriteBack(leads_out, false, kLeadsOut);
        else
            ReportWriteBack(path, written, std::strerror(error));
    }
    slot.state = kTextFree;
}

bool TextFile_ReadString(int32_t id, std::string* line) {
    BufferedFile* file = TextFileIn(id, kTextReading);
    if (file == nullptr) return false;
    line->clear();
    for (;;) {
        const int32_t c = file->GetC();
        if (c < 0) break;
        if (c == '\r' || c == '\n') {
            file->Seek(-1, 1); // the line end stays for the next read
            break;
        }
        line->push_back(char(c));
    }
    return true;
}

bool TextFile_ReadLine(int32_t id, std::string* line) {
    BufferedFile* file = TextFileIn(id, kTextReading);
    if (file == nullptr) return false;
    line->clear();
    for (;;) {
        const int32_t c = file->GetC();
        if (c < 0) break;
        line->push_back(char(c));
        if (c == '\n') break;
    }
    return true;
}

bool TextFile_ReadReal(int32_t id, double* value) {
    BufferedFile* file = TextFileIn(id, kTextReading);
    if (file == nullptr) return false;
    file->ReadReal(value);
    return true;
}

bool TextFile_EOF(int32_t id, bool* at_end) {
    BufferedFile* file = TextFileIn(id, kTextReading);
    if (file == nullptr) return false;
    *at_end = file->AtEnd();
    return true;
}

bool TextFile_EOLN(int32_t id, bool* at_line_end) {
    BufferedFile* file = TextFileIn(id, kTextReading);
    if (file == nullptr) return false;
    *at_line_end = file->AtLineEnd();
    return true;
}

void TextFile_WriteString(int32_t id, std::string_view text) {
    if (BufferedFile* file = TextFileIn(id, kTextWriting)) file->PutS(text);
}

void TextFile_WriteReal(int32_t id, double value) {
    if (BufferedFile* file = TextFileIn(id, kTextWriting)) file->PutS(Printed("%g ", value));
}

void TextFile_WriteLine(int32_t id) {
    if (BufferedFile* file = TextFileIn(id, kTextWriting)) file->PutS("\r\n");
}

// ---- Binary files -------------------------------------------------------------------

int32_t BinaryFile_Open(const std::string& name, int32_t mode) {
    int32_t id = -1;
    for (int32_t i = 1; i < kFileSlots && id < 0; ++i)
        if (!s_binary[size_t(i)].open) id = i;
    if (id < 0) {
        Report(kTooManyFiles);
        return -1;
    }
    BinarySlot& slot = s_binary[size_t(id)];
    if (slot.file != nullptr) slot.file->Close();
    slot.file.reset();
    slot.path = LoadSave_SaveFileExists(name) || !LoadSave_BundleFileExists(name)
                    ? LoadSave_GetSaveFilePath(name)
                    : LoadSave_GetBundleFileName(name);
    if (mode != 0) CreateDirectoryForFile(slot.path);
    // A refused name opens nothing, whatever the mode.
    if (!slot.path.empty()) slot.file = BufferedFile::Open(slot.path, BinaryModeText(mode));
    if (slot.file == nullptr) {
        g_DebugConsole->Output("Error opening binary file %s\n", Sandbox_PathForLine(name).c_str());
        return -1;
    }
    slot.mode = mode;
    slot.open = true;
    return id;
}

void BinaryFile_Rewrite(int32_t id) {
    BinarySlot* slot = BinaryIn(id, "Trying to rewrite unopened file.");
    if (slot == nullptr) return;
    slot->file->Close();
    slot->file = BufferedFile::Open(slot->path, "wb+");
    slot->mode = 1;
}

void BinaryFile_Close(int32_t id) {
    BinarySlot* slot = BinaryIn(id, "Trying to close unopened file.");
    if (slot == nullptr) return;
    slot->file->Close();
    slot->file.reset();
    slot->path.clear();
    slot->open = false;
}

bool BinaryFile_Position(int32_t id, int64_t* position) {
    BinarySlot* slot = BinaryIn(id, "File is not opened.");
    if (slot == nullptr) return false;
    *position = slot->file->Tell();
    return true;
}

bool BinaryFile_Size(int32_t id, int64_t* size) {
    BinarySlot* slot = BinaryIn(id, "File is not opened.");
    if (slot == nullptr) return false;
    *size = slot->file->Length();
    return true;
}

void BinaryFile_Seek(int32_t id, int64_t position) {
    if (BinarySlot* slot = BinaryIn(id, "File is not opened.")) slot->file->Seek(position, 0);
}

int32_t BinaryFile_ReadByte(int32_t id) {
    BinarySlot* slot = BinaryIn(id, "File is not opened.");
    if (slot == nullptr) return 0;
    if (slot->mode == 0 || slot->mode == 2) {
        uint8_t byte = 0;
        if (slot->file->Read(&byte, 1, 1) == 1) return byte;
        Report("Error reading byte.");
    } else if (slot->mode == 1) {
        Report("Error reading byte.");
    }
    return 0;
}

void BinaryFile_WriteByte(int32_t id, int32_t byte) {
    BinarySlot* slot = BinaryIn(id, "File is not opened.");
    if (slot == nullptr || (slot->mode != 1 && slot->mode != 2)) return;
    const uint8_t low = uint8_t(byte);
    slot->file->Write(&low, 1, 1);
}

// ---- The single file ------------------------------------------------------------------

void SingleFile_Close() {
    if (s_single.state == kTextFree) return;
    if (s_single.file != nullptr) s_single.file->Close();
    s_single = SingleFile{};
}

void SingleFile_OpenRead(const std::string& name) {
    SingleFile_Close();
    const std::string path = ReadPath(name);
    if (path.empty()) return;
    s_single.file = BufferedFile::Open(path, "r");
    if (s_single.file == nullptr) return;
    s_single.name = name;
    s_single.state = kTextReading;
}

namespace {
void SingleOpenForWriting(const char* name, const char* mode, const char* message) {
    if (name == nullptr) return Report(message);
    SingleFile_Close();
    const std::string path = LoadSave_GetSaveFilePath(name);
    if (path.empty()) return Report(message); // the mapping has printed why
    CreateDirectoryForFile(path);
    s_single.file = BufferedFile::Open(path, mode);
    s_single.name = name;
    s_single.state = kTextWriting;
}
} // namespace

void SingleFile_OpenWrite(const char* name) {
    SingleOpenForWriting(name, "w", "Error opening file for writing.");
}

void SingleFile_OpenAppend(const char* name) {
    SingleOpenForWriting(name, "a+", "Error opening file for appending.");
}

bool SingleFile_ReadString(std::string* line) {
    BufferedFile* file = SingleIn(kTextReading, "File not opened for reading.");
    if (file == nullptr) return false;
    line->clear();
    while (int32_t(line->size()) < kSingleLineLimit) {
        const int32_t c = SingleGetC(file);
        if (c < 0 || c == '\r' || c == '\n') break;
        line->push_back(char(c));
    }
    return true;
}

bool SingleFile_ReadLine(std::string* line) {
    BufferedFile* file = SingleIn(kTextReading, "File not opened for reading.");
    if (file == nullptr) return false;
    line->clear();
    while (int32_t(line->size()) < kSingleLineLimit) {
        const int32_t c = SingleGetC(file);
        if (c < 0) break;
        line->push_back(char(c));
        if (c == '\n') break;
    }
    return true;
}

bool SingleFile_ReadReal(double* value) {
    BufferedFile* file = SingleIn(kTextReading, "File not opened for reading.");
    if (file == nullptr) return false;
    file->ReadReal(value);
    if (file->AtEnd()) s_single.end_seen = true;
    return true;
}

bool SingleFile_EOF(bool* at_end) {
    if (SingleIn(kTextReading, "File is not opened for reading.") == nullptr) return false;
    *at_end = s_single.end_seen;
    return true;
}

void SingleFile_WriteString(std::string_view text) {
    if (BufferedFile* file = SingleIn(kTextWriting, "File not opened for writing."))
        file->Write(text.data(), 1, int64_t(text.size()));
}

void SingleFile_WriteReal(double value) {
    if (BufferedFile* file = SingleIn(kTextWriting, "File not opened for writing.")) {
        const std::string text = Printed("%10.4f", value);
        file->Write(text.data(), 1, int64_t(text.size()));
    }
}

void SingleFile_WriteLine() {
    if (BufferedFile* file = SingleIn(kTextWriting, "File not opened for writing."))
        file->Write("\r\n", 1, 2);
}

// ---- The tables -----------------------------------------------------------------------

void FileTables_Reset() {
    s_failingWrites.clear();
    for (TextSlot& slot : s_text)
        slot = TextSlot{};
    for (BinarySlot& slot : s_binary)
        slot = BinarySlot{};
    s_single = SingleFile{};
}

void FileTables_CloseAll() {
    for (int32_t id = 1; id < kFileSlots; ++id) {
        if (s_text[size_t(id)].state != kTextFree) TextFile_Close(id);
        if (s_binary[size_t(id)].open) BinaryFile_Close(id);
    }
    SingleFile_Close();
}
