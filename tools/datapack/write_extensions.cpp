// EXTN: the extension packages, each record followed by its table and then
// its children. Written only when the game has packages.
#include "tools/datapack/chunk_writers.h"

namespace datapack {

namespace {

void WriteFunction(DataBuilder& out, const ExtensionFunction& f) {
    out.StringRef(f.name);
    out.I32(f.id);
    out.I32(f.kind);
    out.I32(f.result_type);
    out.StringRef(f.external_name);
    // An explicit argument count wins over the length of the type list, but the types that follow
    // are written in full either way. Without one, two types give a count of 2.
    out.I32(f.argument_count.value_or(int32_t(f.argument_types.size())));
    for (int32_t type : f.argument_types)
        out.I32(type);
}

void WriteFile(DataBuilder& out, const ExtensionFile& file) {
    out.StringRef(file.file_name);
    out.StringRef(file.final_function);
    out.StringRef(file.init_function);
    out.I32(file.kind);
    out.U32(uint32_t(file.functions.size()));
    // The count and the table cover absent functions too. With the middle one of three absent, the
    // count is 3 and slots 0 and 2 are filled, so the positions of the others do not shift.
    const std::vector<Label> table = out.Table(file.functions.size());
    for (size_t k = 0; k < file.functions.size(); ++k) {
        if (!file.functions[k].present) continue;
        out.RefAt(table[k], out.Here());
        WriteFunction(out, file.functions[k]);
    }
}

} // namespace

bool WriteExtensions(WriteContext& c) {
    const auto& packages = c.game.extensions;
    if (packages.empty()) return true;
    DataBuilder& out = c.out;
    out.BeginChunk(data_format::kTagEXTN);
    out.U32(uint32_t(packages.size()));
    const std::vector<Label> table = out.Table(packages.size());
    for (size_t i = 0; i < packages.size(); ++i) {
        const ExtensionPackage& p = packages[i];
        // An absent package keeps its slot in the table, which holds the later packages at their
        // indices; no record is written for it.
        if (!p.present) continue;
        out.RefAt(table[i], out.Here());
        out.StringRef(p.folder_name);
        out.StringRef(p.second_text);
        out.StringRef(p.third_text);
        out.U32(uint32_t(p.files.size()));
        // The file table closes the fixed part of the package record. Each file follows with its
        // own function table, so the slots can be filled only as each record's start is reached.
        const std::vector<Label> files = out.Table(p.files.size());
        for (size_t j = 0; j < p.files.size(); ++j) {
            if (!p.files[j].present) continue;
            out.RefAt(files[j], out.Here());
            WriteFile(out, p.files[j]);
        }
    }
    return true;
}

} // namespace datapack
