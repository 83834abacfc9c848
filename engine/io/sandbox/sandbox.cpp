#include "engine/io/sandbox/sandbox.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "engine/core/system/console.h"
#include "engine/core/system/os_support.h"
#include "engine/core/text/text_utils.h"
#include "engine/runner/base/game_vars.h"
#include "engine/runner/data/game_options.h"
#include "engine/runner/host/game_folders.h"

namespace {

const SandboxRoots* s_overrideRoots = nullptr;

// A path in a line is shown whole up to this many bytes, else by its first
// and last kPathShownEnds bytes around "..." and its length.
constexpr size_t kPathShownWhole = 200;
constexpr size_t kPathShownEnds = 60;

std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder.push_back('/');
    return folder;
}

// ---- Allowed paths --------------------------------------------------------
// The lists only grow during a run and a worker thread may read them while
// the main thread adds to them: entries are kept behind a lock.

struct AllowedEntry {
    std::string path;
    bool prefix;
};

std::mutex s_allowedLock;
std::vector<AllowedEntry> s_allowed[2];

char FoldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool EqualFolded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}

// The allowed path itself, under the spelling it was allowed with, when the
// entry matches: a case-folded match never names a second file beside the
// chosen one on a file system that tells cases apart.
std::optional<std::string> Spelled(const AllowedEntry& entry, std::string_view path, bool prefixes_only) {
    if (entry.prefix) {
        if (path.size() < entry.path.size() || !EqualFolded(path.substr(0, entry.path.size()), entry.path))
            return std::nullopt;
        return entry.path + std::string(path.substr(entry.path.size()));
    }
    if (prefixes_only || !EqualFolded(path, entry.path)) return std::nullopt;
    return entry.path;
}

// The newest matching entry's spelling of the path.
std::optional<std::string> AllowedSpelling(SandboxList list, std::string_view path, bool prefixes_only) {
    std::lock_guard<std::mutex> hold(s_allowedLock);
    const std::vector<AllowedEntry>& entries = s_allowed[int(list)];
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (std::optional<std::string> spelled = Spelled(*it, path, prefixes_only)) return spelled;
    return std::nullopt;
}

// ---- Resolution on disk ----------------------------------------------------

std::string RealPath(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) return std::string();
    std::string out(real);
    std::free(real);
    return out;
}

// True when the deepest existing part of path, resolved with realpath, still
// lies inside root. A root that does not exist holds nothing that could lead
// out.
bool StaysInsideOnDisk(const std::string& path, const std::string& root) {
    std::string root_real = RealPath(root);
    if (root_real.empty()) return true;
    std::string probe = path;
    while (probe.size() > 1 && probe.back() == '/')
        probe.pop_back();
    struct stat info;
    while (lstat(probe.c_str(), &info) != 0) {
        size_t cut = probe.find_last_of('/');
        if (cut == std::string::npos || cut == 0) return false;
        probe.resize(cut);
    }
    std::string real = RealPath(probe);
    if (real.empty()) return false; // a link that leads nowhere
    return real == root_real || Sandbox_IsInside(real, WithSlash(root_real));
}

// How a mapping treats the last part of a path on disk: followed like every
// other part, or taken as it stands (for operations on the entry itself,
// such as a rename, which never follow it).
enum class LastPart { kFollowed, kAsItStands };

// The folder a path's last part lies in.
std::string FolderOf(const std::string& path) {
    const size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// A mapped path, checked on disk against its root; "" when it leads out.
std::string Checked(std::string path, const std::string& root, LastPart last = LastPart::kFollowed) {
    const std::string& probe = last == LastPart::kFollowed || path.back() == '/' ? path : FolderOf(path);
    return StaysInsideOnDisk(probe, root) ? path : std::string();
}

bool HasNul(std::string_view name) {
    return name.find('\0') != std::string_view::npos;
}

bool IsRegularReadable(const std::string& path) {
    if (path.empty()) return false;
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), R_OK) == 0;
}

// ---- Temporary files of the atomic writer ----------------------------------
// "." + the target's name (cut to 200 bytes) + ".zrtmp-<pid>-<serial>", in
// the target's folder: hidden, and never mistaken for a file of the game.

constexpr const char* kTemporaryMark = ".zrtmp-";
constexpr size_t kTemporaryLeafRoom = 200;
constexpr int kTemporarySearchDepth = 16;

