// The buffer table: a buffer's script id is its slot index. New buffers take
// the lowest empty slot; the table starts at 32 slots and doubles when full.
// Slot allocation is locked ("Buffer_Alloc"); lookups are not (buffers are
// used on the main thread).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/io/buffers/buffer.h"

// A new buffer of a kind (0..4); -1 after "Unknown buffer type, ..." (a
// runtime error) for any other kind.
int32_t Buffer_Create(int32_t size, int32_t kind, int32_t alignment);
// A fixed buffer of alignment 1 over the memory, its used size the size.
// owns: the buffer frees the memory (std::free) when destroyed.
int32_t Buffer_CreateFromMemory(uint8_t* data, int32_t size, bool owns);
// Stores a constructed buffer in the lowest empty slot; its id.
int32_t Buffer_Store(IBuffer* buffer);
// The buffer of an id, or null.
IBuffer* Buffer_Get(int32_t id);
// Destroys the buffer of a valid id and empties its slot.
void Buffer_Free(int32_t id);
void Buffer_FreeAll();
int32_t Buffer_Count();

// By id, for other subsystems: -1 after "Illegal Buffer Index %d" when the
// id names no buffer.
int32_t Buffer_WriteArrayById(int32_t id, const uint8_t* bytes, int32_t count);
int32_t Buffer_WriteById(int32_t id, int32_t type, const RValue& value);
// The buffer's bytes and used size (never more than its size); false when
// the id names no buffer.
bool Buffer_UsedBytes(int32_t id, const uint8_t** data, int32_t* used);
// Adds delta to the buffer's holder count (a held buffer cannot be deleted)
// and gives the count after it; false when the id names no buffer.
bool Buffer_Hold(int32_t id, int32_t delta, int32_t* count);
// A new fast buffer of `bytes` bytes, all of them in use: its id, data and
// size (smaller when its memory could not be had), or -1.
int32_t Buffer_CreateInUse(int32_t bytes, uint8_t** data, int32_t* size);

// ---- Operations that make new buffers -------------------------------------

// A grow buffer holding the whole file (save area first, then the bundle),
// position 0; -1 with "ERROR!!! :: Failed to open file: %s for
// buffer_load()" on the debug console when it cannot be read.
int32_t Buffer_LoadNew(const std::string& name);
// A grow buffer holding the decoded bytes; -1 when the text decodes to none.
int32_t Buffer_FromBase64(std::string_view text);
// A fixed buffer of alignment 1 holding the zlib stream of a range, or the
// inflated used part; -1 when there is nothing to hold.
int32_t Buffer_CompressToNew(IBuffer* buffer, int64_t offset, int64_t count);
int32_t Buffer_DecompressToNew(IBuffer* buffer);

// Vertex buffer bytes (through the graphics exchange). Each check that
// fails gives its non-fatal report and -1 (or nothing).
int32_t Buffer_CreateFromVertexBuffer(int32_t vertex_buffer, int32_t kind, int32_t alignment);
int32_t Buffer_CreateFromVertexBufferExt(int32_t vertex_buffer, int32_t kind, int32_t alignment,
                                         int32_t first, int32_t count);
void Buffer_CopyFromVertexBuffer(int32_t vertex_buffer, int32_t first, int32_t count, int32_t dest,
                                 int32_t dest_offset);
