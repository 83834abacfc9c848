// A small skeleton for the skeleton tests: a body, an arm on it and a
// bounding box, two skins, one event and two animations ("wave" turns the arm
// a quarter turn in half a second, holds it and fires "step" half way; "jump" lifts the
// body by 10 and hides the arm half way). The atlas page is 16 x 16: the
// body region (8 x 8, red with a yellow top row) and the arm region (8 x 4,
// green with a white tip column).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/sprites/codec/image_codec.h"
#include "engine/sprites/skeleton/skeleton_format.h"
#include "tools/datapack/game_description.h"

namespace skeleton_test {

inline const char* const kJson = R"({
 "bones": [
  {"name": "root"},
  {"name": "body", "parent": "root"},
  {"name": "arm", "parent": "body", "x": 4, "y": 6, "length": 8}
 ],
 "slots": [
  {"name": "body", "bone": "body", "attachment": "body"},
  {"name": "arm", "bone": "arm", "attachment": "arm"},
  {"name": "hitbox", "bone": "body", "attachment": "hitbox"}
 ],
 "skins": {
  "default": {
   "body": {"body": {"x": 0, "y": 4, "width": 8, "height": 8}},
   "arm": {"arm": {"x": 4, "y": 0, "width": 8, "height": 4}},
   "hitbox": {"hitbox": {"type": "boundingbox", "vertices": [-4, 0, 4, 0, 4, 8, -4, 8]}}
  },
  "blue": {
   "body": {"body": {"x": 0, "y": 4, "width": 8, "height": 8, "color": "6060ffff"}}
  }
 },
 "events": {"step": {"int": 3, "string": "tap"}},
 "animations": {
  "wave": {
   "bones": {"arm": {"rotate": [{"time": 0, "angle": 0}, {"time": 0.5, "angle": 90}, {"time": 1, "angle": 90}]}},
   "events": [{"time": 0.5, "name": "step", "float": 1.5}]
  },
  "jump": {
   "bones": {"body": {"translate": [{"time": 0, "x": 0, "y": 0}, {"time": 1, "x": 0, "y": 10}]}},
   "slots": {"arm": {"attachment": [{"time": 0, "name": "arm"}, {"time": 0.5, "name": null}]}}
  }
 }
})";

inline const char* const kAtlas = "page.png\n"
                                  "size: 16, 16\n"
                                  "format: RGBA8888\n"
                                  "filter: Nearest, Nearest\n"
                                  "repeat: none\n"
                                  "body\n"
                                  "  rotate: false\n"
                                  "  xy: 0, 0\n"
                                  "  size: 8, 8\n"
                                  "  orig: 8, 8\n"
                                  "  offset: 0, 0\n"
                                  "  index: -1\n"
                                  "arm\n"
                                  "  rotate: false\n"
                                  "  xy: 8, 0\n"
                                  "  size: 8, 4\n"
                                  "  orig: 8, 4\n"
                                  "  offset: 0, 0\n"
                                  "  index: -1\n";

inline datapack::Picture Page() {
    datapack::Picture p{16, 16, std::vector<uint8_t>(16 * 16 * 4, 0)};
    const auto put = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
        uint8_t* px = &p.rgba[(size_t(y) * 16 + size_t(x)) * 4];
        px[0] = r, px[1] = g, px[2] = b, px[3] = 255;
    };
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            y == 0 ? put(x, y, 255, 255, 0) : put(x, y, 255, 0, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 8; x < 16; ++x)
            x == 15 ? put(x, y, 255, 255, 255) : put(x, y, 0, 200, 0);
    return p;
}

// A skeleton block (one texture) of the two texts and the page.
inline std::vector<uint8_t> Block(const std::string& json = kJson, const std::string& atlas = kAtlas) {
    const datapack::Picture page = Page();
    std::vector<uint8_t> png;
    std::string error;
    ImageCodec_EncodePNG(page.rgba.data(), page.width, page.height, &png, &error);
    std::vector<uint8_t> out;
    const auto word = [&](uint32_t w) {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(w >> (8 * i)));
    };
    word(uint32_t(skeleton_block::kFormatSingleTexture));
    word(uint32_t(json.size()));
    word(uint32_t(atlas.size()));
    word(uint32_t(png.size()));
    word(16);
    word(16);
    for (const std::string* text : {&json, &atlas}) {
        std::vector<uint8_t> bytes(text->begin(), text->end());
        skeleton_block::Scramble(bytes.data(), bytes.size());
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    out.insert(out.end(), png.begin(), png.end());
    return out;
}

inline datapack::Sprite Sprite(const std::string& name, const std::string& json = kJson) {
    datapack::Sprite s{name, 16, 16};
    s.skeleton = true;
    s.speed = 30; // frames a second
    s.skeleton_json = json;
    s.skeleton_atlas = kAtlas;
    s.skeleton_pages = {Page()};
    return s;
}

} // namespace skeleton_test