std::string TemporaryBeside(const std::string& path) {
    static std::atomic<uint32_t> s_serial{0};
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    return folder + "." + leaf.substr(0, kTemporaryLeafRoom) + kTemporaryMark + std::to_string(getpid()) +
           "-" + std::to_string(s_serial++);
}

// The writer's process id of a temporary file's name; 0 for any other name.
pid_t TemporaryWriter(const std::string& leaf) {
    if (leaf.empty() || leaf[0] != '.') return 0;
    const size_t mark = leaf.rfind(kTemporaryMark);
    if (mark == std::string::npos || mark == 0) return 0;
    const std::string rest = leaf.substr(mark + std::strlen(kTemporaryMark));
    const size_t dash = rest.find('-');
    if (dash == std::string::npos || dash == 0 || dash + 1 == rest.size()) return 0;
    if (rest.find_first_not_of("0123456789-") != std::string::npos ||
        rest.find('-', dash + 1) != std::string::npos)
        return 0;
    if (dash > 9) return 0;
    return pid_t(std::atol(rest.substr(0, dash).c_str()));
}

// A temporary file whose writer is gone: its process no longer runs and no
// one holds its lock.
bool IsStale(const std::string& path, pid_t writer) {
    if (writer <= 0 || writer == getpid()) return false;
    if (kill(writer, 0) == 0 || errno == EPERM) return false;
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    const bool unlocked = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return unlocked;
}

int RemoveStaleIn(const std::string& folder, int depth) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return 0;
    int removed = 0;
    std::vector<std::string> folders;
    while (dirent* entry = readdir(dir)) {
        const std::string leaf = entry->d_name;
        if (leaf == "." || leaf == "..") continue;
        const std::string path = folder + leaf;
        struct stat info;
        if (lstat(path.c_str(), &info) != 0) continue;
        if (S_ISDIR(info.st_mode)) {
            folders.push_back(path + "/");
        } else if (S_ISREG(info.st_mode) && IsStale(path, TemporaryWriter(leaf)) &&
                   unlink(path.c_str()) == 0) {
            ++removed;
        }
    }
    closedir(dir);
    if (depth < kTemporarySearchDepth)
        for (const std::string& inner : folders)
            removed += RemoveStaleIn(inner, depth + 1);
    return removed;
}

} // namespace

SandboxRoots Sandbox_Roots() {
    if (s_overrideRoots != nullptr) return *s_overrideRoots;
    SandboxRoots roots;
    roots.current = WithSlash(File_GetCurrentDirectory());
    roots.bundle = WithSlash(Sandbox_FullPath(GetProgramDirectory(), roots.current));
    if (WorkingDirectory_IsSet() && !WorkingDirectory_Get().empty())
        roots.game = WithSlash(Sandbox_FullPath(WorkingDirectory_Get(), roots.current));
    // Without a save area nothing maps into one: names are refused rather
    // than written into whatever folder the process started in.
    const std::string save = GetSavePrePend();
    if (!save.empty()) roots.save = WithSlash(Sandbox_FullPath(save, roots.current));
    const std::string launcher = GetLauncherDirectory();
    if (!launcher.empty()) roots.launcher = WithSlash(Sandbox_FullPath(launcher, roots.current));
    roots.sandbox_off = g_GameOptions.sandbox_off;
    return roots;
}

void Sandbox_OverrideRoots(const SandboxRoots* roots) {
    s_overrideRoots = roots;
}

