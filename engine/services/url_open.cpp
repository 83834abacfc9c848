/*
 * Hands web, mail and file addresses to the desktop's opener and reports failures. A web or mail
 * address is normalised first, and the scheme check and the opener both use that normalised text.
 * A local file skips the scheme list: its full path is percent-encoded into a file address
 * instead.
 */
#include "engine/services/url_open.h"

#include <cctype>
#include <string_view>

#include "engine/core/system/console.h"
#include "engine/core/system/error_report.h"
#include "engine/core/system/os_support.h"

namespace {

// Only the text is folded to lower case, so the prefix must already be lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

// Returns the failure code so that callers can report and return in one statement.
double Failed(const std::string& line) {
    g_DebugConsole->Output("%s", line.c_str());
    Error_ShowWithCallStack("Could not launch openUrl", false);
    return 1;
}

} // namespace

std::string Url_Normalise(const std::string& address) {
    std::string text = address;
    for (char& c : text)
        if (c == '\\') c = '/';
    size_t at = 0;
    while ((at = text.find("//", at)) != std::string::npos) {
        if (at > 0 && text[at - 1] == ':')
            ++at; // the two slashes after a scheme stay; the search goes on from the second
        else
            text.erase(at, 1);
    }
    return text;
}

bool Url_SchemeAllowed(const std::string& address) {
    return StartsWithNoCase(address, "http:") || StartsWithNoCase(address, "https:") ||
           StartsWithNoCase(address, "mailto:");
}

double OS_OpenURL(const std::string& address) {
    const std::string url = Url_Normalise(address);
    if (!Url_SchemeAllowed(url)) return Failed("OpenURL: only http, https and mailto addresses are opened.");
    if (!Shell_Execute(url, std::string(), std::string())) return Failed("OpenURL: ShellExecute failed.");
    return 0;
}

std::string Url_FileAddress(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string address = "file://";
    // Unsigned bytes keep both table indexes within 0 to 15; a space becomes %20 and byte 0xC3
    // becomes %C3.
    for (unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            address.push_back(char(c));
        } else {
            address.push_back('%');
            address.push_back(kHex[c >> 4]);
            address.push_back(kHex[c & 15]);
        }
    }
    return address;
}

double OS_OpenLocalFile(const std::string& path) {
    if (path.empty() || path[0] != '/') return Failed("OpenURL: the file has no full path.");
    if (!Shell_Execute(Url_FileAddress(path), std::string(), std::string()))
        return Failed("OpenURL: ShellExecute failed.");
    return 0;
}
