// A room's layers in a saved game: the number of layers, then one block per
// layer in the room's order: s32 id, string name ("" for none), s32 depth,
// f32 x offset, y offset, horizontal and vertical speed, s32 visible, s32
// managed, s32 begin and end script, s32 shader; then s32 counts, each
// followed by its elements: backgrounds (s32 visible, foreground, sprite,
// htiled, vtiled, f32 xscale, yscale, s32 stretch, s32 blend, f32 alpha,
// image index, image speed, s32 speed type), tilemaps (s32 tile set, string
// name, f32 x, y, s32 width, height, f32 frame, width x height u32 cells,
// u32 mask), sprites (s32 sprite, f32 image speed, s32 speed type, f32
// xscale, yscale, angle, u32 blend, f32 alpha, x, y; the image index is not
// kept) and tiles (s32 visible, sprite, f32 x, y, s32 width, height, f32
// xscale, yscale, rotation, u32 blend, f32 alpha, s32 left, top). Instance
// and particle-system elements are not kept: instances return to their
// layers by the layer id they carry.
//
// Reading stages the whole block first: damaged or truncated data gives
// null and changes nothing; a staged block is applied to a room in one go
// (every element takes a new element id; layer ids are kept).
#pragma once

class RecordReader;
class RecordWriter;
struct CRoom;

void LayerSave_Write(CRoom* room, RecordWriter* out);
void* LayerSave_Read(RecordReader* in);
void LayerSave_Apply(CRoom* room, void* staged);
void LayerSave_Discard(void* staged);