std::string Sandbox_FullPath(std::string_view name, const std::string& current) {
    if (HasNul(name)) return std::string();
    std::string text = OS_GamePath(name);
    if (text.empty() || text[0] != '/') text = WithSlash(current.empty() ? std::string("/") : current) + text;
    const bool trailing = text.back() == '/';
    std::vector<std::string_view> parts;
    std::string_view rest(text);
    while (!rest.empty()) {
        size_t cut = rest.find('/');
        std::string_view part = rest.substr(0, cut);
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string out;
    for (std::string_view part : parts) {
        out.push_back('/');
        out.append(part);
    }
    if (out.empty() || trailing) out.push_back('/');
    return out;
}

bool Sandbox_IsInside(std::string_view path, std::string_view folder) {
    return !folder.empty() && folder.back() == '/' && path.size() >= folder.size() &&
           path.substr(0, folder.size()) == folder;
}

void LoadSave_AddAllowedPath(SandboxList list, const std::string& path, bool prefix) {
    if (HasNul(path) || path.empty()) return;
    std::lock_guard<std::mutex> hold(s_allowedLock);
    s_allowed[int(list)].push_back({path, prefix});
}

bool LoadSave_IsAllowed(SandboxList list, std::string_view path) {
    return AllowedSpelling(list, path, false).has_value();
}

bool LoadSave_IsAllowedPrefix(SandboxList list, std::string_view path) {
    return AllowedSpelling(list, path, true).has_value();
}

void LoadSave_ClearAllowedPaths() {
    std::lock_guard<std::mutex> hold(s_allowedLock);
    for (auto& list : s_allowed)
        list.clear();
}

std::string LoadSave_GetBundleFileName(std::string_view name) {
    const SandboxRoots roots = Sandbox_Roots();
    const std::string full = Sandbox_FullPath(name, roots.current);
    if (full.empty()) return std::string();
    if (Sandbox_IsInside(full, roots.bundle)) return Checked(full, roots.bundle);
    if (Sandbox_IsInside(full, roots.current))
        return Checked(roots.bundle + full.substr(roots.current.size()), roots.bundle);
    if (!roots.game.empty() && Sandbox_IsInside(full, roots.game))
        return Checked(roots.bundle + full.substr(roots.game.size()), roots.bundle);
    if (std::optional<std::string> allowed = AllowedSpelling(SandboxList::kRead, full, false))
        return *allowed;
    if (roots.sandbox_off) return full;
    return std::string();
}

namespace {

void SayRefused(const std::string& named) {
    g_DebugConsole->Output("Error! not allowing file operation with filename '%s'.\n",
                           Sandbox_PathForLine(named).c_str());
}

// The save-area mapping of a name (see the header). A refused name prints
// the path it maps to, or the name's full form where it maps nowhere; a name
// inside the save area that a link leads out of it prints nothing and gives
// that path in `leads_out` (when asked).
std::string MapSaveName(std::string_view name, LastPart last, std::string* leads_out = nullptr) {
    const SandboxRoots roots = Sandbox_Roots();
    const std::string full = Sandbox_FullPath(name, roots.current);
    if (full.empty()) {
        SayRefused("");
        return std::string();
    }
    const std::optional<std::string> allowed = AllowedSpelling(SandboxList::kWrite, full, false);
    // A path already inside the save area stays there, also when the save
    // area lies under the current folder (a game started from the home
    // folder), so that mapping a mapped path again changes nothing.
    std::string mapped;
    if (!roots.save.empty()) {
        if (Sandbox_IsInside(full, roots.save))
            mapped = full;
        else if (Sandbox_IsInside(full, roots.current))
            mapped = roots.save + full.substr(roots.current.size());
        else if (!roots.game.empty() && Sandbox_IsInside(full, roots.game))
            mapped = roots.save + full.substr(roots.game.size());
    }
    const std::string* root = &roots.save;
    if (mapped.empty() && !roots.launcher.empty() && Sandbox_IsInside(full, roots.launcher)) {
        if (allowed)
            g_DebugConsole->Output("Warning! Save location - redirected to  parent app working dir: '%s'\n",
                                   Sandbox_PathForLine(roots.save).c_str());
        mapped = full;
        root = &roots.launcher;
    } else if (!mapped.empty() && allowed) {
        g_DebugConsole->Output("Warning! Save location - redirected to: '%s'\n",
                               Sandbox_PathForLine(mapped).c_str());
    }
    if (!mapped.empty()) {
        // Inside, by name: a link on the way that leads out is the folder's
        // state, not the game's doing, and whoever uses the file says so.
        const std::string checked = Checked(mapped, *root, last);
        if (checked.empty() && leads_out != nullptr) *leads_out = mapped;
        return checked;
    }
    if (allowed) return *allowed;
    if (roots.sandbox_off) return full;
    SayRefused(full);
    return std::string();
}

} // namespace

std::string Sandbox_PathForLine(const std::string& path) {
    if (path.size() <= kPathShownWhole) return Text_ForLine(path);
    const std::string_view text(path);
    const size_t head = Utf8_WholeUpTo(text, kPathShownEnds);
    size_t tail = path.size() - kPathShownEnds;
    while (tail < path.size() && (static_cast<unsigned char>(path[tail]) & 0xC0) == 0x80)
        ++tail;
    return Text_ForLine(text.substr(0, head)) + "..." + Text_ForLine(text.substr(tail)) + " (" +
           std::to_string(path.size()) + " bytes)";
}

std::string LoadSave_GetSaveFileName(std::string_view name) {
    return MapSaveName(name, LastPart::kFollowed);
}

std::string LoadSave_GetSaveFilePath(std::string_view name, std::string* leads_out) {
    const std::string path = MapSaveName(name, LastPart::kFollowed, leads_out);
    if (path.empty() || path.back() != '/') return path;
    SayRefused(std::string(name));
    return std::string();
}

std::string LoadSave_GetSaveEntryPath(std::string_view name) {
    std::string path = MapSaveName(name, LastPart::kAsItStands);
    if (!path.empty() && path.back() == '/') path.clear();
    return path;
}

bool Sandbox_GameMayWrite(const std::string& path) {
    if (path.empty()) return false;
    const SandboxRoots roots = Sandbox_Roots();
    const std::string full = Sandbox_FullPath(path, roots.current);
    if (LoadSave_IsAllowed(SandboxList::kWrite, full)) return true;
    const std::string real = RealPath(full);
    for (const std::string* root : {&roots.save, &roots.launcher}) {
        if (root->empty()) continue;
        if (Sandbox_IsInside(full, *root)) return true;
        const std::string root_real = RealPath(*root);
        if (!real.empty() && !root_real.empty() &&
            (real == root_real || Sandbox_IsInside(real, WithSlash(root_real))))
            return true;
    }
    return false;
}

bool LoadSave_FileExists(const std::string& path) {
    return IsRegularReadable(path);
}

bool LoadSave_BundleFileExists(std::string_view name) {
    return IsRegularReadable(LoadSave_GetBundleFileName(name));
}

bool LoadSave_SaveFileExists(std::string_view name) {
    return IsRegularReadable(LoadSave_GetSaveFileName(name));
}

bool LoadSave_ReadWholeFile(const std::string& path, std::string* data) {
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    // Not blocking: a pipe under the name is no file, and must not hold the
    // reader until something writes to it.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat info;
    int error = 0;
    if (fstat(fd, &info) != 0)
        error = errno;
    else if (!S_ISREG(info.st_mode))
        error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    std::string bytes;
    char chunk[32768];
    while (error == 0) {
        ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) error = errno;
        if (got <= 0) break;
        bytes.append(chunk, size_t(got));
    }
    close(fd);
    if (error != 0) {
        errno = error;
        return false;
    }
    *data = std::move(bytes);
    return true;
}

