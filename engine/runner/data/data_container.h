// The game data container: "FORM" (or "MROF"), the length of the rest, then
// chunks back to back up to the end of the file. The walk checks the whole
// layout before any chunk is read: a length field that does not match the
// file, or a chunk that runs past its end, makes the file damaged.
#pragma once

#include <string>
#include <vector>

#include "engine/runner/data/data_image.h"

// True when the first word is "FORM" or "MROF" (other words are not refused:
// the length field decides).
bool Container_HasMagic(const DataImage& image);

// Lists the chunks in file order. False with a message when the file is too
// short, its length field is not the file length - 8, or a chunk header or
// body is cut off. Files of 4 GiB or more are refused (offsets are 32-bit).
bool Container_Walk(const DataImage& image, std::vector<Chunk>* chunks, std::string* error);
