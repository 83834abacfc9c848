#include "engine/io/files/file_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "engine/core/system/console.h"
#include "engine/core/system/os_support.h"
#include "engine/core/text/ini_file.h"
#include "engine/io/sandbox/sandbox.h"
#include "engine/runner/host/unzip.h"

namespace {

constexpr size_t kProgramTextLimit = 1024;

std::string FoundPath(const std::string& name) {
    if (LoadSave_SaveFileExists(name)) return LoadSave_GetSaveFileName(name);
    if (LoadSave_BundleFileExists(name)) return LoadSave_GetBundleFileName(name);
    return std::string();
}

struct FindState {
    std::vector<std::string> names;
    size_t index = 0;
    bool active = false;
};
FindState s_find;

std::string Cut(const std::string& text) {
    return text.substr(0, kProgramTextLimit);
}

} // namespace

bool FileSystem_Exists(const std::string& name) {
    return LoadSave_BundleFileExists(name) || LoadSave_SaveFileExists(name);
}

bool FileSystem_Delete(const std::string& name) {
    return LoadSave_DeleteSaveFile(name);
}

std::optional<bool> FileSystem_Rename(const std::string& old_name, const std::string& new_name) {
    if (!LoadSave_SaveFileExists(old_name)) return std::nullopt;
    const std::string from = LoadSave_GetSaveFileName(old_name);
    const std::string to = LoadSave_GetSaveFileName(new_name);
    if (from.empty() || to.empty()) return false;
    return std::rename(from.c_str(), to.c_str()) == 0;
}

int32_t FileSystem_Copy(const std::string& source, const std::string& destination) {
    const std::string to = LoadSave_GetSaveFileName(destination);
    CreateDirectoryForFile(to);
    std::string bytes;
    if (!LoadSave_ReadWholeFile(FoundPath(source), &bytes) && !LoadSave_ReadBundleFile(source, &bytes)) {
        g_DebugConsole->Output("Unable to open source file %s\n", Sandbox_PathForLine(source).c_str());
        return -1;
    }
    if (!Sandbox_WriteFileAtomic(to, bytes.data(), bytes.size())) {
        g_DebugConsole->Output("Unable to open destination file %s\n",
                               Sandbox_PathForLine(destination).c_str());
        return -1;
    }
    return 0;
}

uint32_t FileSystem_Attributes(const std::string& name) {
    const std::string path = FoundPath(name);
    return path.empty() ? 0 : File_GetAttributes(path);
}

std::string FileFind_First(const std::string& mask, int32_t attributes) {
    s_find = FindState{};
    std::vector<std::string> found;
    File_FindFiles(found, LoadSave_GetSaveFileName(mask), LoadSave_GetBundleFileName(mask),
                   uint32_t(attributes));
    for (std::string& name : found) {
        bool seen = false;
        for (const std::string& kept : s_find.names)
            seen = seen || kept == name;
        if (!seen) s_find.names.push_back(std::move(name));
    }
    if (s_find.names.empty()) return std::string();
    s_find.active = true;
    return s_find.names.front();
}

std::string FileFind_Next() {
    if (!s_find.active) return std::string();
    ++s_find.index;
    return s_find.index < s_find.names.size() ? s_find.names[s_find.index] : std::string();
}

void FileFind_Close() {
    s_find = FindState{};
}

bool Directory_ExistsInSandbox(const std::string& name) {
    const std::string save = LoadSave_GetSaveFileName(name);
    if (!save.empty() && DirectoryExists(save)) return true;
    const std::string bundle = LoadSave_GetBundleFileName(name);
    return !bundle.empty() && DirectoryExists(bundle);
}

bool Directory_CreateInSaveArea(const std::string& name) {
    std::string path = LoadSave_GetSaveFileName(name);
    if (path.empty()) return false;
    Directory_CreateTree(path);
    return DirectoryExists(path);
}

void Directory_DestroyInSaveArea(const std::string& name) {
    std::string path = LoadSave_GetSaveFileName(name);
    if (path.empty()) return;
    const std::string root = Sandbox_Roots().save;
    File_StripTrailingBackslash(path);
    std::string bare_root = root;
    File_StripTrailingBackslash(bare_root);
    if (path == bare_root || !Sandbox_IsInside(path, root)) {
        g_DebugConsole->Output("Error! not allowing file operation with filename '%s'.\n",
                               Sandbox_PathForLine(path).c_str());
        return;
    }
    Directory_Delete(path);
}

std::string FileName_Dir(const std::string& name) {
    std::string dir = File_ExtractDir(name);
    if (dir.empty()) {
        const std::string found = FoundPath(name);
        if (!found.empty()) dir = File_ExtractDir(found);
    }
    return File_StripTrailingBackslash(dir);
}

std::string FileName_Path(const std::string& name) {
    std::string dir = FileName_Dir(name);
    if (!dir.empty())
        dir.push_back(name.find('\\') != std::string::npos && name.find('/') == std::string::npos ? '\\'
                                                                                                  : '/');
    return dir;
}

std::string FileName_ChangeExt(const std::string& name, const std::string& extension) {
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) return name.substr(0, dot) + extension;
    if (extension.empty() || extension[0] == '.') return name + extension;
    return name + "." + extension;
}

int32_t Program_Execute(const std::string& program, const std::string& arguments, bool wait) {
    if (!Execute_Program(Cut(program), Cut(arguments), File_GetCurrentDirectory(), wait)) {
        g_DebugConsole->Output("Cannot execute %s\n", program.c_str());
        return -1;
    }
    return 0;
}

int32_t Program_Shell(const std::string& file, const std::string& arguments) {
    if (!Shell_Execute(file, arguments, File_GetCurrentDirectory())) {
        g_DebugConsole->Output("Cannot execute %s\n", file.c_str());
        return -1;
    }
    return 0;
}

int32_t Zip_ExtractToSaveArea(const std::string& archive, const std::string& folder) {
    std::string path = LoadSave_SaveFileExists(archive) || !LoadSave_BundleFileExists(archive)
                           ? LoadSave_GetSaveFileName(archive)
                           : LoadSave_GetBundleFileName(archive);
    // The entries are written through the sandbox under the folder's name.
    return Command_Unzip(path.c_str(), folder.c_str(), 0, 0, nullptr, g_ZipWriteLimit);
}

int64_t g_ZipWriteLimit = kUnzipWriteLimit;

void Zip_ReadLimits(const IniFile* ini) {
    int64_t megabytes = kUnzipWriteLimit >> 20;
    if (ini != nullptr) ini->ReadLimit("Files", "UnzipLimit", &megabytes);
    g_ZipWriteLimit = megabytes << 20;
}