SaveFileCheck LoadSave_CheckSaveFile(std::string_view name) {
    SaveFileCheck check;
    const std::string entry = LoadSave_GetSaveEntryPath(name);
    if (entry.empty()) return check;
    struct stat info;
    if (lstat(entry.c_str(), &info) != 0) {
        // Nothing there, or nothing that can be there: a name too long for
        // the system (the path, or a folder's name) names no file.
        if (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG) return check;
        check.there = true;
        check.unreadable = std::strerror(errno);
        return check;
    }
    check.there = true;
    const std::string path = LoadSave_GetSaveFileName(name);
    std::string bytes;
    if (path.empty())
        check.unreadable = "a link that leads out of the save area or to nothing";
    else if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        check.unreadable = "it is a folder";
    else if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
        check.unreadable = "it is not a plain file";
    else if (!LoadSave_ReadWholeFile(path, &bytes))
        check.unreadable = std::strerror(errno);
    return check;
}

bool LoadSave_ReadBundleFile(std::string_view name, std::string* data) {
    return LoadSave_ReadWholeFile(LoadSave_GetBundleFileName(name), data);
}

bool LoadSave_ReadSaveFile(std::string_view name, std::string* data) {
    return LoadSave_ReadWholeFile(LoadSave_GetSaveFileName(name), data);
}

bool CreateDirectoryForFile(const std::string& path) {
    size_t cut = path.find_last_of('/');
    if (cut == std::string::npos || cut == 0) return true;
    std::string folder = path.substr(0, cut);
    if (Directory_CreateTree(folder)) return true;
    if (errno == EEXIST) errno = ENOTDIR; // a file where a folder should be
    return false;
}

bool Sandbox_WriteFileAtomic(const std::string& path, const void* bytes, size_t count) {
    bool given = false;
    return Sandbox_WriteFileAtomicFrom(path, [&](const char** piece) -> int64_t {
        if (given) return 0;
        given = true;
        *piece = static_cast<const char*>(bytes);
        return int64_t(count);
    });
}

