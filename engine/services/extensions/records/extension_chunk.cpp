/*
 * Reads the EXTN chunk into the package list. Extension_Load goes through the package offsets, and
 * ReadPackage, ReadFile and ReadFunction each read one level and descend to the next. Each level
 * checks that its fixed header lies in the data, reads the count in it, then checks the header
 * together with its table before using the entries. A failure at any depth returns false up to
 * Extension_Load, which reports the chunk as damaged.
 */
#include "engine/services/extensions/records/extension_chunk.h"

#include "engine/services/extensions/records/extension_records.h"

namespace {

bool ReadText(ChunkReader& r, uint32_t offset, ExtensionText* out, const char* what) {
    const char* text = nullptr;
    if (!r.Text(offset, &text, what)) return false;
    // No text and empty text stay distinct. Resetting also removes a default, such as the folder
    // name the package constructor sets.
    if (text != nullptr)
        *out = std::string(text);
    else
        out->reset();
    return true;
}

bool ReadFunction(ChunkReader& r, uint32_t at, CExtensionFunction* f) {
    const DataImage& image = r.Image();
    if (!r.Record(at, kExtensionFunctionHeaderSize, "extension function record")) return false;
    if (!ReadText(r, image.U32(at), &f->name, "extension function name")) return false;
    f->id = int32_t(image.U32(at + 4));
    // Only the upper side is limited, because Extension_Prepare sizes its tables by the largest
    // id. Negative ids are let through and stay unbound.
    if (f->id > kExtensionMaxFunctionId)
        return r.Fail("extension function id %d at 0x%X is above %d", f->id, at, kExtensionMaxFunctionId);
    f->kind = int32_t(image.U32(at + 8));
    f->result_type = int32_t(image.U32(at + 12));
    if (!ReadText(r, image.U32(at + 16), &f->external_name, "extension function external name")) return false;
    f->argument_count = int32_t(image.U32(at + 20));
    const uint32_t types = f->argument_count > 0 ? uint32_t(f->argument_count) : 0;
    // The second check covers header and types together: three arguments need 24 + 3 * 4 = 36
    // bytes.
    if (!r.Record(at, kExtensionFunctionHeaderSize + size_t(types) * 4, "extension function argument types"))
        return false;
    // Types beyond the record's array are not stored, but argument_count keeps the full number, so
    // DLL_Define still sees the declared count.
    for (uint32_t i = 0; i < types && i < uint32_t(kExtensionMaxArguments); ++i)
        f->SetArgumentType(int32_t(i), int32_t(image.U32(at + kExtensionFunctionHeaderSize + i * 4)));
    return true;
}

bool ReadFile(ChunkReader& r, uint32_t at, CExtensionFile* file) {
    const DataImage& image = r.Image();
    if (!r.Record(at, kExtensionFileHeaderSize, "extension file record")) return false;
    if (!ReadText(r, image.U32(at), &file->file_name, "extension file name") ||
        !ReadText(r, image.U32(at + 4), &file->final_function, "extension finalisation function") ||
        !ReadText(r, image.U32(at + 8), &file->init_function, "extension initialisation function"))
        return false;
    file->kind = int32_t(image.U32(at + 12));
    const uint32_t count = image.U32(at + 16);
    // Checked before the function list is sized, so a damaged count is refused instead of causing
    // a huge allocation.
    if (!r.Record(at, kExtensionFileHeaderSize + size_t(count) * 4, "extension function offsets"))
        return false;
    file->SetFunctionCount(int32_t(count));
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t offset = image.U32(at + kExtensionFileHeaderSize + size_t(k) * 4);
        CExtensionFunction* f = file->Function(int32_t(k));
        if (offset == 0) {
            // The slot is kept so that later functions hold their positions; Extension_Prepare and
            // Extension_FindFunctionId pass over the negative id.
            f->id = -1;
            continue;
        }
        if (!ReadFunction(r, offset, f)) return false;
    }
    return true;
}

bool ReadPackage(ChunkReader& r, uint32_t at, CExtensionPackage* package) {
    const DataImage& image = r.Image();
    if (!r.Record(at, kExtensionPackageHeaderSize, "extension package record")) return false;
    if (!ReadText(r, image.U32(at), &package->folder_name, "extension folder name") ||
        !ReadText(r, image.U32(at + 4), &package->second_text, "extension package text") ||
        !ReadText(r, image.U32(at + 8), &package->third_text, "extension package text"))
        return false;
    const uint32_t count = image.U32(at + 12);
    if (!r.Record(at, kExtensionPackageHeaderSize + size_t(count) * 4, "extension file offsets"))
        return false;
    package->SetFileCount(int32_t(count));
    for (uint32_t j = 0; j < count; ++j) {
        const uint32_t offset = image.U32(at + kExtensionPackageHeaderSize + size_t(j) * 4);
        // An offset of 0 leaves the file object as constructed, not null, which is why walks over
        // files do not test for null.
        if (offset != 0 && !ReadFile(r, offset, package->File(int32_t(j)))) return false;
    }
    return true;
}

} // namespace

void Extension_FreeAll() {
    g_ExtensionPackages.clear();
}

ChunkResult Extension_Load(DataImage& image, const Chunk& chunk, std::string* error) {
    ChunkReader r(image, chunk, error);
    // Done before anything is read, so a damaged chunk cannot leave the packages of an earlier
    // load in place.
    Extension_FreeAll();
    uint32_t count = 0;
    if (!r.Word(0, &count, "extension package count") || !r.Table(4, count, 4, "extension package offsets"))
        return ChunkResult::kDamaged;
    std::vector<std::unique_ptr<CExtensionPackage>> packages(count);
    for (uint32_t i = 0; i < count; ++i) {
        // Table positions count from the chunk's start and go through At, while the offset found
        // there is used directly on the image. The entry for package 2 is at 4 + 2 * 4 = 12.
        const uint32_t at = image.U32(r.At(4 + size_t(i) * 4));
        // Leaves a null slot in the list, so code that walks packages has to test for null.
        if (at == 0) continue;
        packages[i] = std::make_unique<CExtensionPackage>();
        if (!ReadPackage(r, at, packages[i].get())) return ChunkResult::kDamaged;
    }
    // The list is replaced only once every package has been read, so a partly read one is never
    // visible.
    g_ExtensionPackages = std::move(packages);
    return ChunkResult::kLoaded;
}
