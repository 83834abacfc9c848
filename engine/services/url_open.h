// Opening an address in the user's web browser (or mail program), or a file
// of the game's folders in the program the desktop opens it with. Only
// http:, https: and mailto: addresses, and files the file sandbox has
// mapped, are handed to the desktop's opener (as one argument, never
// through a shell); any other address is refused. Main thread only.
#pragma once

#include <string>

// The address as it is opened: backslashes become slashes and every run of
// slashes becomes one slash, except right after a ':', where two stay.
std::string Url_Normalise(const std::string& address);

// True for an address whose scheme is http, https or mailto (any case).
bool Url_SchemeAllowed(const std::string& address);

// Opens the normalised address; 0 when the opener was started, else 1 after
// the reason on the debug console and the "Could not launch openUrl" report.
double OS_OpenURL(const std::string& address);

// The file: address of a full path: "file://" and the path with every byte
// but letters, digits, "-", ".", "_", "~" and "/" written as %XX.
std::string Url_FileAddress(const std::string& path);

// Opens a file the sandbox mapped (a full path in the bundle folder, the
// save area or an allowed list) as its file: address; 0 when the opener was
// started, else 1 after the reason and the report, as OS_OpenURL.
double OS_OpenLocalFile(const std::string& path);
