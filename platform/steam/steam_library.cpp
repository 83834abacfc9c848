/*
 * Finds the Steam client library's file, tests from the bytes on disk that it carries the engine's
 * marker, loads it and fills the caller's table of entry points. The calls build on each other:
 * the path goes to the check, a marked file is opened, and only then can the lookup find
 * addresses. The check parses the ELF tables with bounded reads and keeps no state; opening,
 * lookup and closing share the handle s_library, so one library is held at a time.
 */
#include "platform/steam/steam_library.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

const char* const kSteamInterfaceVersions[kSteamInterfaceCount] = {
    "SteamUser018",
    "SteamFriends015",
    "SteamUtils007",
    "SteamMatchMaking009",
    "SteamMatchMakingServers002",
    "STEAMUSERSTATS_INTERFACE_VERSION011",
    "STEAMAPPS_INTERFACE_VERSION007",
    "SteamNetworking005",
    "STEAMREMOTESTORAGE_INTERFACE_VERSION013",
    "STEAMSCREENSHOTS_INTERFACE_VERSION002",
    "STEAMHTTP_INTERFACE_VERSION002",
    "STEAMUNIFIEDMESSAGES_INTERFACE_VERSION001",
    "SteamController003",
    "STEAMUGC_INTERFACE_VERSION007",
    "STEAMAPPLIST_INTERFACE_VERSION001",
    "STEAMMUSIC_INTERFACE_VERSION001",
    "STEAMMUSICREMOTE_INTERFACE_VERSION001",
    "STEAMHTMLSURFACE_INTERFACE_VERSION_003",
    "STEAMINVENTORY_INTERFACE_V001",
    "STEAMVIDEO_INTERFACE_V001",
};

namespace {
// The handle dlopen gave, owned here; null means no library is open.
void* s_library = nullptr;

constexpr size_t kMaxLibrarySize = size_t(1) << 30;

// The bytes [offset, offset + size) of the file; false when they lie
// outside it.
bool ReadAt(int fd, size_t file_size, uint64_t offset, uint64_t size, void* out) {
    // Subtracting instead of adding offset and size keeps a huge value from wrapping round. With a
    // file of 100 bytes, offset 90 and size 20, 20 > 10 refuses the read.
    if (offset > file_size || size > file_size - offset) return false;
    uint8_t* at = static_cast<uint8_t*>(out);
    while (size > 0) {
        const ssize_t got = pread(fd, at, size, off_t(offset));
        if (got < 0 && errno == EINTR) continue;
        // Zero means the file ended sooner than file_size said; without this exit the loop would
        // not finish.
        if (got <= 0) return false;
        at += got;
        offset += uint64_t(got);
        size -= uint64_t(got);
    }
    return true;
}

// Looks the marker up in the dynamic symbol table of a 64-bit
// little-endian x86-64 shared object and compares the bytes it names.
SteamLibraryCheck CheckElf(int fd, size_t file_size, std::string* why) {
    Elf64_Ehdr header;
    if (!ReadAt(fd, file_size, 0, sizeof header, &header) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_ident[EI_DATA] != ELFDATA2LSB || header.e_machine != EM_X86_64 || header.e_type != ET_DYN) {
        *why = "it is not a 64-bit x86-64 shared library";
        return SteamLibraryCheck::kForeign;
    }
    // The table is read in one piece as an array, which works only when the file's entry size
    // equals the struct's. The cap of 4096 entries limits the allocation to 4096 * 64 = 262144
    // bytes.
    if (header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shnum == 0 || header.e_shnum > 4096) {
        *why = "it has no section table to read its symbols from";
        return SteamLibraryCheck::kForeign;
    }
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    if (!ReadAt(fd, file_size, header.e_shoff, uint64_t(header.e_shnum) * sizeof(Elf64_Shdr),
                sections.data())) {
        *why = "its section table lies outside the file";
        return SteamLibraryCheck::kForeign;
    }
    // Counts the closing zero, so a longer symbol that merely begins with the marker's name does
    // not match.
    const size_t name_size = std::strlen(kSteamMarkerSymbol) + 1;
    for (const Elf64_Shdr& table : sections) {
        if (table.sh_type != SHT_DYNSYM || table.sh_entsize != sizeof(Elf64_Sym) ||
            table.sh_link >= sections.size())
            continue;
        // For a dynamic symbol table sh_link is the index of its string table; it was checked
        // against the section count just above.
        const Elf64_Shdr& strings = sections[table.sh_link];
        const uint64_t count = table.sh_size / sizeof(Elf64_Sym);
        for (uint64_t i = 0; i < count; ++i) {
            Elf64_Sym symbol;
            if (!ReadAt(fd, file_size, table.sh_offset + i * sizeof(Elf64_Sym), sizeof symbol, &symbol))
                break;
            if (symbol.st_name >= strings.sh_size || strings.sh_size - symbol.st_name < name_size) continue;
            char name[64] = {};
            if (!ReadAt(fd, file_size, strings.sh_offset + symbol.st_name, name_size, name) ||
                std::memcmp(name, kSteamMarkerSymbol, name_size) != 0)
                continue;
            // The first symbol of the right name decides, with no search for a second. An
            // undefined one is an import, and special indices such as SHN_ABS (65521) fail the
            // bound on the section count.
            if (symbol.st_shndx == SHN_UNDEF || symbol.st_shndx >= sections.size() ||
                ELF64_ST_TYPE(symbol.st_info) != STT_OBJECT || symbol.st_size != sizeof kSteamMarkerText) {
                *why = "its interface marker is not this engine's";
                return SteamLibraryCheck::kForeign;
            }
            const Elf64_Shdr& home = sections[symbol.st_shndx];
            char text[sizeof kSteamMarkerText] = {};
            // Turns the symbol's address into a file position through its section: address 0x4010
            // in a section at 0x4000 stored from 0x3000 is read at 0x3010. Only SHT_PROGBITS will
            // do, since a zero-filled section has no bytes in the file.
            if (home.sh_type != SHT_PROGBITS || symbol.st_value < home.sh_addr ||
                symbol.st_value - home.sh_addr > home.sh_size ||
                home.sh_size - (symbol.st_value - home.sh_addr) < sizeof text ||
                !ReadAt(fd, file_size, home.sh_offset + (symbol.st_value - home.sh_addr), sizeof text,
                        text) ||
                std::memcmp(text, kSteamMarkerText, sizeof text) != 0) {
                *why = "its interface marker is not this engine's";
                return SteamLibraryCheck::kForeign;
            }
            return SteamLibraryCheck::kMarked;
        }
    }
    *why = std::string("it does not export this engine's interface marker ") + kSteamMarkerSymbol;
    return SteamLibraryCheck::kForeign;
}
} // namespace

