// datapack: builds the game data file from the game's content manifest.
//   datapack MANIFEST -o DATA_FILE [--link HEADER] [--lint] [--lint-report] [--wav-music]
// With --link it also writes the C++ header from which the compiled game's
// link record is built, so data and code take their indices from one list.
// --lint runs the game's content lint and refuses to build on an error;
// --lint-report does the same and also prints, on standard output, the
// gates of the world (each closed without its ability, open with it) and the
// screens the heroine reaches with each set of abilities.
// Music is streamed Ogg Vorbis (kind 100), each track a file NAME.ogg written
// beside the data file, unless --wav-music keeps it WAV (kind 102) inside.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/datapack/command/ogg_encoder.h"
#include "tools/datapack/datapack.h"
#include "tools/datapack/link_table.h"
#include "tools/datapack/lint/content_lint.h"
#include "tools/datapack/manifest.h"
#include "tools/datapack/synth/synth.h"

namespace {

int Usage() {
    std::fprintf(
        stderr,
        "usage: datapack MANIFEST -o DATA_FILE [--link HEADER] [--lint] [--lint-report] [--wav-music]\n");
    return 2;
}

// The manifest's file name without its folder, so the generated header does
// not depend on where the sources lie.
std::string ManifestName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool WriteFile(const std::string& path, const std::string& bytes) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && ok;
}

} // namespace

int main(int argc, char** argv) {
    std::string manifest_path, data_path, link_path;
    bool lint = false, report = false, wav_music = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
            data_path = argv[++i];
        } else if (std::strcmp(argv[i], "--link") == 0 && i + 1 < argc) {
            link_path = argv[++i];
        } else if (std::strcmp(argv[i], "--lint") == 0) {
            lint = true;
        } else if (std::strcmp(argv[i], "--lint-report") == 0) {
            lint = report = true;
        } else if (std::strcmp(argv[i], "--wav-music") == 0) {
            wav_music = true;
        } else if (argv[i][0] != '-' && manifest_path.empty()) {
            manifest_path = argv[i];
        } else {
            return Usage();
        }
    }
    if (manifest_path.empty() || data_path.empty()) return Usage();

    if (!wav_music) datapack::Synth_SetOggEncoder(OggEncoder_Encode);
    datapack::GameDescription game;
    std::string error;
    if (!datapack::Manifest_LoadFile(manifest_path, &game, &error)) {
        std::fprintf(stderr, "datapack: %s\n", error.c_str());
        return 1;
    }
    if (lint) {
        bool failed = false;
        const datapack::LintReport found = datapack::ContentLint_Report(game);
        if (report) {
            for (const datapack::GateResult& gate : found.gates)
                std::printf("%s\n", gate.Text().c_str());
            for (const std::string& line : found.reach)
                std::printf("%s\n", line.c_str());
        }
        for (const datapack::LintFinding& f : found.findings) {
            std::fprintf(stderr, "datapack: %s\n", f.Text().c_str());
            failed = failed || !f.warning;
        }
        if (failed) return 1;
    }
    std::vector<uint8_t> file;
    if (!datapack::Datapack_Write(game, &file, &error)) {
        std::fprintf(stderr, "datapack: %s: %s\n", manifest_path.c_str(), error.c_str());
        return 1;
    }
    if (!WriteFile(data_path, std::string(file.begin(), file.end()))) {
        std::fprintf(stderr, "datapack: cannot write %s\n", data_path.c_str());
        return 1;
    }
    const size_t slash = data_path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : data_path.substr(0, slash + 1);
    for (const datapack::Sound& s : game.sounds) {
        if (s.stream_file.empty()) continue;
        const std::string path = folder + s.file;
        if (!WriteFile(path, std::string(s.stream_file.begin(), s.stream_file.end()))) {
            std::fprintf(stderr, "datapack: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    if (!link_path.empty() &&
        !WriteFile(link_path, datapack::LinkTable_Header(game, ManifestName(manifest_path)))) {
        std::fprintf(stderr, "datapack: cannot write %s\n", link_path.c_str());
        return 1;
    }
    return 0;
}
