// The file sandbox: every file the game names is mapped onto a real path in
// one of two places, and other places are refused.
//   - the bundle folder (the game file's folder): reads;
//   - the save area ($XDG_DATA_HOME/<game>/): reads, writes and deletions;
//     without one (a user with no home folder) nothing maps into it;
//   - in a game started by another game, the launcher's save area: writes
//     of full paths that lie inside it.
//
// Rules of the mapping (a security boundary):
//   - "\" is read as "/"; a name holding a NUL byte is refused;
//   - a relative name is taken from the current folder, "." and ".." parts
//     are resolved on the text before any prefix test;
//   - a full path under the current folder or the game folder is re-rooted
//     under the bundle folder (reads) or the save area (writes); a full path
//     already inside the save area stays; any other full path is refused
//     unless an allowed-path entry lets it through or the game data switches
//     the sandbox off;
//   - every prefix test compares whole folder names, byte for byte;
//   - the deepest part of a mapped path that exists is resolved with realpath
//     and must still lie inside its root, so a symbolic link cannot lead out;
//   - writes go to a temporary file beside the target, then replace it by a
//     rename, so the last part is never followed and a crash never leaves a
//     half-written file; the temporary files of writers that died are
//     removed at the next start.
// A refused name maps to "", which every caller treats as a failed open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/system/os_support.h"

// The folders the mapping uses, each "" or ending in "/".
struct SandboxRoots {
    std::string current;  // the process's current folder
    std::string bundle;   // the game file's folder
    std::string game;     // the game file's folder as its path spells it ("" when unknown)
    std::string save;     // the save area
    std::string launcher; // the folder of the game that launched this one ("" when none)
    bool sandbox_off = false;
};

// The roots of this run, read from the Runner each time (they change only
// between runs).
SandboxRoots Sandbox_Roots();

// Replaces the roots for tests; a null pointer returns to the Runner's.
void Sandbox_OverrideRoots(const SandboxRoots* roots);

// The full form of a name against a current folder: "\" read as "/",
// relative names joined to the folder, "." and ".." resolved on the text
// (".." at the top stays at "/"), repeated separators merged, a final "/"
// kept. Empty when the name holds a NUL byte.
std::string Sandbox_FullPath(std::string_view name, const std::string& current);

// True when path lies inside folder (which ends in "/"): the same bytes up
// to and including the folder's final separator.
bool Sandbox_IsInside(std::string_view path, std::string_view folder);

// ---- Allowed paths ----------------------------------------------------------

// Files chosen in the open-file dialogs may be read; files chosen in the
// save-file dialogs, and folders given as temporary save locations, may be
// written. Entries compare without regard to ASCII case; a prefix entry
// matches every path that begins with it. A path that matches maps to the
// entry's own spelling (and, for a prefix, the rest of the path), so a name
// that differs only in case opens the allowed file and never a new one
// beside it.
enum class SandboxList { kRead, kWrite };
void LoadSave_AddAllowedPath(SandboxList list, const std::string& path, bool prefix);
bool LoadSave_IsAllowed(SandboxList list, std::string_view path);
bool LoadSave_IsAllowedPrefix(SandboxList list, std::string_view path);
// Empties both lists (the per-run reset and tests).
void LoadSave_ClearAllowedPaths();

// ---- Mapping --------------------------------------------------------------

// The path of the name in the bundle folder; "" when refused (silently).
std::string LoadSave_GetBundleFileName(std::string_view name);
// The path of the name in the save area; "" when refused, with
// "Error! not allowing file operation with filename '%s'." on the debug
// console. A name that lies inside the save area but that a link on the way
// leads out of it (or to nothing) is refused without that line: the name is
// the game's own, the link the folder's state, and whoever uses the file
// says what it found (a save that could not be written, a file set aside).
std::string LoadSave_GetSaveFileName(std::string_view name);
// The same for a file to be opened: a name that maps onto a folder ("",
// "./", "sub/", the save area itself) is refused too, with the same line.
// `leads_out`, when given, receives the path of a name refused for a link
// leading out.
std::string LoadSave_GetSaveFilePath(std::string_view name, std::string* leads_out = nullptr);

// The same with the last part taken as it stands, not followed: the path
// of the entry itself (a link too), for naming it and renaming it.
std::string LoadSave_GetSaveEntryPath(std::string_view name);

