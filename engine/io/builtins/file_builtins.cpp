// The file family's builtins: text, binary and single files, the file
// system, file names, programs, ini documents, JSON and zip archives. Each
// reads its arguments and calls the owner.
#include <optional>
#include <string>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtin_results.h"
#include "engine/core/builtins/builtin_rows.h"
#include "engine/core/system/console.h"
#include "engine/core/system/error_report.h"
#include "engine/core/system/os_support.h"
#include "engine/core/text/ini_file.h"
#include "engine/core/value/value_convert.h"
#include "engine/core/value/value_text.h"
#include "engine/io/builtins/io_builtins.h"
#include "engine/io/files/file_system.h"
#include "engine/io/files/file_tables.h"
#include "engine/io/files/ini_document.h"
#include "engine/io/json/json_value.h"
#include "engine/runner/data/game_data.h"

namespace {

// The text of a string argument, or null for a string without text.
const char* NameOrNull(RValue* args, int n) {
    // Keeps a string without text apart from an empty one, and each caller decides what null
    // means. The pointer belongs to the argument's string, so it must not outlive the arguments.
    if (args[n].Kind() == VALUE_STRING) return RValue_GetRefString(&args[n]);
    return QbGetString(args, n);
}

// ---- Binary files ---------------------------------------------------------------

void F_FileBinOpen(ZR_BUILTIN_ARGS) {
    QbSetReal(result, BinaryFile_Open(QbGetString(args, 0), QbGetInt32(args, 1)));
}
void F_FileBinRewrite(ZR_BUILTIN_ARGS) {
    BinaryFile_Rewrite(QbGetInt32(args, 0));
}
void F_FileBinClose(ZR_BUILTIN_ARGS) {
    BinaryFile_Close(QbGetInt32(args, 0));
}

void F_FileBinPosition(ZR_BUILTIN_ARGS) {
    int64_t position = 0;
    // The return value says whether there was a position to give; if not, result stays as it was.
    // The double holds positions exactly up to 2^53.
    if (BinaryFile_Position(QbGetInt32(args, 0), &position)) QbSetReal(result, double(position));
}

void F_FileBinSize(ZR_BUILTIN_ARGS) {
    int64_t size = 0;
    if (BinaryFile_Size(QbGetInt32(args, 0), &size)) QbSetReal(result, double(size));
}

void F_FileBinSeek(ZR_BUILTIN_ARGS) {
    BinaryFile_Seek(QbGetInt32(args, 0), QbGetInt32(args, 1));
}
void F_FileBinReadByte(ZR_BUILTIN_ARGS) {
    QbSetReal(result, BinaryFile_ReadByte(QbGetInt32(args, 0)));
}
void F_FileBinWriteByte(ZR_BUILTIN_ARGS) {
    BinaryFile_WriteByte(QbGetInt32(args, 0), QbGetInt32(args, 1));
}

// ---- Text files ---------------------------------------------------------------------

void F_FileTextOpenFromString(ZR_BUILTIN_ARGS) {
    // Stands for failure until a file has been opened.
    QbSetReal(result, -1);
    // Another kind of value is refused instead of being converted, so a number does not quietly
    // become the file's content. The message goes to the debug console and the script carries on
    // with -1.
    if (args[0].Kind() != VALUE_STRING) {
        g_DebugConsole->Output("ERROR!!! :: wrong type for filename\n");
        return;
    }
    const char* text = RValue_GetRefString(&args[0]);
    // A string without text opens as an empty file.
    QbSetReal(result, TextFile_OpenFromString(text != nullptr ? text : ""));
}

void F_FileTextOpenRead(ZR_BUILTIN_ARGS) {
    QbSetReal(result, TextFile_OpenRead(QbGetString(args, 0)));
}
void F_FileTextOpenWrite(ZR_BUILTIN_ARGS) {
    QbSetReal(result, TextFile_OpenWrite(QbGetString(args, 0)));
}
void F_FileTextOpenAppend(ZR_BUILTIN_ARGS) {
    QbSetReal(result, TextFile_OpenAppend(QbGetString(args, 0)));
}
void F_FileTextClose(ZR_BUILTIN_ARGS) {
    TextFile_Close(QbGetInt32(args, 0));
}

void F_FileTextReadString(ZR_BUILTIN_ARGS) {
    std::string line;
    // Result is set on success alone, so after a failed read it still holds what the caller put
    // there. The other text file reads below follow the same pattern.
    if (TextFile_ReadString(QbGetInt32(args, 0), &line)) QbSetText(result, line);
}

void F_FileTextReadReal(ZR_BUILTIN_ARGS) {
    double value = 0;
    if (TextFile_ReadReal(QbGetInt32(args, 0), &value)) QbSetReal(result, value);
}

void F_FileTextReadln(ZR_BUILTIN_ARGS) {
    std::string line;
    if (TextFile_ReadLine(QbGetInt32(args, 0), &line)) QbSetText(result, line);
}

void F_FileTextEof(ZR_BUILTIN_ARGS) {
    bool at_end = false;
    // Two answers are kept apart: the return value says whether the question could be answered,
    // at_end what the answer is. An unanswered question is therefore not turned into a 0.
    if (TextFile_EOF(QbGetInt32(args, 0), &at_end)) QbSetReal(result, at_end ? 1 : 0);
}

void F_FileTextEoln(ZR_BUILTIN_ARGS) {
    bool at_line_end = false;
    if (TextFile_EOLN(QbGetInt32(args, 0), &at_line_end)) QbSetReal(result, at_line_end ? 1 : 0);
}

void F_FileTextWriteString(ZR_BUILTIN_ARGS) {
    // With NameOrNull a string without text is written as an empty string.
    const char* text = NameOrNull(args, 1);
    TextFile_WriteString(QbGetInt32(args, 0), text != nullptr ? text : "");
}

void F_FileTextWriteReal(ZR_BUILTIN_ARGS) {
    TextFile_WriteReal(QbGetInt32(args, 0), QbGetReal(args, 1));
}
void F_FileTextWriteln(ZR_BUILTIN_ARGS) {
    TextFile_WriteLine(QbGetInt32(args, 0));
}

// ---- The single file --------------------------------------------------------------

void F_FileOpenRead(ZR_BUILTIN_ARGS) {
    // The functions of this group take no file id; they share one file, which must be opened here
    // or by one of the next two before it is read or written.
    SingleFile_OpenRead(QbGetString(args, 0));
}
void F_FileOpenWrite(ZR_BUILTIN_ARGS) {
    // A string without text reaches SingleFile_OpenWrite as null, and SingleFile_OpenAppend
    // likewise, so both have to cope with it.
    SingleFile_OpenWrite(NameOrNull(args, 0));
}
void F_FileOpenAppend(ZR_BUILTIN_ARGS) {
    SingleFile_OpenAppend(NameOrNull(args, 0));
}
void F_FileClose(ZR_BUILTIN_ARGS) {
    SingleFile_Close();
}

void F_FileReadString(ZR_BUILTIN_ARGS) {
    std::string line;
    // As with the text files, a failed read leaves result alone.
    if (SingleFile_ReadString(&line)) QbSetText(result, line);
}

void F_FileReadReal(ZR_BUILTIN_ARGS) {
    double value = 0;
    if (SingleFile_ReadReal(&value)) QbSetReal(result, value);
}

void F_FileReadln(ZR_BUILTIN_ARGS) {
    std::string line;
    if (SingleFile_ReadLine(&line)) QbSetText(result, line);
}

void F_FileEof(ZR_BUILTIN_ARGS) {
    bool at_end = false;
    if (SingleFile_EOF(&at_end)) QbSetReal(result, at_end ? 1 : 0);
}

void F_FileWriteString(ZR_BUILTIN_ARGS) {
    const char* text = NameOrNull(args, 0);
    SingleFile_WriteString(text != nullptr ? text : "");
}

void F_FileWriteReal(ZR_BUILTIN_ARGS) {
    SingleFile_WriteReal(QbGetReal(args, 0));
}
void F_FileWriteln(ZR_BUILTIN_ARGS) {
    SingleFile_WriteLine();
}

// ---- The file system ------------------------------------------------------------------

void F_FileExists(ZR_BUILTIN_ARGS) {
    QbSetReal(result, FileSystem_Exists(QbGetString(args, 0)) ? 1 : 0);
}
void F_FileDelete(ZR_BUILTIN_ARGS) {
    QbSetReal(result, FileSystem_Delete(QbGetString(args, 0)) ? 1 : 0);
}

void F_FileRename(ZR_BUILTIN_ARGS) {
    // Copied in a statement of its own, so that argument 0 is read first and the name does not
    // depend on what the second getter does with its storage. The order of evaluation inside one
    // call would not be fixed.
    const std::string old_name = QbGetString(args, 0);
    const std::optional<bool> renamed = FileSystem_Rename(old_name, QbGetString(args, 1));
    // There are three outcomes: 1 for true, 0 for false, and no change to result when
    // FileSystem_Rename gives no value.
    if (renamed) QbSetReal(result, *renamed ? 1 : 0);
}

void F_FileCopy(ZR_BUILTIN_ARGS) {
    const std::string source = QbGetString(args, 0);
    // The value of FileSystem_Copy is passed on as it is, not reduced to 1 or 0 as in
    // F_FileExists.
    QbSetReal(result, FileSystem_Copy(source, QbGetString(args, 1)));
}

void F_DirectoryExists(ZR_BUILTIN_ARGS) {
    QbSetReal(result, Directory_ExistsInSandbox(QbGetString(args, 0)) ? 1 : 0);
}
void F_DirectoryCreate(ZR_BUILTIN_ARGS) {
    QbSetReal(result, Directory_CreateInSaveArea(QbGetString(args, 0)) ? 1 : 0);
}

void F_DirectoryDestroy(ZR_BUILTIN_ARGS) {
    // A string without text destroys nothing, and no result is reported in either case.
    if (const char* name = NameOrNull(args, 0)) Directory_DestroyInSaveArea(name);
}

void F_FileFindFirst(ZR_BUILTIN_ARGS) {
    const std::string mask = QbGetString(args, 0);
    // Starts the search that F_FileFindNext continues and F_FileFindClose ends. Those two take no
    // handle, so the search state is shared and the calls must come in that order.
    QbSetText(result, FileFind_First(mask, QbGetInt32(args, 1)));
}

void F_FileFindNext(ZR_BUILTIN_ARGS) {
    QbSetText(result, FileFind_Next());
}
void F_FileFindClose(ZR_BUILTIN_ARGS) {
    FileFind_Close();
}
void F_FileAttributes(ZR_BUILTIN_ARGS) {
    QbSetReal(result, FileSystem_Attributes(QbGetString(args, 0)));
}

// ---- File names ------------------------------------------------------------------------

void F_FilenameName(ZR_BUILTIN_ARGS) {
    QbSetText(result, File_ExtractName(QbGetString(args, 0)));
}

void F_FilenamePath(ZR_BUILTIN_ARGS) {
    const char* name = NameOrNull(args, 0);
    // A missing name is raised as an error here and in F_FilenameDir, while F_FilenameChangeExt
    // answers it with an empty string.
    if (name == nullptr) return Error_ShowWithCallStack("null string passed to filename_path", true);
    QbSetText(result, FileName_Path(name));
}

void F_FilenameDir(ZR_BUILTIN_ARGS) {
    const char* name = NameOrNull(args, 0);
    if (name == nullptr) return Error_ShowWithCallStack("null string passed to filename_dir", true);
    QbSetText(result, FileName_Dir(name));
}

void F_FilenameDrive(ZR_BUILTIN_ARGS) {
    QbSetText(result, File_ExtractDrive(QbGetString(args, 0)));
}

void F_FilenameExt(ZR_BUILTIN_ARGS) {
    // The last dot of the whole name counts, also inside a folder name.
    const std::string name = QbGetString(args, 0);
    const size_t dot = name.rfind('.');
    // The dot is part of the result: "a.tar.gz" gives ".gz", "save.d/log" gives ".d/log", and a
    // name without a dot gives an empty string.
    QbSetText(result, dot == std::string::npos ? std::string() : name.substr(dot));
}

void F_FilenameChangeExt(ZR_BUILTIN_ARGS) {
    const char* name = NameOrNull(args, 0);
    if (name == nullptr) return QbSetText(result, "");
    QbSetText(result, FileName_ChangeExt(name, QbGetString(args, 1)));
}

// ---- Programs and the environment ------------------------------------------------------

void F_ExecuteProgram(ZR_BUILTIN_ARGS) {
    // Both texts are copied before the next argument is read, which also fixes the order in which
    // arguments are converted.
    const std::string program = QbGetString(args, 0);
    const std::string arguments = QbGetString(args, 1);
    QbSetReal(result, Program_Execute(program, arguments, QbGetBool(args, 2)));
}

void F_ExecuteShell(ZR_BUILTIN_ARGS) {
    // The answer for a program name without text, which returns before anything is started.
    QbSetReal(result, 0);
    const char* program = NameOrNull(args, 0);
    if (program == nullptr) return;
    // Copied because the pointer may refer to storage that fetching argument 1 touches.
    const std::string file = program;
    QbSetReal(result, Program_Shell(file, QbGetString(args, 1)));
}

void F_EnvironmentGetVariable(ZR_BUILTIN_ARGS) {
    const char* name = NameOrNull(args, 0);
    const std::optional<std::string> value =
        name != nullptr ? OS_GetEnvironmentVariable(name) : std::optional<std::string>();
    // A variable that is not set and one that is empty both come out as an empty string, so a
    // script cannot tell them apart.
    QbSetText(result, value.value_or(std::string()));
}

// ---- Ini documents ----------------------------------------------------------------------

constexpr const char* kIniNoReadDocument = "Trying to read from undefined INI file";
constexpr const char* kIniNoWriteDocument = "Trying to write to undefined INI file";
constexpr const char* kIniNoChangeDocument = "Trying to change undefined INI file";

// Gives the open document, or null after showing the message. Callers return at once on null and
// leave result unset; F_IniReadReal does not use it because it still owes the script a default.
IniFile* IniOr(const char* message) {
    IniFile* ini = IniDocument_Current();
    if (ini == nullptr) Error_ShowWithCallStack(message, false);
    return ini;
}

void F_IniOpenFromString(ZR_BUILTIN_ARGS) {
    const char* text = NameOrNull(args, 0);
    // A string without text opens an empty document, whereas F_IniOpen does nothing without a
    // name.
    IniDocument_OpenFromText(text != nullptr ? text : "");
}

void F_IniOpen(ZR_BUILTIN_ARGS) {
    if (const char* name = NameOrNull(args, 0)) IniDocument_Open(name);
}

void F_IniClose(ZR_BUILTIN_ARGS) {
    // The script receives the text that closing the document gives back.
    QbSetText(result, IniDocument_Close());
}

void F_IniReadString(ZR_BUILTIN_ARGS) {
    IniFile* ini = IniOr(kIniNoReadDocument);
    if (ini == nullptr) return;
    const std::string section = QbGetString(args, 0);
    const std::string key = QbGetString(args, 1);
    // The default is used for a missing key alone: a key that is present with an empty value gives
    // that empty value.
    if (const IniKey* found = ini->FindKey(section, key)) return QbSetText(result, found->value);
    // The default may be of another kind, so its text form is taken to keep the result a string.
    QbSetText(result, RValue_TextForm(&args[2]));
}

void F_IniReadReal(ZR_BUILTIN_ARGS) {
    IniFile* ini = IniDocument_Current();
    const std::string section = QbGetString(args, 0);
    const std::string key = QbGetString(args, 1);
    if (ini == nullptr) {
        Error_ShowWithCallStack(kIniNoReadDocument, false);
        // Even without a document the script gets its default after the report, so its arithmetic
        // can go on.
        return QbSetReal(result, QbGetReal(args, 2));
    }
    // A key that is found wins even if it holds no number: atof reads "12abc" as 12 and "abc" as
    // 0, not as the default.
    if (const IniKey* found = ini->FindKey(section, key))
        return QbSetReal(result, std::atof(found->value.c_str()));
    QbSetReal(result, QbGetReal(args, 2));
}

void F_IniWriteString(ZR_BUILTIN_ARGS) {
    IniFile* ini = IniOr(kIniNoWriteDocument);
    if (ini == nullptr) return;
    const std::string section = QbGetString(args, 0);
    const std::string key = QbGetString(args, 1);
    ini->WriteString(section.c_str(), key.c_str(), QbGetString(args, 2));
}

void F_IniWriteReal(ZR_BUILTIN_ARGS) {
    IniFile* ini = IniOr(kIniNoWriteDocument);
    if (ini == nullptr) return;
    const std::string section = QbGetString(args, 0);
    const std::string key = QbGetString(args, 1);
    char text[256];
    // "%f" writes six decimals, so 0.1 is stored as 0.100000 and further digits are rounded away;
    // the text is what F_IniReadReal later parses.
    std::snprintf(text, sizeof text, "%f", QbGetReal(args, 2));
    ini->WriteString(section.c_str(), key.c_str(), text);
}

void F_IniKeyExists(ZR_BUILTIN_ARGS) {
    IniFile* ini = IniOr(kIniNoReadDocument);
    if (ini == nullptr) return;
    const std::string section = QbGetString(args, 0);
    // With no document open the function has already returned, so 0 means that the document was
    // searched and the key was not found.
    QbSetReal(result, ini->FindKey(section, QbGetString(args, 1)) != nullptr ? 1 : 0);
}

void F_IniSectionExists(ZR_BUILTIN_ARGS) {
    IniFile* ini = IniOr(kIniNoReadDocument);
    if (ini == nullptr) return;
    QbSetReal(result, ini->FindSection(QbGetString(args, 0)) != nullptr ? 1 : 0);
}

void F_IniKeyDelete(ZR_BUILTIN_ARGS) {
    IniFile* ini = IniOr(kIniNoChangeDocument);
    if (ini == nullptr) return;
    const std::string section = QbGetString(args, 0);
    // Nothing is returned to the script, so it has to ask F_IniKeyExists if it needs to know
    // whether a key is there.
    ini->DeleteKey(section, QbGetString(args, 1));
}

void F_IniSectionDelete(ZR_BUILTIN_ARGS) {
    IniFile* ini = IniOr(kIniNoChangeDocument);
    if (ini == nullptr) return;
    ini->DeleteSection(QbGetString(args, 0));
}

// ---- JSON and archives -------------------------------------------------------------------

void F_JsonEncode(ZR_BUILTIN_ARGS) {
    QbSetText(result, JSON_Encode(QbGetInt32(args, 0)));
}
void F_JsonDecode(ZR_BUILTIN_ARGS) {
    // The argument goes in as it is, so JSON_Decode sees its kind and can judge it, whereas
    // encoding starts from a number.
    QbSetReal(result, JSON_Decode(args[0]));
}

void F_ZipUnzip(ZR_BUILTIN_ARGS) {
    // The archive name is copied before the target folder is fetched, for the same reason as in
    // F_FileRename.
    const std::string archive = QbGetString(args, 0);
    QbSetReal(result, Zip_ExtractToSaveArea(archive, QbGetString(args, 1)));
}

// Has to follow the functions above, since the included rows refer to them by name.
const BuiltinRow kFileBuiltinRows[] = {
#include "engine/io/builtins/file_builtin_table.inc"
};

} // namespace

const size_t kFileBuiltinRowCount = sizeof kFileBuiltinRows / sizeof kFileBuiltinRows[0];

void InitFileFunctions() {
    FileTables_Reset();
    // The limits come from the game's options, so g_GameData must hold them before this runs. The
    // pointer is lent for the call and ownership stays with g_GameData.
    Zip_ReadLimits(g_GameData.options_ini.get());
    // Comes last, so the tables are reset and the zip limits read before a script can reach these
    // builtins.
    Builtins_RegisterRows(kFileBuiltinRows, kFileBuiltinRowCount);
}
