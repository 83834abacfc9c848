// The path of the running program (on Linux, the target of /proc/self/exe).
#pragma once

#include <string>

// The program's full path; empty when it cannot be read.
std::string GetProgramPath();
