// Whole files, folders, file names and programs, for the file-system
// builtins. Names go through the sandbox: reads look in the save area first,
// then in the bundle folder; everything that changes a file or a folder
// works in the save area only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

bool FileSystem_Exists(const std::string& name);
bool FileSystem_Delete(const std::string& name);
// Nothing (undefined for scripts) when the old file is not in the save area.
std::optional<bool> FileSystem_Rename(const std::string& old_name, const std::string& new_name);
// 0 when copied, -1 with a debug-console line when the source cannot be
// read or the destination written.
int32_t FileSystem_Copy(const std::string& source, const std::string& destination);
uint32_t FileSystem_Attributes(const std::string& name);

// file_find_first/next/close: the names that match a mask in the save area,
// then in the bundle folder, each once.
std::string FileFind_First(const std::string& mask, int32_t attributes);
std::string FileFind_Next();
void FileFind_Close();

bool Directory_ExistsInSandbox(const std::string& name);
bool Directory_CreateInSaveArea(const std::string& name);
// Deletes a folder of the save area with everything in it; the save area
// itself is never deleted, and links inside are removed, not followed.
void Directory_DestroyInSaveArea(const std::string& name);

// filename_dir / filename_path: the folder part of the name, or, for a
// plain name, the folder where the file is found (save area first); "" when
// none. The path form ends with "/".
std::string FileName_Dir(const std::string& name);
std::string FileName_Path(const std::string& name);
std::string FileName_ChangeExt(const std::string& name, const std::string& extension);

// The program started with an argument vector (never a shell) in the
// current folder; -1 with "Cannot execute %s" when it cannot be started.
int32_t Program_Execute(const std::string& program, const std::string& arguments, bool wait);
int32_t Program_Shell(const std::string& file, const std::string& arguments);

// zip_unzip: the archive read from the save area, else the bundle; its
// entries written under the folder in the save area, at most
// g_ZipWriteLimit bytes in all. The archive's entry count, 0 when it cannot
// be opened.
int32_t Zip_ExtractToSaveArea(const std::string& archive, const std::string& folder);
// The bytes one zip_unzip may write: key UnzipLimit of section [Files] of
// "options.ini" in megabytes, read when the file builtins are registered (a
// missing key or a value below 1 keeps the default of 4096).
extern int64_t g_ZipWriteLimit;
class IniFile;
// The default, then the document's key (null: the default only).
void Zip_ReadLimits(const IniFile* ini);