std::string SteamLibrary_Path(const std::string& folder) {
    const char* setting = std::getenv("ZR_STEAM_LIBRARY");
    const std::string name = setting != nullptr && setting[0] != '\0' ? setting : "libsteam_api.so";
    // A slash marks a path of the user's own, used as it stands.
    if (name.find('/') != std::string::npos) return name;
    return (folder.empty() || folder.back() == '/' ? folder : folder + "/") + name;
}

SteamLibraryCheck SteamLibrary_Check(const std::string& path, std::string* why) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *why = std::strerror(errno);
        return SteamLibraryCheck::kMissing;
    }
    struct stat info;
    SteamLibraryCheck result = SteamLibraryCheck::kForeign;
    // A negative st_size turns into a huge size_t, so the one comparison refuses it too.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || size_t(info.st_size) > kMaxLibrarySize)
        *why = "it is not a library file";
    else
        result = CheckElf(fd, size_t(info.st_size), why);
    close(fd);
    return result;
}

bool SteamLibrary_Open(const std::string& path, std::string* error) {
    SteamLibrary_Close();
    dlerror();
    // RTLD_NOW makes an unresolved function fail here rather than at its first call; RTLD_LOCAL
    // keeps the library's symbols out of the lookups of libraries loaded later.
    s_library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (s_library == nullptr) {
        const char* reason = dlerror();
        *error = reason != nullptr ? reason : "unknown error";
        return false;
    }
    const void* marker = dlsym(s_library, kSteamMarkerSymbol);
    if (marker == nullptr || std::memcmp(marker, kSteamMarkerText, sizeof kSteamMarkerText) != 0) {
        *error = "its interface marker is not this engine's";
        SteamLibrary_Close();
        return false;
    }
    return true;
}

bool SteamLibrary_LookUp(SteamEntryPoints* entries,
                         const std::function<void(const char* name, const char* reason)>& on_missing) {
    bool failed = false;
// Expanded for the entries of ZR_STEAM_ENTRY_POINTS: the name serves both as the symbol to find
// and as the field to fill. A missing entry gets null and the pass goes on, so one call reports
// them all; with no library open the reason is "not loaded".
#define ZR_STEAM_ENTRY_LOOKUP(name, signature)                                                               \
    {                                                                                                        \
        dlerror();                                                                                           \
        void* address = s_library != nullptr ? dlsym(s_library, #name) : nullptr;                            \
        entries->name = reinterpret_cast<SteamFn<signature>>(address);                                       \
        if (address == nullptr) {                                                                            \
            const char* reason = dlerror();                                                                  \
            on_missing(#name, reason != nullptr ? reason : "not loaded");                                    \
            failed = true;                                                                                   \
        }                                                                                                    \
    }
    ZR_STEAM_ENTRY_POINTS(ZR_STEAM_ENTRY_LOOKUP)
#undef ZR_STEAM_ENTRY_LOOKUP
    return !failed;
}

bool SteamLibrary_IsOpen() {
    return s_library != nullptr;
}

// The addresses SteamLibrary_LookUp stored stay in the caller's table and must not be called after
// this.
void SteamLibrary_Close() {
    if (s_library != nullptr) dlclose(s_library);
    s_library = nullptr;
}
