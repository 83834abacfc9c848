// The 2D primitives behind the drawing builtins: points, lines, wide lines,
// arrows, rectangles, round rectangles, triangles, circles and ellipses,
// buttons, health bars and user primitives built vertex by vertex. Each
// writes its vertices into the vertex batch; nothing is drawn at once. The
// pixel offset (1, 1) is added where a routine says "+o". Colours given
// without alpha (c1..) get the draw alpha; the draw colour carries it
// already. Rectangles, triangles, round rectangles and health bars use the
// textured layout with the white texture, so they join sprite batches.
#pragma once

#include <cstdint>

// The 1 x 1 white texture every untextured routine draws with (-1: none).
void GR_SetWhiteTexture(int32_t id);
int32_t GR_GetWhiteTexture();

void GR_Draw_Point(float x, float y);
void GR_Draw_PointColour(float x, float y, uint32_t c);
void GR_Draw_Line(float x1, float y1, float x2, float y2);
void GR_Draw_LineColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2);
void GR_Draw_LineWidth(float x1, float y1, float x2, float y2, float w);
void GR_Draw_LineWidthColour(float x1, float y1, float x2, float y2, float w, uint32_t c1, uint32_t c2);
void GR_Draw_Arrow(float x1, float y1, float x2, float y2, float size);
void GR_Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline);
void GR_Draw_RectangleColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3,
                             uint32_t c4, bool outline);
void GR_Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline);
void GR_Draw_TriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1,
                            uint32_t c2, uint32_t c3, bool outline);
void GR_Draw_Circle(float x, float y, float r, bool outline);
void GR_Draw_CircleColour(float x, float y, float r, uint32_t c1, uint32_t c2, bool outline);
void GR_Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline);
void GR_Draw_EllipseColour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, bool outline);
void GR_Draw_Roundrect(float x1, float y1, float x2, float y2, float cw, float ch, bool outline);
void GR_Draw_RoundrectColour(float x1, float y1, float x2, float y2, float cw, float ch, uint32_t c1,
                             uint32_t c2, bool outline);
void GR_Draw_Button(float x1, float y1, float x2, float y2, bool up);
void GR_Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, uint32_t back, uint32_t cmin,
                       uint32_t cmid, uint32_t cmax, int32_t direction, bool show_back, bool show_border);

// User primitives. `texture` is -1, a valid texture id, or a texture-page
// handle (TPage_Handle); anything else reports "Illegal texture supplied."
// (fatal). At most 1001 vertices are kept; more are ignored.
constexpr int32_t kPrimitiveMaxVertices = 1001;
void GR_Draw_PrimitiveBegin(int32_t kind, int64_t texture);
void GR_Primitive_AddVertex(float x, float y);
void GR_Primitive_AddVertexColour(float x, float y, uint32_t colour, float alpha);
void GR_Primitive_AddVertexTexture(float x, float y, float u, float v);
void GR_Primitive_AddVertexTextureColour(float x, float y, float u, float v, uint32_t colour, float alpha);
void GR_Primitive_End();

// Clearing the bound targets: flags 1 colour, 2 depth and stencil. A
// viewport smaller than the target clears by drawing, with no script shader:
// the shader module fills the hooks, which select and apply no shader (the
// one applied before is given back) and then that shader again. Unset: no
// script shader is ever applied.
struct ClearShaderHooks {
    void* (*select_none)() = nullptr;
    void (*select_again)(void* shader) = nullptr;
};
extern ClearShaderHooks g_ClearShaderHooks;
void GR_Clear(uint32_t colour, float depth, uint32_t stencil, uint32_t flags);
int64_t GR_ClearCount();
// draw_clear: the colour opaque.
void GR_Draw_Clear(uint32_t colour);
void GR_Draw_ClearAlpha(uint32_t colour, float alpha);
