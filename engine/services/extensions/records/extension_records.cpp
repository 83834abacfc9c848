/*
 * Stores the package list that the chunk reader fills and the call code walks. Packages own their
 * files, and files own their functions and constants, so the raw pointers returned here are
 * borrowed and end with their owner.
 */
#include "engine/services/extensions/records/extension_records.h"

#include <cstring>

#include "engine/core/system/random.h"

std::vector<std::unique_ptr<CExtensionPackage>> g_ExtensionPackages;

namespace {

// A negative count is taken as 0. Growing keeps the existing objects and fills only the new slots,
// so no slot is null; shrinking destroys the objects at the end.
template <typename T> void Resize(std::vector<std::unique_ptr<T>>& list, int32_t n) {
    const size_t count = n < 0 ? 0 : size_t(n);
    const size_t old = list.size();
    list.resize(count);
    for (size_t i = old; i < count; ++i)
        list[i] = std::make_unique<T>();
}

template <typename T> T* At(const std::vector<std::unique_ptr<T>>& list, int32_t index) {
    return index >= 0 && size_t(index) < list.size() ? list[size_t(index)].get() : nullptr;
}

} // namespace

int32_t CExtensionFunction::ArgumentType(int32_t index) const {
    return index >= 0 && index < kExtensionMaxArguments ? m_argumentTypes[index] : kExtensionTypeDefault;
}

void CExtensionFunction::SetArgumentType(int32_t index, int32_t type) {
    if (index >= 0 && index < kExtensionMaxArguments) m_argumentTypes[index] = type;
}

void CExtensionFile::SetFunctionCount(int32_t n) {
    Resize(m_functions, n);
}

void CExtensionFile::SetConstantCount(int32_t n) {
    Resize(m_constants, n);
}

CExtensionFunction* CExtensionFile::Function(int32_t index) const {
    return At(m_functions, index);
}

CExtensionConstant* CExtensionFile::Constant(int32_t index) const {
    return At(m_constants, index);
}

// A name such as "temp42" stands until ReadPackage replaces or clears it.
CExtensionPackage::CExtensionPackage() : folder_name("temp" + std::to_string(Random_Int(999))) {}

void CExtensionPackage::SetFileCount(int32_t n) {
    Resize(m_files, n);
}

CExtensionFile* CExtensionPackage::File(int32_t index) const {
    return At(m_files, index);
}

// Returns the first exact, case-sensitive match in file order; functions without a name are
// skipped.
CExtensionFunction* CExtensionPackage::FindFunction(const char* name) const {
    if (name == nullptr) return nullptr;
    for (const auto& file : m_files) {
        for (int32_t i = 0; i < file->FunctionCount(); ++i) {
            CExtensionFunction* f = file->Function(i);
            if (f->name && std::strcmp(f->name->c_str(), name) == 0) return f;
        }
    }
    return nullptr;
}
