// Compiling and linking one GLSL program from a vertex and a fragment
// source, for the built-in programs and the script shaders alike.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct GlProgramBuild {
    uint32_t program = 0;      // 0 when it failed
    int32_t failed_stage = -1; // 0 vertex, 1 fragment, 2 link
    std::string log;           // the compiler's or linker's log on failure
};

// The attributes are bound to their locations and the fragment output (when
// named) to colour 0 before linking. Nothing is left behind on failure.
GlProgramBuild GlProgram_Build(const std::string& vertex, const std::string& fragment,
                               const std::vector<std::pair<uint32_t, std::string>>& attributes,
                               const char* fragment_output = nullptr);