// A path as the lines about files show it: whole when it is short, else its
// first and last bytes around "..." and its length, so that the line stays
// one line of the console, whose lines are cut at 4 KB; control bytes as
// escapes.
std::string Sandbox_PathForLine(const std::string& path);

// True when the path lies where a game may write: the save area or the
// launcher's folder (by name or once links are resolved), or an entry of
// the allowed-write list.
bool Sandbox_GameMayWrite(const std::string& path);

// ---- Whole files -------------------------------------------------------------

bool LoadSave_BundleFileExists(std::string_view name);
bool LoadSave_SaveFileExists(std::string_view name);
// The path as given (no mapping) names a readable regular file.
bool LoadSave_FileExists(const std::string& path);
// The whole file; false (errno says why: EISDIR for a folder, EINVAL for
// anything else that is no plain file) when it does not read.
bool LoadSave_ReadBundleFile(std::string_view name, std::string* data);
bool LoadSave_ReadSaveFile(std::string_view name, std::string* data);
bool LoadSave_ReadWholeFile(const std::string& path, std::string* data);
// What a save-area name holds for a reader that needs it whole: nothing
// there (`there` false), or an entry and, when it cannot be read whole, why
// (no read permission, a read that fails, a folder or other thing that is
// no plain file, a link the sandbox refuses).
struct SaveFileCheck {
    bool there = false;
    std::string unreadable; // "" when it reads
};
SaveFileCheck LoadSave_CheckSaveFile(std::string_view name);

// Maps the name into the save area, creates its folders and replaces the
// file atomically with exactly these bytes. False (errno says why: EPERM for
// a refused name) when it did not.
bool LoadSave_WriteSaveFile(std::string_view name, const void* bytes, size_t count);
bool LoadSave_WriteSaveFileFrom(std::string_view name, const FileByteSource& source);
// Deletes the file the name maps to in the save area (a link is removed, not
// followed); true when it was deleted, else false with errno saying why
// (ENOENT: nothing there; EISDIR: a folder, which stays; EPERM: a refused
// name).
bool LoadSave_DeleteSaveFile(std::string_view name);

// Renames what a save-area name holds (a file, a link, a folder: the entry
// itself, never followed) to another save-area name without ever replacing
// what is there. False with errno saying why: EEXIST when the new name is
// taken by anything (a link leading anywhere too), ENOENT when the old name
// holds nothing, EPERM when either name is refused.
bool LoadSave_RenameSaveFileNoReplace(std::string_view name, std::string_view new_name);

// Replaces the file at a mapped path with the bytes: a temporary file in the
// same folder (hidden, named ".<name>.zrtmp-<pid>-<serial>" and locked while
// it is written), written and flushed, then renamed over the path. The
// folders must exist. False (the old file untouched, errno saying why:
// EISDIR for a folder at the path) on any failure.
bool Sandbox_WriteFileAtomic(const std::string& path, const void* bytes, size_t count);
// The same with the bytes from a source, piece by piece (a failing source
// is a failure).
bool Sandbox_WriteFileAtomicFrom(const std::string& path, const FileByteSource& source);
// Removes, anywhere in the save area, the temporary files of writers that no
// longer run (a process killed mid-write); the number removed.
int Sandbox_RemoveStaleTemporaries();

// ---- The save area's lock ----------------------------------------------------

// Whether this process is the one that changes the save area, for a game of
// which a second copy may be started on the same folder: the first process
// to ask holds a lock on the save folder (made when it is missing), which
// the system releases when the process ends, however it ends, so a crash
// never leaves it held. Asked again, the answer stands for as long as the
// save area stays the same folder. Main thread only.
enum class SaveAreaLock {
    kHeld,  // this process holds it
    kTaken, // another running process holds it
    kNone,  // none could be taken (no save area, a folder that cannot be made or
            // locked), so none is held by anyone else either
};
SaveAreaLock Sandbox_LockSaveArea();

// Creates the folder of a file path (up to its last "/") with every missing
// parent; nothing when the path has no "/". False (errno says why: ENOTDIR
// for a file in the way) when the folder is not there afterwards.
bool CreateDirectoryForFile(const std::string& path);
