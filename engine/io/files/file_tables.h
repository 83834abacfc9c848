// The files scripts open by id: text files and binary files (ids 1 to 31
// each, lowest free first), and the one single file of the older builtins.
// Every name goes through the sandbox; every write reaches the save area
// when its file is closed. A text file that cannot be written then is
// reported on the output console once for each reason, and once more when
// it is written again. Wrong ids and states give the non-fatal reports
// quoted in file_tables.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

constexpr int32_t kFileSlots = 32; // ids 1 .. 31; slot 0 is never handed out

// ---- Text files ----------------------------------------------------------------

int32_t TextFile_OpenRead(const std::string& name);
int32_t TextFile_OpenWrite(const std::string& name);
int32_t TextFile_OpenAppend(const std::string& name);
int32_t TextFile_OpenFromString(std::string_view text);
void TextFile_Close(int32_t id);
// The rest of the line without its line end (left unread).
bool TextFile_ReadString(int32_t id, std::string* line);
// Up to and including the next line feed; "" at the end of the file.
bool TextFile_ReadLine(int32_t id, std::string* line);
bool TextFile_ReadReal(int32_t id, double* value);
bool TextFile_EOF(int32_t id, bool* at_end);
bool TextFile_EOLN(int32_t id, bool* at_line_end);
void TextFile_WriteString(int32_t id, std::string_view text);
void TextFile_WriteReal(int32_t id, double value);
void TextFile_WriteLine(int32_t id);

// ---- Binary files -------------------------------------------------------------------

// mode 0 reads, 1 writes (starting empty), any other reads and writes.
int32_t BinaryFile_Open(const std::string& name, int32_t mode);
void BinaryFile_Rewrite(int32_t id);
void BinaryFile_Close(int32_t id);
bool BinaryFile_Position(int32_t id, int64_t* position);
bool BinaryFile_Size(int32_t id, int64_t* size);
void BinaryFile_Seek(int32_t id, int64_t position);
int32_t BinaryFile_ReadByte(int32_t id);
void BinaryFile_WriteByte(int32_t id, int32_t byte);

// ---- The single file ------------------------------------------------------------------

void SingleFile_OpenRead(const std::string& name);
void SingleFile_OpenWrite(const char* name);
void SingleFile_OpenAppend(const char* name);
void SingleFile_Close();
bool SingleFile_ReadString(std::string* line);
bool SingleFile_ReadLine(std::string* line);
bool SingleFile_ReadReal(double* value);
bool SingleFile_EOF(bool* at_end);
void SingleFile_WriteString(std::string_view text);
void SingleFile_WriteReal(double value);
void SingleFile_WriteLine();

// Every table emptied without writing (the family's registration).
void FileTables_Reset();
// Every file still open is closed and written back (the end of the run).
void FileTables_CloseAll();
