#include "engine/gfx/device/embedded_images.h"

namespace {

// kEmbeddedImageTable: the bytes baked by tools/datapack/bake (imagebake).
#include "gfx/embedded_image_table.inc"

} // namespace

const uint8_t* EmbeddedImages_ProgramTable() {
    return kEmbeddedImageTable;
}
