// The program's embedded image table (layout in embedded_image_format.h),
// baked at build time and linked into the program. The core start hands its
// address over once; textures are then made from its entries by index. The
// entries' bytes stay where they are: textures made from them reference
// them and never free them.
#pragma once

#include <cstddef>
#include <cstdint>

struct D3DTexture;

// The table linked into this program.
const uint8_t* EmbeddedImages_ProgramTable();

// Keeps the table's address, its entry count and its extent (from its start
// to the end of its furthest entry). A null table has no entries.
void EmbeddedImages_Init(const uint8_t* table);
int32_t EmbeddedImages_Count();
// The entry's bytes; false for an index outside 0..count-1.
bool EmbeddedImages_Entry(int32_t index, const uint8_t** data, size_t* size);
// A native texture of the entry, scalable, without GPU objects yet; null
// for an index outside 0..count-1 or an entry that is no image block.
D3DTexture* Texture_CreateFromEmbedded(int32_t index);
// Whether the address lies inside the table.
bool EmbeddedImages_Contains(const void* address);
