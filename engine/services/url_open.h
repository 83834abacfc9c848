// Opening an address in the user's web browser (or mail program). Only
// http:, https: and mailto: addresses are handed to the desktop's opener;
// any other address, local files included, is refused. Main thread only.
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