bool Sandbox_WriteFileAtomicFrom(const std::string& path, const FileByteSource& source) {
    if (path.empty() || path.back() == '/') {
        errno = EISDIR;
        return false;
    }
    const std::string temp = TemporaryBeside(path);
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    // Held until the file is closed: a start-up clean-up never takes a
    // temporary file that a live writer is still filling.
    flock(fd, LOCK_EX);
    int error = 0; // the first failure's errno
    for (;;) {
        const char* at = nullptr;
        const int64_t n = source(&at);
        if (n <= 0) {
            if (n < 0) error = EIO;
            break;
        }
        size_t left = size_t(n);
        while (error == 0 && left > 0) {
            ssize_t put = write(fd, at, left);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) {
                error = put < 0 ? errno : ENOSPC;
                break;
            }
            at += put;
            left -= size_t(put);
        }
        if (error != 0) break;
    }
    if (error == 0 && fsync(fd) != 0) error = errno;
    if (close(fd) != 0 && error == 0) error = errno;
    struct stat info;
    // A folder at the target is never replaced.
    if (error == 0 && lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) error = EISDIR;
    if (error == 0 && rename(temp.c_str(), path.c_str()) != 0) error = errno;
    if (error == 0) return true;
    unlink(temp.c_str());
    errno = error;
    return false;
}

namespace {

// Maps the name for writing and creates its folders; "" (errno says why)
// when the name is refused or a folder cannot be made.
std::string SaveFileForWriting(std::string_view name) {
    std::string path = LoadSave_GetSaveFilePath(name);
    if (path.empty()) {
        errno = EPERM;
        return path;
    }
    if (!CreateDirectoryForFile(path)) path.clear();
    return path;
}

} // namespace

bool LoadSave_WriteSaveFile(std::string_view name, const void* bytes, size_t count) {
    const std::string path = SaveFileForWriting(name);
    return !path.empty() && Sandbox_WriteFileAtomic(path, bytes, count);
}

bool LoadSave_WriteSaveFileFrom(std::string_view name, const FileByteSource& source) {
    const std::string path = SaveFileForWriting(name);
    return !path.empty() && Sandbox_WriteFileAtomicFrom(path, source);
}

bool LoadSave_RenameSaveFileNoReplace(std::string_view name, std::string_view new_name) {
    const std::string from = LoadSave_GetSaveEntryPath(name);
    const std::string to = LoadSave_GetSaveEntryPath(new_name);
    if (from.empty() || to.empty()) {
        errno = EPERM;
        return false;
    }
    struct stat info;
    if (lstat(from.c_str(), &info) != 0) return false;
    CreateDirectoryForFile(to);
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the no-replace rename: a hard link cannot be
    // made over an existing name either (nor of a folder: that stays).
    if (link(from.c_str(), to.c_str()) != 0) return false;
    unlink(from.c_str());
    return true;
}

bool LoadSave_DeleteSaveFile(std::string_view name) {
    const std::string path = LoadSave_GetSaveFileName(name);
    if (path.empty()) {
        errno = EPERM;
        return false;
    }
    struct stat info;
    if (lstat(path.c_str(), &info) != 0) return false;
    if (S_ISDIR(info.st_mode)) {
        errno = EISDIR;
        return false;
    }
    return unlink(path.c_str()) == 0;
}

namespace {

// The save folder this process asked to lock, the lock's answer, and the
// open folder that holds it (closed, so released, when another folder is
// asked for).
struct HeldLock {
    std::string folder;
    SaveAreaLock answer = SaveAreaLock::kNone;
    int fd = -1;
};
HeldLock s_lock;

} // namespace

SaveAreaLock Sandbox_LockSaveArea() {
    std::string folder = Sandbox_Roots().save;
    if (folder.empty()) return SaveAreaLock::kNone;
    if (folder == s_lock.folder) return s_lock.answer;
    if (s_lock.fd >= 0) close(s_lock.fd);
    s_lock = HeldLock{folder};
    std::string made = folder;
    Directory_CreateTree(made);
    // The folder itself is locked: a lock file would be one more file in it.
    s_lock.fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (s_lock.fd < 0) return s_lock.answer;
    if (flock(s_lock.fd, LOCK_EX | LOCK_NB) == 0) {
        s_lock.answer = SaveAreaLock::kHeld;
        return s_lock.answer;
    }
    if (errno == EWOULDBLOCK) s_lock.answer = SaveAreaLock::kTaken;
    close(s_lock.fd);
    s_lock.fd = -1;
    return s_lock.answer;
}

int Sandbox_RemoveStaleTemporaries() {
    const std::string save = Sandbox_Roots().save;
    return save.empty() ? 0 : RemoveStaleIn(save, 0);
}
