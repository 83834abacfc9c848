/*
 * Maps a chunk tag to the function that loads it, through one table that is searched from the top.
 * Small adapters give loaders of differing signatures the common ChunkLoader shape and turn their
 * bool and message into a ChunkResult. The table is mutable state shared by lookup and
 * installation: a route pointer handed out earlier shows a loader installed later. There is no
 * locking, and a loader has to be installed before its chunk is dispatched to have an effect.
 */
#include "engine/runner/data/chunk_dispatch.h"

#include <iterator>

#include "engine/core/object/code.h"
#include "engine/core/object/script.h"
#include "engine/runner/data/code_lists.h"
#include "engine/runner/data/data_format.h"
#include "engine/runner/data/game_options.h"
#include "engine/runner/data/general_header.h"
#include "engine/runner/data/language.h"
#include "engine/runner/data/texture_handover.h"
#include "engine/runner/data/variable_chunks.h"

namespace df = data_format;

// The message alone separates refusal from damage, so the error string must be empty before the
// loader runs; leftover text would turn a refusal into damage.
ChunkResult ChunkResult_From(bool loaded, const std::string& error) {
    if (loaded) return ChunkResult::kLoaded;
    return error.empty() ? ChunkResult::kRefused : ChunkResult::kDamaged;
}

namespace {

// The loader is a template argument, so each instantiation is a plain function that fits the
// ChunkLoader pointer with no captured state.
template <bool (*Load)(const DataImage&, const Chunk&, std::string*)>
ChunkResult Reader(DataImage& image, const Chunk& chunk, std::string* error) {
    return ChunkResult_From(Load(image, chunk, error), *error);
}

// Same as Reader, but for loaders that take the image as non-const; the two function pointer types
// differ, so one template cannot accept both.
template <bool (*Load)(DataImage&, const Chunk&, std::string*)>
ChunkResult Patcher(DataImage& image, const Chunk& chunk, std::string* error) {
    return ChunkResult_From(Load(image, chunk, error), *error);
}

// The code records renumber older-layout opcodes in place (the chunk was
// checked by the first pass).
ChunkResult CodeReader(DataImage&, const Chunk&, std::string*) {
    Code_PatchChunk();
    return ChunkResult::kLoaded;
}

// Does not go through ChunkResult_From: a failed script load counts as damage even if its message
// is empty. The local string lets the tag be put in front of the text.
ChunkResult ScriptReader(DataImage& image, const Chunk& chunk, std::string* error) {
    std::string message;
    if (Script_Load(GameDataView{image.data, image.size}, chunk.offset, chunk.length, &message)) {
        return ChunkResult::kLoaded;
    }
    *error = "SCPT: " + message;
    return ChunkResult::kDamaged;
}

// Chunks the Runner loads itself have a loader here and cannot be replaced;
// every other loaded chunk starts without one.
ChunkRoute g_Routes[] = {
    {df::kTagGEN8, "general header", Reader<General_Load>, false},
    {df::kTagGEN7, "general header", Reader<General_Load>, false},
    {df::kTagGENL, "general header", Reader<General_Load>, false},
    {df::kTagOPTN, "game options", Reader<Options_Load>, false},
    {df::kTagLANG, "languages", Reader<Language_Load>, false},
    {df::kTagEXTN, "extensions", nullptr, false},
    {df::kTagSOND, "sounds", nullptr, false},
    {df::kTagAGRP, "audio groups", nullptr, false},
    {df::kTagSPRT, "sprites", nullptr, false},
    {df::kTagBGND, "backgrounds", nullptr, false},
    {df::kTagPATH, "paths", nullptr, false},
    {df::kTagSCPT, "scripts", ScriptReader, false},
    {df::kTagGLOB, "global-initialisation code", Reader<GlobalInit_Load>, false},
    {df::kTagZREN, "game-end code", Reader<GameEnd_Load>, false},
    {df::kTagSHDR, "shaders", nullptr, false},
    {df::kTagFONT, "fonts", nullptr, false},
    {df::kTagTMLN, "timelines", nullptr, false},
    {df::kTagOBJT, "objects", nullptr, false},
    {df::kTagROOM, "rooms", nullptr, false},
    {df::kTagTPAG, "texture pages", Reader<TexturePages_Load>, false},
    {df::kTagTXTR, "textures", Patcher<Texture_LoadChunk>, false},
    {df::kTagCODE, "code", CodeReader, false},
    {df::kTagFUNC, "functions", Patcher<FUNC_Load>, false},
    {df::kTagAUDO, "audio data", nullptr, false},
    {df::kTagEMBI, "embedded images", nullptr, false},
    {df::kTagTGIN, "texture groups", nullptr, false},
    {df::kTagVARI, "variables", nullptr, true},
    {df::kTagSTRG, "strings", nullptr, true},
    {df::kTagDAFL, "none", nullptr, true},
    {df::kTagHELP, "none", nullptr, true},
    {df::kTagRASP, "none", nullptr, true},
    {df::kTagPSPS, "none", nullptr, true},
    {df::kTagSTAT, "none", nullptr, true},
};

// The Runner's own chunks keep their loaders.
bool RunnerOwned(const ChunkRoute& route) {
    // These tags are the rows that start with a loader in g_Routes, and the two lists must be kept
    // in step. Testing for a non-null loader instead would also lock rows filled by
    // ChunkDispatch_SetLoader, which could then be neither replaced nor cleared.
    switch (route.tag) {
    case df::kTagGEN8:
    case df::kTagGEN7:
    case df::kTagGENL:
    case df::kTagOPTN:
    case df::kTagLANG:
    case df::kTagGLOB:
    case df::kTagZREN:
    case df::kTagTPAG:
    case df::kTagTXTR:
    case df::kTagSCPT:
    case df::kTagCODE:
    case df::kTagFUNC:
        return true;
    default:
        return route.passed_over;
    }
}

ChunkRoute* FindRoute(uint32_t tag) {
    for (ChunkRoute& route : g_Routes) {
        if (route.tag == tag) return &route;
    }
    return nullptr;
}

} // namespace

const ChunkRoute* ChunkDispatch_Find(uint32_t tag) {
    return FindRoute(tag);
}

bool ChunkDispatch_SetLoader(uint32_t tag, ChunkLoader loader) {
    ChunkRoute* route = FindRoute(tag);
    // For example, SPRT passes and may be set or cleared, TXTR stops at the tag list, and VARI
    // stops at its passed_over flag.
    if (route == nullptr || RunnerOwned(*route)) return false;
    route->loader = loader;
    return true;
}
