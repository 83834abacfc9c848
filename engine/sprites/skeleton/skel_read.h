// Reading the two texts of a skeleton.
//
// Atlas text: blocks separated by blank lines. A block's first line names a
// page (its image file); "key: values" lines follow ("size: w, h"; format,
// filter and repeat are accepted and ignored). Then each region is a line
// with its name followed by indented "rotate: true|false", "xy: x, y",
// "size: w, h", "orig: w, h", "offset: x, y" and "index: n" lines (or
// "bounds: x, y, w, h"). Pages get their textures through the atlas's
// loader as they are read.
//
// Skeleton text (JSON): "bones" [{name, parent, length, x, y, rotation,
// scaleX, scaleY}], parents first; "slots" [{name, bone, color "rrggbbaa",
// dark "rrggbb", attachment, blend normal|additive|multiply|screen}];
// "skins" {skin: {slot: {attachment: {...}}}} or [{name, attachments}], an
// attachment {type region|mesh|boundingbox|clipping, path (region name,
// default the key), x, y, rotation, scaleX, scaleY, width, height, color,
// uvs, triangles, vertices, vertexCount, end}; "events" {name: {int, float,
// string}}; "animations" {name: {bones: {bone: {rotate [{time, angle}],
// translate [{time, x, y}], scale [{time, x, y}]}}, slots: {slot:
// {attachment [{time, name}], color [{time, color}]}}, events [{time, name,
// int, float, string}]}}, a key with "curve": "stepped" holding its value.
// Objects keep their order in the text.
//
// Both give null and an error text on damaged input; nothing they read is
// trusted (indices, counts and references are checked).
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "engine/sprites/skeleton/skel_model.h"

std::unique_ptr<SkelAtlas> SkelAtlas_Read(const char* text, size_t size, const std::string& directory,
                                          const SkelTextureLoader& loader, std::string* error);
std::unique_ptr<SkelData> SkelData_Read(const char* json, size_t size, SkelAtlas* atlas, std::string* error);
