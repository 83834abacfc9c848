// The extension packages a game ships: named groups of library files whose
// functions scripts call by name. A package owns its files, a file its
// functions and constants. The package list is built once per load of the
// game data (empty slots allowed) and lives for the run. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

constexpr int32_t kExtensionMaxArguments = 16;
// Argument and result type words: 1 is text, every other value a number.
constexpr int32_t kExtensionTypeString = 1;
constexpr int32_t kExtensionTypeDefault = 2;
// A function kind of 12 asks for the caller-cleans convention.
constexpr int32_t kExtensionKindCdecl = 12;

using ExtensionText = std::optional<std::string>;

class CExtensionConstant {
  public:
    virtual ~CExtensionConstant() = default;
    ExtensionText name;
    ExtensionText value;
};

class CExtensionFunction {
  public:
    virtual ~CExtensionFunction() = default;
    ExtensionText name;          // what scripts call it by
    ExtensionText external_name; // the symbol looked up in the library
    int32_t kind = 0;
    int32_t id = 0;
    int32_t argument_count = -1; // as read, even above 16
    int32_t result_type = kExtensionTypeDefault;

    // 2 for an index outside 0..15; setting one there does nothing.
    int32_t ArgumentType(int32_t index) const;
    void SetArgumentType(int32_t index, int32_t type);

  private:
    int32_t m_argumentTypes[kExtensionMaxArguments] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
};

class CExtensionFile {
  public:
    virtual ~CExtensionFile() = default;
    ExtensionText file_name; // the library the functions are bound to
    int32_t kind = 0;
    ExtensionText init_function;
    ExtensionText final_function;

    // Resize to n (a negative n counts as 0): entries from n on are deleted,
    // new ones take the defaults.
    void SetFunctionCount(int32_t n);
    void SetConstantCount(int32_t n);
    int32_t FunctionCount() const { return int32_t(m_functions.size()); }
    int32_t ConstantCount() const { return int32_t(m_constants.size()); }
    // Null outside 0..count-1.
    CExtensionFunction* Function(int32_t index) const;
    CExtensionConstant* Constant(int32_t index) const;

  private:
    std::vector<std::unique_ptr<CExtensionFunction>> m_functions;
    std::vector<std::unique_ptr<CExtensionConstant>> m_constants;
};

class CExtensionPackage {
  public:
    // The folder name starts as "temp" and a random number below 999.
    CExtensionPackage();
    virtual ~CExtensionPackage() = default;
    ExtensionText folder_name;
    ExtensionText second_text; // kept, not read
    ExtensionText third_text;  // kept, not read

    void SetFileCount(int32_t n);
    int32_t FileCount() const { return int32_t(m_files.size()); }
    CExtensionFile* File(int32_t index) const;
    // The first function of this package named exactly so (files in order,
    // functions in order), or null.
    CExtensionFunction* FindFunction(const char* name) const;

  private:
    std::vector<std::unique_ptr<CExtensionFile>> m_files;
};

// The engine-wide package list, in chunk order; a slot may be null.
extern std::vector<std::unique_ptr<CExtensionPackage>> g_ExtensionPackages;
