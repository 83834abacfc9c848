// Backgrounds downloaded from addresses: the data arrives later, is decoded
// (JPEG, GIF or PNG) into the slot on the main thread, and the image-loaded
// event (Other 60) follows with "filename", "id", "http_status" and
// "status". A slot emptied in the meantime receives nothing.
#pragma once

#include <cstdint>
#include <string>

// Flags: bit 0 remove the background colour, bit 1 smooth, bit 2 preload.
void Background_StartDownload(int32_t index, const std::string& address, uint32_t flags);
