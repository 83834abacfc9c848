// The two code lists of the game data: GLOB names the global-initialisation
// code entries (run once while the game is prepared), ZREN the game-end code
// entries (run once when the game end is requested). Each chunk is a count,
// then that many code-entry indices.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/runner/data/data_image.h"

extern std::vector<int32_t> g_GlobalInitCode;
extern std::vector<int32_t> g_GameEndCode;

// Record the lists; false with a message when the count does not fit.
bool GlobalInit_Load(const DataImage& image, const Chunk& chunk, std::string* error);
bool GameEnd_Load(const DataImage& image, const Chunk& chunk, std::string* error);
void CodeLists_Clear();

// Runs every game-end code entry once, with the global object as self and
// other, then empties the list; called when the game end is requested.
void GameEnd_RunCode();
