// The sprite table: sprites by index, a name per slot and a map from name to
// index. Slots are appended one at a time and never reused; a deleted or
// absent sprite leaves a null slot. Run-time slots are named
// "__newsprite%d" with their index. Lookups of absent sprites give null,
// false, -1 or "<undefined>".
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/runner/data/data_image.h"

class CSprite;

// SPRT: a count and one file offset per sprite (0: an empty slot). False
// with a message when the table does not lie in the chunk (the load ends).
// An entry that does not lie in the chunk (header, frame list, masks) or
// names a page entry outside the file leaves an empty slot and one line on
// the debug console. Entries are read in place: page entries and packed
// masks stay in the image, which outlives the sprites.
bool Sprite_Load(const DataImage& image, const Chunk& chunk, std::string* error);

// Every sprite and name deleted; no slots.
void Sprite_Reset();
// Shut-down: run-time textures released, then every sprite and name deleted.
void Sprite_Free();
// Run-time sprites re-create their textures and page entries (graphics start).
void Sprite_InitTextures();

CSprite* Sprite_Data(int32_t index);
bool Sprite_Exists(int32_t index);
int32_t Sprite_Find(const std::string& name);
std::string Sprite_Name(int32_t index); // "<undefined>" for no sprite
int32_t Sprite_Number();                // slots, empty ones included
int32_t Sprite_CountUsed();

// Appends a slot named "__newsprite%d" holding a new empty sprite, its name
// in the name map; gives the index.
int32_t Sprite_AddEmpty();
// Gives back the last slot after a failed add: sprite, name and map entry.
void Sprite_RemoveLast();
// Deletes the sprite of a slot and its name; false for no sprite there.
bool Sprite_Delete(int32_t index);
// Gives the slot's sprite its index and the slot's name again (after a load
// that reset them).
void Sprite_Relink(int32_t index);
// Puts a sprite into an existing slot (replacing any there), keeping the
// slot's name; the sprite takes the slot's index and name.
CSprite* Sprite_SetSlot(int32_t index, std::unique_ptr<CSprite> sprite);
