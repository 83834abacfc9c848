/*
 * Provides file, folder, process and dialog services for the engine on top of POSIX calls. Game
 * paths may contain backslashes, so OS_GamePath converts them before they reach the system. Local
 * game files are read and written after OS_IsConfinedRelativePath accepts the name, and the
 * Runner_ file functions use an installed hook before falling back to those local routines.
 * Searches go from a mask through FindMatches to an attribute filter. Programs start through
 * Spawn, after which the caller must wait for the child or give it to ReapInBackground. The
 * temporary folder is remembered after its first lookup.
 */
#include "engine/core/system/os_support.h"
#include "engine/core/subsystem_hooks/game_file_paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/timing.h"
#include "platform/dialog.h"

// Passed to posix_spawnp so that started programs inherit this process's environment.
extern char** environ;

// Shell_Execute hands this program the addresses and the files that it cannot run directly. Spawn
// searches PATH for it.
std::string g_ShellOpenProgram = "xdg-open";

// ---- Environment -----------------------------------------------------------

std::optional<std::string> OS_GetEnvironmentVariable(const std::string& name) {
    // A variable that is set but empty gives an empty string, not nullopt, so callers can tell the
    // two apart. The text is copied because getenv's storage may change with a later change of the
    // environment.
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

// Asks the password database for the home folder, not the HOME variable. The scratch buffer holds
// the strings that entry points to, so it must outlive their use. It starts at 16384 bytes and
// doubles on ERANGE up to 1048576.
std::string OS_PasswordHomeFolder() {
    std::vector<char> scratch(16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    while (getpwuid_r(getuid(), &entry, scratch.data(), scratch.size(), &found) == ERANGE &&
           scratch.size() < (1u << 20))
        scratch.resize(scratch.size() * 2);
    // Only an absolute folder is accepted. A missing user entry, or a buffer still too small at
    // its limit, leaves found null and gives an empty string too.
    if (found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/') return std::string();
    return found->pw_dir;
}

// ---- Game paths --------------------------------------------------------------

std::string OS_GamePath(std::string_view path) {
    // Converting twice gives the same result, so functions that call each other may each convert
    // the path again.
    std::string out(path);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

// Accepts a non-empty relative path with no ".." component. Backslashes are converted first, so
// "saves\..\x" is split into "saves", ".." and "x" and refused, while "a..b" passes because whole
// components are compared.
bool OS_IsConfinedRelativePath(std::string_view path) {
    std::string p = OS_GamePath(path);
    if (p.empty() || p[0] == '/') return false;
    size_t start = 0;
    // The bound includes p.size() so that the pass after a trailing slash looks at an empty last
    // component and then ends the loop.
    while (start <= p.size()) {
        size_t end = p.find('/', start);
        if (end == std::string::npos) end = p.size();
        if (p.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

// Reads the whole file into a local string and moves it to data only when no read error occurred,
// so data keeps its old content on failure.
bool OS_ReadLocalFile(const std::string& name, std::string& data) {
    if (!OS_IsConfinedRelativePath(name)) return false;
    std::string path = OS_GamePath(name);
    if (!FileExists(path)) return false;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    std::string out;
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        out.append(chunk, n);
    // fread returns 0 both at the end of the file and on an error, so ferror must tell them apart
    // before the file is closed.
    bool ok = std::ferror(f) == 0;
    std::fclose(f);
    if (ok) data = std::move(out);
    return ok;
}

// Wraps the string as a one-shot source: the first call delivers all bytes and the second returns
// 0 to end the write. Empty data returns 0 at once and leaves an empty file.
bool OS_WriteLocalFile(const std::string& name, const std::string& data) {
    bool given = false;
    return OS_WriteLocalFileFrom(name, [&](const char** bytes) -> int64_t {
        if (given) return 0;
        given = true;
        *bytes = data.data();
        return int64_t(data.size());
    });
}

// Pulls blocks from source until it returns 0 for the end or a negative number for failure. A
// positive result is the count of bytes at the pointer it set, which must stay valid until the
// write is done. Missing folders on the way are created first.
bool OS_WriteLocalFileFrom(const std::string& name, const FileByteSource& source) {
    if (!OS_IsConfinedRelativePath(name)) return false;
    std::string path = OS_GamePath(name);
    std::string dir = File_ExtractDir(path);
    if (!dir.empty() && !Directory_CreateTree(dir)) return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = true;
    for (;;) {
        const char* bytes = nullptr;
        const int64_t n = source(&bytes);
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (std::fwrite(bytes, 1, size_t(n), f) != size_t(n)) {
            ok = false;
            break;
        }
    }
    // fclose comes first in the condition so that the file is closed even after an earlier
    // failure. Its result counts because buffered bytes may fail to reach the disk only here.
    ok = std::fclose(f) == 0 && ok;
    // The partial file is removed on failure. Opening with "wb" has already emptied any earlier
    // file of that name, so its old content does not come back.
    if (!ok) std::remove(path.c_str());
    return ok;
}

// ---- Files and folders ---------------------------------------------------------

bool FileExists(const std::string& path) {
    // stat follows symbolic links, so a link counts as its target and a dangling link as missing.
    // Folders and devices do not count as files, but pipes and sockets do.
    struct stat st;
    if (stat(OS_GamePath(path).c_str(), &st) != 0) return false;
    return !S_ISDIR(st.st_mode) && !S_ISCHR(st.st_mode) && !S_ISBLK(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
    struct stat st;
    return stat(OS_GamePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Directory_Create(const std::string& path) {
    return mkdir(OS_GamePath(path).c_str(), 0777) == 0;
}

// Creates the parents first by calling itself on the folder part: "a/b/c" leads to "a/b", then
// "a", whose parent is empty. The caller's string loses its trailing separator, so pass a copy if
// that matters.
bool Directory_CreateTree(std::string& path) {
    if (path.empty()) return false;
    File_StripTrailingBackslash(path);
    std::string p = OS_GamePath(path);
    if (p == "/" || DirectoryExists(p)) return true;
    std::string parent = File_ExtractDir(p);
    if (parent == p) return true;
    // An empty parent is the current folder or the root: nothing to create.
    if (!parent.empty() && !Directory_CreateTree(parent)) return false;
    if (mkdir(p.c_str(), 0777) == 0) return true;
    // Something else may have created the entry since the check above. That is success only if the
    // entry is a folder, not a file of the same name.
    return errno == EEXIST && DirectoryExists(p);
}

namespace {

// Removes the entry `name` of the folder open as `parent_fd`: a folder with
// its contents, anything else (symbolic links included) as itself.
bool RemoveEntryAt(int parent_fd, const char* name);

// Removes the entries of the folder open as `dir_fd`. Entry names are read
// first so that removal does not disturb the walk.
bool RemoveContents(int dir_fd) {
    // closedir closes the descriptor given to fdopendir, so the walk uses a duplicate and dir_fd
    // stays open for the removals that follow.
    int walk_fd = dup(dir_fd);
    if (walk_fd < 0) return false;
    DIR* dir = fdopendir(walk_fd);
    if (dir == nullptr) {
        close(walk_fd);
        return false;
    }
    std::vector<std::string> names;
    while (dirent* e = readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        names.emplace_back(e->d_name);
    }
    // Closing the walk before the removals means that nested folders hold one descriptor per level
    // instead of two.
    closedir(dir);
    for (const std::string& n : names) {
        if (!RemoveEntryAt(dir_fd, n.c_str())) return false;
    }
    return true;
}

// Gives the open folder owner write permission back when an entry cannot be
// removed for lack of it (the counterpart of clearing a read-only mark).
bool RetryAfterMakingWritable(int parent_fd, const char* name, int flags) {
    // errno must still come from the failed unlinkat, so call this directly after it with nothing
    // in between.
    if (errno != EACCES && errno != EPERM) return false;
    struct stat st;
    // When the owner already has write permission, the failure has another cause and a retry would
    // not help. Otherwise a mode such as 0555 becomes 0755, since removing an entry needs write
    // permission on its folder, not on the entry.
    if (fstat(parent_fd, &st) != 0 || (st.st_mode & S_IWUSR) != 0) return false;
    if (fchmod(parent_fd, (st.st_mode & 07777) | S_IWUSR) != 0) return false;
    return unlinkat(parent_fd, name, flags) == 0;
}

bool RemoveEntryAt(int parent_fd, const char* name) {
    struct stat st;
    // An entry that is already gone counts as removed. AT_SYMLINK_NOFOLLOW makes a link to a
    // folder look like a link, so it is unlinked below and its target is left alone.
    if (fstatat(parent_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (!S_ISDIR(st.st_mode)) {
        return unlinkat(parent_fd, name, 0) == 0 || RetryAfterMakingWritable(parent_fd, name, 0);
    }
    // O_NOFOLLOW: should the entry have been swapped for a link since the
    // check above, the open fails instead of walking out of the tree.
    int fd = openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    // RemoveContents and RemoveEntryAt call each other down the tree, because a folder must be
    // empty before AT_REMOVEDIR can succeed. The first failure stops the walk, and entries already
    // removed stay removed.
    bool ok = RemoveContents(fd);
    close(fd);
    if (!ok) return false;
    return unlinkat(parent_fd, name, AT_REMOVEDIR) == 0 ||
           RetryAfterMakingWritable(parent_fd, name, AT_REMOVEDIR);
}

} // namespace

// Deletes a folder with everything in it. The empty path, the root, and paths ending in "." or
// ".." are refused before anything is touched.
bool Directory_Delete(const std::string& path) {
    std::string p = OS_GamePath(path);
    // With a trailing slash, lstat would follow a link to a folder and File_ExtractName would
    // return an empty leaf, so the slash goes before both checks.
    File_StripTrailingBackslash(p);
    if (p.empty()) return false;
    std::string leaf = File_ExtractName(p);
    if (leaf == "." || leaf == ".." || p == "/") return false;
    struct stat st;
    // lstat does not follow a final link, so a link to a folder is refused here, as is a plain
    // file.
    if (lstat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    return RemoveEntryAt(AT_FDCWD, p.c_str());
}

std::string File_GetCurrentDirectory() {
    std::vector<char> buf(PATH_MAX);
    // ERANGE means that the buffer is too small, so it doubles and tries again. Other errors, such
    // as a removed current folder, give an empty string.
    while (getcwd(buf.data(), buf.size()) == nullptr) {
        if (errno != ERANGE) return std::string();
        buf.resize(buf.size() * 2);
    }
    return std::string(buf.data());
}

namespace {
// Looks for both separators because the File_Extract functions receive game paths that have not
// been converted.
size_t LastSeparator(std::string_view name) {
    return name.find_last_of("/\\");
}
} // namespace

// The extension keeps its dot and starts at the last one: "a.tar.gz" gives ".gz". A dot before the
// last separator belongs to a folder, so "v1.2/readme" gives an empty string, while ".profile" is
// returned whole.
std::string File_ExtractExt(std::string_view name) {
    size_t dot = name.rfind('.');
    size_t sep = LastSeparator(name);
    if (dot == std::string_view::npos || (sep != std::string_view::npos && dot < sep)) return std::string();
    return std::string(name.substr(dot));
}

std::string File_ExtractName(std::string_view name) {
    size_t sep = LastSeparator(name);
    return std::string(sep == std::string_view::npos ? name : name.substr(sep + 1));
}

// The result has no trailing separator. Both "x" and "/x" give an empty string, which
// Directory_CreateTree takes to mean that no parent needs creating.
std::string File_ExtractDir(std::string_view name) {
    size_t sep = LastSeparator(name);
    if (sep == std::string_view::npos || sep == 0) return std::string();
    return std::string(name.substr(0, sep));
}

// Gives "C:" for "C:\games" and an empty string when the name does not begin with an ASCII letter
// and a colon.
std::string File_ExtractDrive(std::string_view name) {
    bool letter = !name.empty() && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
    if (letter && name.size() >= 2 && name[1] == ':') return std::string(name.substr(0, 2));
    return std::string();
}

// Removes one separator at most and keeps a path of a single character, so "/" stays the root. It
// changes the caller's string and returns a reference to it.
std::string& File_StripTrailingBackslash(std::string& path) {
    if (path.size() > 1 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    return path;
}

// Matches "*" and "?" over the whole name, ignoring the case of ASCII letters. "*" first matches
// nothing, and each later mismatch goes back to the last star and lets it take one more character.
// For "*ab" against "aab", the second "a" fails against "b", the star takes the first "a", and the
// rest matches. Going back to the last star is enough, so no recursion is needed.
bool OS_WildcardMatch(std::string_view pattern, std::string_view name) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
    while (n < name.size()) {
        // The star is tested before the literal comparison, or a "*" in the name would use up the
        // pattern's star as an ordinary character.
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || lower(pattern[p]) == lower(name[n]))) {
            ++p;
            ++n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    // With "*.*" against "readme", the name ends while ".*" is still left in the pattern, which
    // the last test accepts because the name has no dot.
    if (p == pattern.size()) return true;
    // A final ".*" may match the end of a name without an extension.
    return pattern.substr(p) == ".*" && name.find('.') == std::string_view::npos;
}

namespace {

// Folder, archive and system exclude each other, while read-only and hidden are added on top.
// Read-only reflects the owner's write bit, not whether this process may write, and hidden means a
// leading dot in leaf.
uint32_t AttributesOf(const struct stat& st, std::string_view leaf) {
    uint32_t attrs = 0;
    if (S_ISDIR(st.st_mode)) {
        attrs |= kFileAttrDirectory;
    } else if (S_ISREG(st.st_mode)) {
        attrs |= kFileAttrArchive;
    } else {
        attrs |= kFileAttrSystem;
    }
    if ((st.st_mode & S_IWUSR) == 0) attrs |= kFileAttrReadOnly;
    if (!leaf.empty() && leaf[0] == '.') attrs |= kFileAttrHidden;
    return attrs & kFileAttrMask;
}

// A folder is listed only when folders are asked for. Anything else is
// listed when nothing but folders is asked for, or when it has one of the
// asked bits that a file can have; an asked bit outside those (the volume
// label 8, or 64) is asked for all the same, so it lists no plain file.
bool AttributesAccepted(uint32_t attrs, uint32_t asked) {
    if ((attrs & kFileAttrDirectory) != 0) return (asked & kFileAttrDirectory) != 0;
    if ((asked & ~kFileAttrDirectory) == 0) return true;
    return (attrs & asked & kFileAttrMask) != 0;
}

struct FoundEntry {
    std::string name;
    uint32_t attributes;
};

// Every entry of the mask's folder whose name matches its pattern, in byte
// order of the names.
std::vector<FoundEntry> FindMatches(const std::string& mask) {
    std::vector<FoundEntry> found;
    std::string path = OS_GamePath(mask);
    size_t sep = path.rfind('/');
    std::string folder = sep == std::string::npos ? "." : (sep == 0 ? "/" : path.substr(0, sep));
    std::string pattern = sep == std::string::npos ? path : path.substr(sep + 1);
    if (pattern.empty()) return found;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return found;
    while (dirent* e = readdir(dir)) {
        std::string_view leaf = e->d_name;
        if (leaf == "." || leaf == ".." || !OS_WildcardMatch(pattern, leaf)) continue;
        std::string full = folder + "/" + e->d_name;
        struct stat st;
        // The attributes are those of a link's target. If the target is missing, lstat describes
        // the link itself, so dangling links are listed too, and an entry that fails both calls is
        // skipped.
        if (stat(full.c_str(), &st) != 0 && lstat(full.c_str(), &st) != 0) continue;
        found.push_back(FoundEntry{std::string(leaf), AttributesOf(st, leaf)});
    }
    closedir(dir);
    // readdir gives no fixed order. Sorting makes listings repeatable and decides which match
    // File_GetAttributes takes as the first.
    std::sort(found.begin(), found.end(),
              [](const FoundEntry& a, const FoundEntry& b) { return a.name < b.name; });
    return found;
}

} // namespace

void File_FindFiles(std::vector<std::string>& list, const std::string& first_mask,
                    const std::string& second_mask, uint32_t attributes) {
    // Results are appended to list without clearing it, as names without their folder. A name that
    // matches both masks appears twice, and an empty mask is skipped.
    for (const std::string* mask : {&first_mask, &second_mask}) {
        if (mask->empty()) continue;
        for (const FoundEntry& e : FindMatches(*mask)) {
            if (AttributesAccepted(e.attributes, attributes)) list.push_back(e.name);
        }
    }
}

// Returns 0 when nothing is found. A path with wildcards gives the attributes of the first match
// in byte order, folders included.
uint32_t File_GetAttributes(const std::string& path) {
    std::string p = OS_GamePath(path);
    if (p.find_first_of("*?") == std::string::npos) {
        struct stat st;
        if (stat(p.c_str(), &st) != 0 && lstat(p.c_str(), &st) != 0) return 0;
        std::string stripped = p;
        // Without this, ".cache/" would give an empty leaf and lose its hidden attribute.
        File_StripTrailingBackslash(stripped);
        return AttributesOf(st, File_ExtractName(stripped));
    }
    std::vector<FoundEntry> found = FindMatches(p);
    return found.empty() ? 0 : found.front().attributes;
}

// ---- Temporary folder -------------------------------------------------------------

namespace {
std::string g_TempDirectory;
bool g_TempDirectoryFound = false;
} // namespace

// Takes the first of the listed variables that is set and not empty, else "/tmp"; whether the
// folder exists is not checked. Each call looks again and overwrites the shared string that the
// returned reference points to.
const std::string& TempDirectory_Find() {
    g_TempDirectory = "/tmp";
    for (const char* name : {"TEMP", "temp", "TMP", "tmp", "TMPDIR"}) {
        std::optional<std::string> value = OS_GetEnvironmentVariable(name);
        if (value && !value->empty()) {
            g_TempDirectory = *value;
            break;
        }
    }
    g_TempDirectoryFound = true;
    return g_TempDirectory;
}

std::string TempDirectory_Get() {
    if (!g_TempDirectoryFound) TempDirectory_Find();
    return g_TempDirectory;
}

// ---- Programs and documents ---------------------------------------------------------

std::vector<std::string> OS_SplitArguments(std::string_view line) {
    // Blanks separate arguments outside quotes. The line a "b c" gives "a" and "b c", a lone pair
    // of quotes gives one empty argument, and an unclosed quote runs to the end of the line.
    std::vector<std::string> args;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i >= line.size()) break;
        std::string arg;
        bool quoted = false;
        for (; i < line.size(); ++i) {
            char c = line[i];
            if (!quoted && (c == ' ' || c == '\t')) break;
            // A backslash is special only before a quote, where the pair gives a plain quote.
            // Elsewhere it is kept, so paths with backslashes survive.
            if (c == '\\' && i + 1 < line.size() && line[i + 1] == '"') {
                arg += '"';
                ++i;
            } else if (c == '"') {
                // Inside quotes, a doubled quote stands for one quote character and does not end
                // the quoted part.
                if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                    arg += '"';
                    ++i;
                } else {
                    quoted = !quoted;
                }
            } else {
                arg += c;
            }
        }
        args.push_back(std::move(arg));
    }
    return args;
}

namespace {

// Starts argv[0] (searched on PATH) in the folder; the pid, or -1.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& folder, int stdout_fd = -1) {
    if (argv.empty() || argv[0].empty()) return -1;
    // The pointers refer to the strings in argv, which must stay unchanged until posix_spawnp
    // returns. The list must end with a null pointer.
    std::vector<char*> raw;
    for (const std::string& a : argv)
        raw.push_back(const_cast<char*>(a.c_str()));
    raw.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child changes folder before it starts the program, so a relative program path is
    // resolved from that folder, and this process's own current folder is unaffected.
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    if (stdout_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stdout_fd, STDOUT_FILENO);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, raw[0], &actions, nullptr, raw.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// A child nobody waits for is reaped in the background so it leaves no
// zombie behind.
void ReapInBackground(pid_t pid) {
    std::thread([pid] {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

// Tests for a URL scheme: a letter, then letters, digits, "+", "-" or "." up to the first colon.
// "https:" passes, while "a/b:c" fails at the slash.
bool LooksLikeAddress(std::string_view file) {
    size_t colon = file.find(':');
    if (colon == std::string_view::npos || colon < 2) return false; // "C:" is a drive, not a scheme
    for (size_t i = 0; i < colon; ++i) {
        char c = file[i];
        bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!(alpha || (i > 0 && other))) return false;
    }
    return true;
}

} // namespace

// Returns true once the program has started, whatever its exit status. With wait set, it returns
// only after the child has ended.
bool Execute_Program(const std::string& program, const std::string& arguments, const std::string& folder,
                     bool wait) {
    std::vector<std::string> argv{OS_GamePath(program)};
    for (std::string& a : OS_SplitArguments(arguments))
        argv.push_back(std::move(a));
    pid_t pid = Spawn(argv, folder.empty() ? folder : OS_GamePath(folder));
    if (pid < 0) return false;
    if (!wait) {
        ReapInBackground(pid);
        return true;
    }
    for (;;) {
        int status;
        // Polling with WNOHANG every 50 ms lets the message pump run while the child works. An
        // error other than EINTR ends the loop, since there is no longer a child to wait for.
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR)) break;
        Runner_PumpMessages();
        usleep(50 * 1000);
    }
    return true;
}

// Runs executable files directly and passes addresses and other existing files to the opener. The
// parameters are used only for an executable.
bool Shell_Execute(const std::string& file, const std::string& parameters, const std::string& folder) {
    if (file.empty()) return false;
    std::string dir = folder.empty() ? folder : OS_GamePath(folder);
    std::vector<std::string> argv;
    if (LooksLikeAddress(file)) {
        argv = {g_ShellOpenProgram, file};
    } else {
        std::string path = OS_GamePath(file);
        // stat and access run in this process's folder, so they need the joined path. The child
        // starts in dir, so path itself stays relative for it.
        std::string resolved = path[0] == '/' || dir.empty() ? path : dir + "/" + path;
        struct stat st;
        if (stat(resolved.c_str(), &st) != 0) return false;
        // A leading "-" would read as an option of the program started.
        if (path[0] == '-') path = "./" + path;
        if (S_ISREG(st.st_mode) && access(resolved.c_str(), X_OK) == 0) {
            if (path.find('/') == std::string::npos) path = "./" + path; // never a PATH search
            argv = {path};
            for (std::string& a : OS_SplitArguments(parameters))
                argv.push_back(std::move(a));
        } else {
            argv = {g_ShellOpenProgram, path};
        }
    }
    pid_t pid = Spawn(argv, dir);
    if (pid < 0) return false;
    ReapInBackground(pid);
    return true;
}

// ---- Dialogs ---------------------------------------------------------------------------

std::optional<std::string> OpenFileDialog() {
    // Checked before the runner is prepared, so a suppressed dialog has no effect beyond the empty
    // result.
    if (platform::Dialog_IsSuppressed()) return std::nullopt;
    Runner_PrepareForDialog();
    int fds[2];
    // Close-on-exec keeps both pipe ends out of the child; the copy that Spawn makes as its
    // standard output stays open.
    if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    pid_t pid = Spawn({"zenity", "--file-selection", "--title=Open"}, std::string(), fds[1]);
    // The parent must close its write end, or the read loop below would never see the end of the
    // output.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return std::nullopt;
    }
    std::string chosen;
    char chunk[4096];
    ssize_t n;
    while ((n = read(fds[0], chunk, sizeof chunk)) != 0) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        chosen.append(chunk, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    // The child is waited for even after a read error, so it leaves no zombie, and its exit status
    // decides whether the output counts.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    while (!chosen.empty() && (chosen.back() == '\n' || chosen.back() == '\r'))
        chosen.pop_back();
    if (chosen.empty() || !FileExists(chosen)) return std::nullopt;
    return chosen;
}

int ShowMessageBox(const std::string& text) {
    Runner_PrepareForDialog();
    return platform::Dialog_Show(g_GameDisplayName, text, {platform::DialogButton{1, "OK"}}, 1);
}

// An installed hook replaces the local read completely: when it reports failure, the local file is
// not tried.
bool Runner_ReadSaveFile(const std::string& name, std::string& data) {
    if (g_RunnerHooks.read_save_file != nullptr) return g_RunnerHooks.read_save_file(name, data);
    return OS_ReadLocalFile(name, data);
}

bool Runner_ReadBundleFile(const std::string& name, std::string& data) {
    if (g_RunnerHooks.read_bundle_file != nullptr) return g_RunnerHooks.read_bundle_file(name, data);
    return OS_ReadLocalFile(name, data);
}

namespace {

// Builds a full path from the current folder without checking that the file exists. A name that is
// not confined gives an empty string.
std::string LocalFileName(const std::string& name) {
    if (!OS_IsConfinedRelativePath(name)) return "";
    return File_GetCurrentDirectory() + "/" + OS_GamePath(name);
}

// Like LocalFileName, but empty unless the file exists, which suits callers that want to open it.
std::string LocalFilePath(const std::string& name) {
    const std::string path = LocalFileName(name);
    return !path.empty() && FileExists(path) ? path : "";
}

} // namespace

GameFilePathHooks g_GameFilePaths;

std::string Runner_SaveFilePath(const std::string& name) {
    if (g_GameFilePaths.save_file_path != nullptr) return g_GameFilePaths.save_file_path(name);
    return LocalFilePath(name);
}

std::string Runner_BundleFilePath(const std::string& name) {
    if (g_GameFilePaths.bundle_file_path != nullptr) return g_GameFilePaths.bundle_file_path(name);
    return LocalFilePath(name);
}

// The local fallback also names a file that does not exist yet, unlike Runner_BundleFilePath.
std::string Runner_BundleFileName(const std::string& name) {
    if (g_GameFilePaths.bundle_file_name != nullptr) return g_GameFilePaths.bundle_file_name(name);
    return LocalFileName(name);
}

std::string Runner_SaveFileName(const std::string& name) {
    if (g_GameFilePaths.save_file_name != nullptr) return g_GameFilePaths.save_file_name(name);
    return LocalFileName(name);
}

bool Runner_WriteSaveFile(const std::string& name, const std::string& data) {
    if (g_RunnerHooks.write_save_file != nullptr) return g_RunnerHooks.write_save_file(name, data);
    return OS_WriteLocalFile(name, data);
}

// Streams the content in blocks, so a large save need not be held in one string.
bool Runner_WriteSaveFileFrom(const std::string& name, const FileByteSource& source) {
    if (g_RunnerHooks.write_save_file_from != nullptr)
        return g_RunnerHooks.write_save_file_from(name, source);
    return OS_WriteLocalFileFrom(name, source);
}

// ---- Small helpers --------------------------------------------------------------------------

size_t Buffer_FindByte(const uint8_t* bytes, size_t n) {
    // Returns the index of the first zero byte, or n when there is none or bytes is null. For 65,
    // 66, 0, 67 with n = 4 the result is 2, the length of the text before the terminator.
    if (bytes == nullptr) return n;
    const void* zero = std::memchr(bytes, 0, n);
    return zero == nullptr ? n : static_cast<size_t>(static_cast<const uint8_t*>(zero) - bytes);
}

bool Platform_QueryFalse() {
    return false;
}
void Platform_LoadHook() {}
void Platform_ShutdownHook() {}
