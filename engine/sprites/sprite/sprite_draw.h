// Sprites drawn for instances: draw_self, the default draw of an instance
// without a draw event, and the direct-call forms of compiled game code.
#pragma once

#include <cstdint>

class CInstance;

// The frame a sprite builtin draws: a frame argument below 0 means the
// calling instance's image index rounded down, and frame 0 when self is not
// an instance (the global object, a struct).
int32_t Sprite_DefaultFrame(CInstance* self, int32_t frame);

// The instance's sprite at its image index, position, scales, angle, blend
// and alpha; "Trying to draw non-existing sprite." without one, and when
// self is not an instance.
void Instance_DrawSelf(CInstance* self);
// The draw pipeline's drawing of an instance whose object has no draw
// event: the simple route while the instance keeps the simple-draw flag.
void Instance_DrawDefault(CInstance* instance);

// Compiled code's direct calls: a frame below 0 means the instance's image
// index truncated toward zero (0 when self is not an instance); a missing
// sprite is the fatal error "Unable to render sprite %d".
void Sprite_DrawSimple(CInstance* instance, int32_t sprite, int32_t frame, float x, float y);
void Sprite_DrawExt(CInstance* instance, int32_t sprite, int32_t frame, float x, float y, float xscale,
                    float yscale, float angle, uint32_t colour, float alpha);
// The frame (chosen as by Sprite_DrawExt) as one-colour shapes at each
// position, unrotated (GR_Texture_DrawTPEShapes): false, drawing nothing,
// for a missing sprite, one that is not a bitmap sprite with page entries,
// or shapes that could not be drawn with the silhouette composite's pixels.
bool Sprite_DrawShapes(CInstance* instance, int32_t sprite, int32_t frame, const float (*positions)[2],
                       int32_t count, float xscale, float yscale, uint32_t colour, float alpha);
