// The thin layer between the engine and the operating system: environment,
// files and folders, the temporary folder, running programs, opening
// documents and addresses, and the two standard dialogs.
//
// Paths are UTF-8 and use "/". A "\" in a path handed in by the game is read
// as a separator. Programs are always started directly with an argument
// vector; nothing goes through a shell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/subsystem_hooks/runner_state.h"

// ---- Environment ---------------------------------------------------------
// The variable's value, or nothing when it is not set.
std::optional<std::string> OS_GetEnvironmentVariable(const std::string& name);
// The home folder the password database gives the process's user; empty
// when the user has no entry there, or the entry names no absolute folder.
std::string OS_PasswordHomeFolder();

// ---- Game paths ----------------------------------------------------------
// The path with every "\" turned into "/".
std::string OS_GamePath(std::string_view path);
// True for a non-empty relative path with no ".." part (it cannot leave the
// folder it is resolved against).
bool OS_IsConfinedRelativePath(std::string_view path);
// Whole-file read and write under the current folder; only confined relative
// names are accepted. The write creates the file's folders first.
bool OS_ReadLocalFile(const std::string& name, std::string& data);
bool OS_WriteLocalFile(const std::string& name, const std::string& data);
// The same from a source of pieces (FileByteSource).
bool OS_WriteLocalFileFrom(const std::string& name, const FileByteSource& source);

// Game files through the files hooks of RunnerHooks; while a hook is unset,
// through OS_ReadLocalFile and OS_WriteLocalFile.
bool Runner_ReadSaveFile(const std::string& name, std::string& data);
bool Runner_ReadBundleFile(const std::string& name, std::string& data);
bool Runner_WriteSaveFile(const std::string& name, const std::string& data);
bool Runner_WriteSaveFileFrom(const std::string& name, const FileByteSource& source);

// ---- Files and folders ---------------------------------------------------
// True when the path names something that is neither a folder nor a device.
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// Creates one folder; true on success.
bool Directory_Create(const std::string& path);
// Creates the folder and every missing parent. A trailing separator is
// removed from the caller's text. Empty: false; existing folder: true.
bool Directory_CreateTree(std::string& path);
// Deletes a folder and everything in it. Symbolic links inside are removed
// as links and never followed; a path that is itself a link is refused.
// Folders without write permission get it back so their entries can go.
// The first entry that cannot be removed stops the walk; false then.
bool Directory_Delete(const std::string& path);
std::string File_GetCurrentDirectory();

// From the last "." of the final name part (included), or empty.
std::string File_ExtractExt(std::string_view name);
// The part after the last "/" or "\", or the whole name.
std::string File_ExtractName(std::string_view name);
// The part before the last "/" or "\"; empty when there is no separator or
// it is the first character.
std::string File_ExtractDir(std::string_view name);
// A leading drive part such as "C:", or empty.
std::string File_ExtractDrive(std::string_view name);
// Removes one final "\" or "/" in place (never the only character).
std::string& File_StripTrailingBackslash(std::string& path);

// File attribute bits.
constexpr uint32_t kFileAttrReadOnly = 1; // owner may not write
constexpr uint32_t kFileAttrHidden = 2;   // name starts with "."
constexpr uint32_t kFileAttrSystem = 4;   // device, pipe or socket
constexpr uint32_t kFileAttrDirectory = 16;
constexpr uint32_t kFileAttrArchive = 32; // every regular file
constexpr uint32_t kFileAttrMask = 55;

// Wildcard match of one name: "*" any run, "?" one character, letters
// compared without case; a final ".*" also matches a name without a dot.
bool OS_WildcardMatch(std::string_view pattern, std::string_view name);

// Adds the names (without folder) that match the first mask, then those that
// match the second (an empty mask is skipped). A mask is a folder and a
// wildcard pattern. A folder is accepted only when the attributes ask for
// folders (16); a file is accepted when they ask for nothing but folders,
// otherwise only when it has one of the asked bits. "." and ".." are never
// listed. Names of one mask come in byte order.
void File_FindFiles(std::vector<std::string>& list, const std::string& first_mask,
                    const std::string& second_mask, uint32_t attributes);
// The attribute bits of the first match of the path, or 0 when none.
uint32_t File_GetAttributes(const std::string& path);

// ---- Temporary folder ------------------------------------------------------
// Reads "TEMP"/"temp", then "TMP"/"tmp", then "TMPDIR", else "/tmp"; keeps
// and returns the result. The Runner's core start calls it once.
const std::string& TempDirectory_Find();
// A copy of the kept temporary folder (found on first use).
std::string TempDirectory_Get();

// ---- Programs and documents ------------------------------------------------
// Splits a command line into arguments: blanks separate, double quotes group
// (a doubled quote or \" inside gives one quote), backslashes are literal
// otherwise. No other character has a meaning.
std::vector<std::string> OS_SplitArguments(std::string_view command_line);

// Starts the program (searched on PATH) with the split arguments in the
// working folder (empty: the current one). With wait set, polls every 50 ms,
// pumping the window's messages, until the program ends. False when the
// program cannot be started.
bool Execute_Program(const std::string& program, const std::string& arguments, const std::string& folder,
                     bool wait);

// Opens a document, a folder or an address with the desktop's opener; an
// executable file is started directly with the split parameters. True when
// the program could be started.
bool Shell_Execute(const std::string& file, const std::string& parameters, const std::string& folder);

// The program that opens documents and addresses; tests replace it.
extern std::string g_ShellOpenProgram;

// ---- Dialogs -----------------------------------------------------------------
// Asks the player for an existing file. Nothing when the player cancels,
// when dialogs are suppressed or when no file chooser is available.
std::optional<std::string> OpenFileDialog();
// A modal message box with an OK button, captioned with the game's display
// name; returns the id of the button chosen (1, OK).
int ShowMessageBox(const std::string& text);

// ---- Small helpers -------------------------------------------------------------
// The offset of the first zero byte among the first n, or n.
size_t Buffer_FindByte(const uint8_t* bytes, size_t n);

// Hooks that do nothing here.
bool Platform_QueryFalse();
void Platform_LoadHook();
void Platform_ShutdownHook();
