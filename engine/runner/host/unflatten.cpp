/*
 * Moves files named like "a@b@c" into the folders their names spell. A name is first tested for
 * being movable, then split, and its folders are opened one level at a time. All steps work
 * relative to open folder descriptors rather than on joined path strings.
 */
#include "engine/runner/host/unflatten.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {

// Empty parts are kept so that the caller can refuse them: "a@@b" gives "a", "" and "b".
std::vector<std::string> SplitAtSigns(const std::string& name) {
    std::vector<std::string> parts(1);
    for (char c : name) {
        if (c == '@')
            parts.emplace_back();
        else
            parts.back().push_back(c);
    }
    return parts;
}

bool SafePart(const std::string& part) {
    return !part.empty() && part != "." && part != "..";
}

// A file that may be moved: a regular file (not a link), not hidden, and
// writable by its owner.
bool Movable(int folder, const char* name) {
    if (name[0] == '.') return false;
    struct stat info;
    if (fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
    return S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) != 0;
}

// Opens (making it first when missing) the sub-folder of parent without
// following a link.
int OpenSubfolder(int parent, const std::string& part) {
    // An existing entry of that name is accepted here; if it is a file or a link, the open below
    // fails instead.
    if (mkdirat(parent, part.c_str(), 0777) != 0 && errno != EEXIST) return -1;
    return openat(parent, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool MoveFrom(int folder, const std::string& name) {
    std::vector<std::string> parts = SplitAtSigns(name);
    if (parts.size() < 2) return false;
    // All parts are checked before the first folder is made, so a refused name leaves nothing
    // behind.
    for (const std::string& part : parts) {
        if (!SafePart(part)) return false;
    }
    // The loop closes each folder it steps out of, so it starts from a duplicate and the caller's
    // descriptor stays open.
    int target = dup(folder);
    for (size_t i = 0; i + 1 < parts.size() && target >= 0; ++i) {
        int next = OpenSubfolder(target, parts[i]);
        close(target);
        target = next;
    }
    if (target < 0) return false;
    // The flag makes the kernel refuse an existing target in the same step as the move, with no
    // gap between a test and the rename.
    bool moved = renameat2(folder, name.c_str(), target, parts.back().c_str(), RENAME_NOREPLACE) == 0;
    close(target);
    return moved;
}

} // namespace

bool UnflattenFileName(const std::string& folder, const std::string& name) {
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    bool moved = Movable(dir, name.c_str()) && MoveFrom(dir, name);
    close(dir);
    return moved;
}

int Runner_UnflattenFiles(const std::string& folder) {
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return 0;
    // The names are gathered first: moving while listing could list a name
    // twice or skip one.
    std::vector<std::string> names;
    // closedir also closes the descriptor it was given, so the listing gets a duplicate and dir
    // remains usable for the moves.
    if (DIR* listing = fdopendir(dup(dir))) {
        while (dirent* entry = readdir(listing)) {
            std::string name = entry->d_name;
            if (name.find('@') != std::string::npos && Movable(dir, entry->d_name)) names.push_back(name);
        }
        closedir(listing);
    }
    int moved = 0;
    for (const std::string& name : names)
        moved += MoveFrom(dir, name) ? 1 : 0;
    close(dir);
    return moved;
}
