// The Runner's graphics library (engine/runner/resources/resource_libraries.h)
// over the subsystems that own each part: screen and surface grabs as
// bitmaps, native textures and their groups, shaders by name, and the
// cameras persistent rooms keep.
#pragma once

void GraphicsLibrary_Install();
