// Reading vector data and the textures of its gradients and bitmaps.
#include "engine/sprites/sprite/vector_sprite.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <zlib.h>

#include "engine/gfx/textures/texture_table.h"
#include "engine/sprites/images/image_decode.h"

namespace {

// The top bit of the first word says that a version word follows; the other 31 bits are the length
// of the JPEG tables.
constexpr uint32_t kVersionFlag = 0x80000000u;
// Visible, shape, depth and clip depth take 16 bytes and the transform 36, which leaves 48 for the
// colour terms and the bounds. It must match what the object loop in VectorSprite_Parse reads,
// since one check of this size covers reads there whose results are ignored.
constexpr size_t kObjectSize = 100;

// A cursor over the caller's bytes, which it neither copies nor frees. Failure is sticky: once
// Fail has run, Has refuses every further read, so a chain of reads joined by && or || stops at
// the first problem and keeps that problem's message.
class Reader {
  public:
    Reader(const uint8_t* data, size_t size, std::string* problem)
        : m_data(data), m_size(size), m_problem(problem) {}

    // The result is false on every path, so callers can write `return r.Fail(...)`. Later calls
    // leave the first message alone, and text beyond 255 characters is cut.
    bool Fail(const char* format, ...) {
        if (m_failed) return false;
        m_failed = true;
        char text[256];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        if (m_problem != nullptr) *m_problem = std::string(text) + " (at byte " + std::to_string(m_at) + ")";
        return false;
    }
    // Compares with what is left instead of adding n to the position, so a huge n cannot wrap
    // around. The subtraction cannot wrap either, because m_at advances only after a check here.
    bool Has(uint64_t n) const { return !m_failed && n <= m_size - m_at; }
    bool Need(uint64_t n, const char* what) {
        return Has(n) || Fail("%s runs past the end of the data", what);
    }
    bool U32(uint32_t* out, const char* what) {
        if (!Need(4, what)) return false;
        std::memcpy(out, m_data + m_at, 4);
        m_at += 4;
        return true;
    }
    // Keeps the bit pattern, so a stored 0xFFFFFFFF reads as -1, which the style indices use for
    // "none".
    bool I32(int32_t* out, const char* what) {
        uint32_t word = 0;
        if (!U32(&word, what)) return false;
        *out = int32_t(word);
        return true;
    }
    // Rejects infinities and NaN here, so coordinates and matrices taken from the data are finite.
    // *out has already been overwritten when that check fails.
    bool F32(float* out, const char* what) {
        uint32_t word = 0;
        if (!U32(&word, what)) return false;
        std::memcpy(out, &word, 4);
        if (!std::isfinite(*out)) return Fail("%s is not a finite number", what);
        return true;
    }
    // A count of items of at least `item_bytes` each that the rest can hold.
    bool Count(uint32_t* out, uint64_t item_bytes, const char* what) {
        if (!U32(out, what)) return false;
        // Limits the count before any caller sizes a vector from it, so damaged data cannot ask
        // for a huge allocation. With 80 bytes left and 8 bytes an item, 10 passes and 11 fails.
        if (uint64_t(*out) * item_bytes > m_size - m_at)
            return Fail("%s %u does not fit the data", what, *out);
        return true;
    }
    bool Floats(std::vector<float>* out, uint64_t n, const char* what) {
        if (!Need(n * 4, what)) return false;
        out->resize(size_t(n));
        for (float& f : *out)
            if (!F32(&f, what)) return false;
        return true;
    }
    // Each index takes a 32-bit word in the data but only its low 16 bits are kept. The Need above
    // covers the whole list, so the result of U32 can be ignored in the loop.
    bool Indices(std::vector<uint16_t>* out, uint64_t n, const char* what) {
        if (!Need(n * 4, what)) return false;
        out->resize(size_t(n));
        for (uint16_t& i : *out) {
            uint32_t word = 0;
            U32(&word, what);
            i = uint16_t(word & 0xFFFFu);
        }
        return true;
    }
    // Nine floats, 36 bytes, stored row by row: a, c, tx, then b, d, ty, then a third row that is
    // dropped. The dropped values must still be finite for the read to succeed.
    bool Matrix(VectorMatrix* m, const char* what) {
        float unused = 0;
        return F32(&m->a, what) && F32(&m->c, what) && F32(&m->tx, what) && F32(&m->b, what) &&
               F32(&m->d, what) && F32(&m->ty, what) && F32(&unused, what) && F32(&unused, what) &&
               F32(&unused, what);
    }
    bool Skip(uint64_t n, const char* what) {
        if (!Need(n, what)) return false;
        m_at += size_t(n);
        return true;
    }
    // Pads relative to the start of the data, not to the memory address: at byte 13 it skips 3, at
    // byte 16 none.
    bool Align(const char* what) { return Skip((4 - m_at % 4) % 4, what); }
    const uint8_t* Here() const { return m_data + m_at; }
    size_t At() const { return m_at; }

  private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
    std::string* m_problem;
    bool m_failed = false;
};

// Returns -1 for "no texture", which FreeTextures skips. The buffer must hold exactly four bytes
// for each pixel.
int32_t TextureFromPixels(std::vector<uint8_t>& rgba, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0 || rgba.size() != size_t(width) * size_t(height) * 4) return -1;
    return GR_Texture_CreateFromRGBA(width, height, rgba.data(), rgba.size());
}

// Kind 0 becomes a 256 x 1 strip with one texel for each gradient position, kind 1 a 64 x 64 disc.
// Any other kind returns early and leaves the texture field as it was.
void MakeGradientTexture(VectorFillStyle* g) {
    std::vector<uint8_t> rgba;
    int32_t width = 0, height = 0;
    const auto put = [&](size_t i, uint32_t colour) {
        for (int k = 0; k < 4; ++k)
            rgba[i * 4 + size_t(k)] = uint8_t(colour >> (8 * k));
    };
    if (g->gradient_kind == 0) {
        width = 256, height = 1;
        rgba.resize(256 * 4);
        for (int32_t i = 0; i < 256; ++i)
            put(size_t(i), VectorSprite_GradientColour(*g, i));
    } else if (g->gradient_kind == 1) {
        width = height = 64;
        rgba.resize(64 * 64 * 4);
        for (int32_t y = 0; y < 64; ++y) {
            for (int32_t x = 0; x < 64; ++x) {
                // Distance from texel (31, 31), scaled so that 31 texels reach position 255.
                // Corners go beyond it: texel (63, 63) is about 45.25 away and gives 372, which
                // VectorSprite_GradientColour clamps to the last position.
                const float d = std::sqrt(float((x - 31) * (x - 31) + (y - 31) * (y - 31))) / 31.0f * 255.0f;
                put(size_t(y * 64 + x), VectorSprite_GradientColour(*g, int32_t(d)));
            }
        }
    } else {
        return;
    }
    g->texture = TextureFromPixels(rgba, width, height);
}

// Bitmap types: 0 JPEG without its tables, 1 JPEG, 2 JPEG with zlib alpha,
// 3 PNG, 4 GIF, 5 and 8 palette indices (rows padded to 4) with a palette of
// 4-byte entries, 6, 7 and 9 four bytes a pixel; palette entries and pixels
// are stored blue, green, red, alpha.
void DecodeBitmap(VectorShape* shape, const uint8_t* one, size_t one_size, const uint8_t* two,
                  size_t two_size, const uint8_t* three, size_t three_size, const uint8_t* tables,
                  size_t tables_size) {
    // A bitmap that cannot be decoded does not fail the parse: the function returns without
    // touching the shape's texture or texture size, and reading goes on with the next shape.
    DecodedImage image;
    bool decoded = false;
    const int32_t w = shape->bitmap_width, h = shape->bitmap_height;
    // Only the raw pixel types depend on the stored size, so only they test this; the limit also
    // keeps their size products small.
    const bool sized = w > 0 && h > 0 && w <= 16384 && h <= 16384;
    switch (shape->bitmap_type) {
    case 0:
        if (tables_size > 0) {
            // The tables shared by the whole sprite go in front of this image's own bytes so that
            // the decoder gets one stream. Without tables the data is treated as type 1.
            std::vector<uint8_t> joined(tables, tables + tables_size);
            joined.insert(joined.end(), one, one + one_size);
            decoded = ReadJPEG(joined.data(), joined.size(), &image);
            break;
        }
        [[fallthrough]];
    case 1:
        decoded = ReadJPEG(one, one_size, &image);
        break;
    case 2: {
        decoded = ReadJPEG(one, one_size, &image);
        if (!decoded) break;
        // One alpha byte for each decoded pixel. uncompress sets length to the bytes it really
        // wrote, so a short plane changes only the first pixels, and a failed one leaves the alpha
        // that the decoder gave.
        std::vector<uint8_t> alpha(image.rgba.size() / 4);
        uLongf length = uLongf(alpha.size());
        if (two_size > 0 && uncompress(alpha.data(), &length, two, uLong(two_size)) == Z_OK) {
            for (size_t i = 0; i < size_t(length); ++i)
                image.rgba[i * 4 + 3] = alpha[i];
        }
        break;
    }
    case 3:
    case 4:
        decoded = Image_Decode(one, one_size, &image);
        break;
    case 5:
    case 8: {
        // Rows are padded to a multiple of four: a width of 5 gives a stride of 8. A negative
        // width makes this value meaningless, so `sized` has to be tested first on the next line.
        const size_t stride = (size_t(w) + 3) / 4 * 4;
        if (!sized || one_size < stride * size_t(h)) break;
        image.width = w, image.height = h;
        image.rgba.assign(size_t(w) * size_t(h) * 4, 0);
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                const size_t entry = size_t(one[size_t(y) * stride + size_t(x)]) * 4;
                // An index beyond the palette leaves its pixel at the zeros set by assign, which
                // is transparent black.
                if (entry + 4 > three_size) continue;
                uint8_t* px = &image.rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
                px[0] = three[entry + 2], px[1] = three[entry + 1], px[2] = three[entry],
                px[3] = three[entry + 3];
            }
        }
        decoded = true;
        break;
    }
    case 6:
    case 7:
    case 9:
        if (!sized || one_size < size_t(w) * size_t(h) * 4) break;
        image.width = w, image.height = h;
        image.rgba.assign(one, one + size_t(w) * size_t(h) * 4);
        for (size_t i = 0; i < image.rgba.size(); i += 4)
            std::swap(image.rgba[i], image.rgba[i + 2]);
        decoded = true;
        break;
    default:
        break;
    }
    if (!decoded) return;
    shape->texture = TextureFromPixels(image.rgba, image.width, image.height);
    // The decoded size, not the one in the shape's header, because drawing divides bitmap fill
    // coordinates by it.
    shape->texture_width = image.width;
    shape->texture_height = image.height;
}

// `earlier` holds the shapes read so far, so a bitmap fill can only find a bitmap stored before
// it. A type other than 1, 2 or 3 reads nothing beyond its type word and still succeeds.
bool ReadFillStyle(Reader& r, int32_t version, const std::vector<VectorShape>& earlier, VectorFillStyle* f) {
    if (!r.I32(&f->type, "fill style type")) return false;
    if (f->type == 1) return r.U32(&f->colour, "solid fill colour");
    if (f->type == 2) {
        if (!r.I32(&f->gradient_kind, "gradient kind")) return false;
        if (version >= 8 && !r.I32(&f->page_index, "gradient page entry")) return false;
        uint32_t records = 0;
        if (!r.Matrix(&f->matrix, "gradient matrix") || !r.Count(&records, 8, "gradient record count"))
            return false;
        f->ratios.resize(records);
        f->colours.resize(records);
        for (uint32_t i = 0; i < records; ++i)
            if (!r.U32(&f->ratios[i], "gradient ratio") || !r.U32(&f->colours[i], "gradient colour"))
                return false;
        // Built even when the gradient names a page entry; drawing uses the entry if page_index is
        // not negative and this texture otherwise.
        MakeGradientTexture(f);
        return true;
    }
    if (f->type == 3) {
        int32_t id = 0;
        if (!r.I32(&f->bitmap_subtype, "bitmap fill subtype") || !r.I32(&id, "bitmap fill id") ||
            !r.Matrix(&f->matrix, "bitmap fill matrix"))
            return false;
        // The link is kept as an index into the sprite's shapes, and the first shape with the id
        // wins. With no match bitmap_shape keeps its initial value; drawing skips a fill whose
        // index is negative.
        for (size_t i = 0; i < earlier.size(); ++i) {
            if (earlier[i].id == id) {
                f->bitmap_shape = int32_t(i);
                break;
            }
        }
    }
    return true;
}

// The drawing code uses these indices on its vertex buffers without checking them again, so an
// index at or above the limit has to fail the parse here.
bool CheckIndices(Reader& r, const std::vector<uint16_t>& indices, size_t limit, const char* what) {
    for (uint16_t i : indices)
        if (i >= limit) return r.Fail("%s index %u names no vertex (%zu)", what, unsigned(i), limit);
    return true;
}

bool ReadGeometry(Reader& r, int32_t version, const VectorSubshape& sub, VectorGeometry* g) {
    uint32_t c[11] = {};
    // The header's length in words, including the three read first. That leaves 5 counts before
    // version 5, 7 in version 5 and 9 from version 6. Counts not read stay zero, so older data has
    // no fringes and version 5 has them for fills only.
    const int words = version >= 6 ? 12 : version >= 5 ? 10 : 8;
    uint32_t unused = 0;
    if (!r.U32(&unused, "geometry word") || !r.I32(&g->fill_style, "fill style index") ||
        !r.I32(&g->line_style, "line style index"))
        return false;
    for (int i = 0; i < words - 3; ++i)
        if (!r.U32(&c[i], "geometry count")) return false;
    const uint32_t fill_vertices = c[0], pairs = c[1], fill_triangles = c[2], line_vertices = c[3],
                   line_triangles = c[4], fill_edges = c[5], fill_offsets = c[6], line_edges = c[7],
                   line_offsets = c[8];
    // -1 means the record has no fill. The styles of the subshape must already be read, since the
    // index is checked against their number; the line style below follows the same rule.
    if (g->fill_style >= int32_t(sub.fills.size()) || g->fill_style < -1)
        return r.Fail("fill style index %d names no style", g->fill_style);
    if (g->line_style >= int32_t(sub.line_colours.size()) || g->line_style < -1)
        return r.Fail("line style index %d names no line colour", g->line_style);
    // The arrays follow each other in this fixed order with no markers between them, so the index
    // pairs, though unused, must be skipped at their exact size.
    if (!r.Floats(&g->fill_vertices, uint64_t(fill_vertices) * 2, "fill vertices") ||
        !r.Skip(uint64_t(pairs) * 8, "index pairs") ||
        !r.Indices(&g->fill_triangles, uint64_t(fill_triangles) * 3, "fill triangles") ||
        !r.Floats(&g->line_vertices, uint64_t(line_vertices) * 2, "line vertices") ||
        !r.Indices(&g->line_triangles, uint64_t(line_triangles) * 3, "line triangles") ||
        !r.Indices(&g->fill_fringe_edges, uint64_t(fill_edges) * 2, "fill fringe edges") ||
        !r.Floats(&g->fill_fringe_offsets, uint64_t(fill_offsets) * 2, "fill fringe offsets") ||
        !r.Indices(&g->line_fringe_edges, uint64_t(line_edges) * 2, "line fringe edges") ||
        !r.Floats(&g->line_fringe_offsets, uint64_t(line_offsets) * 2, "line fringe offsets"))
        return false;
    // A fringe edge picks both a vertex and its offset, so its limit is the smaller count: with 10
    // vertices and 8 offsets, index 8 is refused.
    return CheckIndices(r, g->fill_triangles, fill_vertices, "fill triangle") &&
           CheckIndices(r, g->line_triangles, line_vertices, "line triangle") &&
           CheckIndices(r, g->fill_fringe_edges, std::min(fill_vertices, fill_offsets), "fill fringe edge") &&
           CheckIndices(r, g->line_fringe_edges, std::min(line_vertices, line_offsets), "line fringe edge");
}

bool ReadShape(Reader& r, int32_t version, const uint8_t* tables, size_t tables_size,
               const std::vector<VectorShape>& earlier, VectorShape* s) {
    if (!r.I32(&s->kind, "shape kind") || !r.I32(&s->id, "shape id")) return false;
    if (s->kind == 1) {
        uint32_t subshapes = 0;
        if (!r.Skip(16, "shape words") || !r.Count(&subshapes, 12, "subshape count")) return false;
        s->subshapes.resize(subshapes);
        for (VectorSubshape& sub : s->subshapes) {
            uint32_t fills = 0, lines = 0, geometry = 0;
            // The smallest sizes possible: one type word for a fill, one word for a line colour,
            // eight header words for a geometry record. All three counts come before the lists
            // they describe.
            if (!r.Count(&fills, 4, "fill style count") || !r.Count(&lines, 4, "line colour count") ||
                !r.Count(&geometry, 32, "geometry count"))
                return false;
            sub.fills.resize(fills);
            for (VectorFillStyle& f : sub.fills)
                if (!ReadFillStyle(r, version, earlier, &f)) return false;
            sub.line_colours.resize(lines);
            for (uint32_t& colour : sub.line_colours)
                if (!r.U32(&colour, "line colour")) return false;
            sub.geometry.resize(geometry);
            for (VectorGeometry& g : sub.geometry)
                if (!ReadGeometry(r, version, sub, &g)) return false;
        }
        return true;
    }
    if (s->kind == 2) {
        if (!r.I32(&s->bitmap_type, "bitmap type") || !r.I32(&s->bitmap_width, "bitmap width") ||
            !r.I32(&s->bitmap_height, "bitmap height"))
            return false;
        // From version 8 a bitmap names a page entry and carries no pixel data, so nothing is
        // decoded and no texture is made.
        if (version >= 8) return r.I32(&s->page_index, "bitmap page entry");
        uint32_t a = 0, b = 0, c = 0;
        // The three sizes are added in 64 bits so that the sum cannot wrap. As this check covers
        // all three blocks, the Skip calls below cannot fail and their results are ignored.
        if (!r.U32(&a, "bitmap data size") || !r.U32(&b, "bitmap data size") ||
            !r.U32(&c, "bitmap data size") || !r.Need(uint64_t(a) + b + c, "bitmap data"))
            return false;
        const uint8_t* one = r.Here();
        r.Skip(a, "bitmap data");
        const uint8_t* two = r.Here();
        r.Skip(b, "bitmap data");
        const uint8_t* three = r.Here();
        r.Skip(c, "bitmap data");
        if (!r.Align("bitmap data padding")) return false;
        DecodeBitmap(s, one, a, two, b, three, c, tables, tables_size);
    }
    return true;
}

// In each run byte the top bit is the pixel value and the low seven bits are the length minus one:
// 0x83 writes four ones, 0x05 six zeros. Runs may cross rows. The last is cut at the end of the
// mask, and pixels that no run reaches keep their earlier value.
void DecodeMask(const uint8_t* runs, size_t size, std::vector<uint8_t>* mask) {
    size_t at = 0;
    for (size_t i = 0; i < size && at < mask->size(); ++i) {
        const size_t n = std::min(size_t(runs[i] & 127) + 1, mask->size() - at);
        std::fill_n(mask->begin() + std::ptrdiff_t(at), n, uint8_t((runs[i] & 128) != 0 ? 1 : 0));
        at += n;
    }
}

// Bitmap fills refer to their shape by index and hold no handle of their own, so each texture is
// freed once. The handles are not reset, so this must not run twice on one sprite.
void FreeTextures(VectorSprite* v) {
    for (VectorShape& s : v->shapes) {
        if (s.texture >= 0) GR_Texture_Free(s.texture);
        for (VectorSubshape& sub : s.subshapes)
            for (VectorFillStyle& f : sub.fills)
                if (f.texture >= 0) GR_Texture_Free(f.texture);
    }
}

} // namespace

// The result applies this matrix first and n second, and the order matters. Scaling by 2 and then
// moving by 5 gives a = 2, tx = 5 and takes x = 3 to 11; moving first gives tx = 10 and takes it
// to 16.
VectorMatrix VectorMatrix::Then(const VectorMatrix& n) const {
    VectorMatrix m;
    m.a = n.a * a + n.c * b;
    m.c = n.a * c + n.c * d;
    m.tx = n.a * tx + n.c * ty + n.tx;
    m.b = n.b * a + n.d * b;
    m.d = n.b * c + n.d * d;
    m.ty = n.b * tx + n.d * ty + n.ty;
    return m;
}

// The sprite owns its textures. This also cleans up after a failed parse, where the half-built
// sprite is destroyed on return.
VectorSprite::~VectorSprite() {
    FreeTextures(this);
}

// The first shape with the id wins. The pointer leads into the sprite's own vector, so it is good
// only while the sprite lives; VectorSprite_DrawShape copies the shape for that reason.
const VectorShape* VectorSprite::FindShape(int32_t id) const {
    for (const VectorShape& s : shapes)
        if (s.id == id) return &s;
    return nullptr;
}

// Blends the two stops around position t, clamped to 0..255; outside the stops the nearest end
// colour is used. With black at 0 and white at 255, t = 128 gives f = 32768 / 255 = 128, and each
// channel becomes (255 * 128) >> 8 = 127. ratios must be as long as colours.
uint32_t VectorSprite_GradientColour(const VectorFillStyle& g, int32_t t) {
    const size_t n = g.colours.size();
    if (n == 0) return 0;
    t = std::clamp(t, 0, 255);
    if (uint32_t(t) < g.ratios[0]) return g.colours[0];
    // Stops at the first ratio not below t, so r0 <= t <= r1 holds afterwards and the unsigned
    // subtractions cannot wrap.
    size_t i = 1;
    while (i < n && g.ratios[i] < uint32_t(t))
        ++i;
    if (i >= n) return g.colours[n - 1];
    const uint32_t r0 = g.ratios[i - 1], r1 = g.ratios[i];
    // Two stops at the same position would otherwise divide by zero.
    if (r0 == r1) return g.colours[i - 1];
    const uint32_t f = ((uint32_t(t) - r0) << 8) / (r1 - r0);
    uint32_t out = 0;
    for (int k = 0; k < 4; ++k) {
        const uint32_t hi = (g.colours[i] >> (8 * k)) & 0xFF, lo = (g.colours[i - 1] >> (8 * k)) & 0xFF;
        // The weights f and 256 - f add up to 256, so a channel never exceeds 255 and cannot carry
        // into the next one.
        out |= (((hi * f) >> 8) + ((lo * (256 - f)) >> 8)) << (8 * k);
    }
    return out;
}

// Returns the finished sprite, owned by the caller, or null with the reason in *problem when that
// is given. Sections are read strictly in file order, since the position of each depends on the
// lengths before it.
std::unique_ptr<VectorSprite> VectorSprite_Parse(const uint8_t* data, size_t size, std::string* problem) {
    if (data == nullptr) {
        if (problem != nullptr) *problem = "no vector data";
        return nullptr;
    }
    Reader r(data, size, problem);
    auto v = std::make_unique<VectorSprite>();
    uint32_t head = 0, tables_length = 0;
    if (!r.U32(&head, "vector head")) return nullptr;
    tables_length = head;
    // 0x80000010 means 16 bytes of tables after a version word; plain 0x00000010 means the same 16
    // bytes with no version word, and the version keeps its default.
    if ((head & kVersionFlag) != 0) {
        tables_length = head & ~kVersionFlag;
        if (!r.I32(&v->version, "vector version")) return nullptr;
    }
    const uint8_t* tables = r.Here();
    if (!r.Skip(tables_length, "JPEG tables") || !r.Align("JPEG tables padding")) return nullptr;
    uint32_t shapes = 0;
    if (!r.Count(&shapes, 8, "shape count")) return nullptr;
    v->shapes.reserve(shapes);
    for (uint32_t i = 0; i < shapes; ++i) {
        VectorShape shape;
        if (!ReadShape(r, v->version, tables, tables_length, v->shapes, &shape)) {
            v->shapes.push_back(std::move(shape)); // its textures are freed with the rest
            return nullptr;
        }
        v->shapes.push_back(std::move(shape));
    }
    uint32_t frames = 0, masks = 0;
    // A frame takes at least 20 bytes: its object count and its bounds.
    if (!r.U32(&v->header_word, "header word") || !r.Count(&frames, 20, "frame count")) return nullptr;
    for (float& b : v->bounds) {
        if (!r.F32(&b, "sprite bounds")) return nullptr;
        // Bounds are scaled once here, while shape vertices stay in stored units and are scaled by
        // the drawing matrix.
        b *= kVectorScale;
    }
    // The mask count and size come before the frames, but the mask data comes after them.
    if (!r.Count(&masks, 4, "mask count") || !r.I32(&v->mask_width, "mask width") ||
        !r.I32(&v->mask_height, "mask height"))
        return nullptr;
    v->frames.resize(frames);
    for (VectorFrame& f : v->frames) {
        uint32_t objects = 0;
        if (!r.U32(&objects, "object count")) return nullptr;
        for (float& b : f.bounds) {
            if (!r.F32(&b, "frame bounds")) return nullptr;
            b *= kVectorScale;
        }
        // Checks all the objects at once before the vector is sized, which is why the colour reads
        // below need no test of their own.
        if (!r.Need(uint64_t(objects) * kObjectSize, "frame objects")) return nullptr;
        f.objects.resize(objects);
        for (VectorObject& o : f.objects) {
            int32_t visible = 0;
            if (!r.I32(&visible, "object visible") || !r.I32(&o.shape, "object shape") ||
                !r.I32(&o.depth, "object depth") || !r.I32(&o.clip_depth, "object clip depth"))
                return nullptr;
            o.visible = visible != 0;
            // Keeping the low 16 bits also makes the index non-negative, so the upper limit is the
            // only test needed. Drawing indexes the shapes with it unchecked.
            o.shape &= 0xFFFF;
            if (o.shape >= int32_t(v->shapes.size()))
                return r.Fail("object shape %d names no shape", o.shape), nullptr;
            for (int32_t& m : o.multiply)
                r.I32(&m, "colour multiply");
            for (int32_t& a : o.add)
                r.I32(&a, "colour add");
            for (float& b : o.bounds) {
                if (!r.F32(&b, "object bounds")) return nullptr;
                b *= kVectorScale;
            }
            if (!r.Matrix(&o.transform, "object transform")) return nullptr;
        }
    }
    if (masks > 0) {
        if (v->mask_width <= 0 || v->mask_height <= 0 || v->mask_width > 16384 || v->mask_height > 16384)
            return r.Fail("masks of a %d x %d sprite", v->mask_width, v->mask_height), nullptr;
        // A run byte covers at most 128 pixels: masks larger than the data
        // can describe are damaged.
        if (uint64_t(masks) * uint64_t(v->mask_width) * uint64_t(v->mask_height) >
            128 * uint64_t(size - r.At()))
            return r.Fail("%u masks of %d x %d do not fit the data", masks, v->mask_width, v->mask_height),
                   nullptr;
        // The check above bounds this allocation: one 256 x 256 mask has 65536 pixels and needs at
        // least 512 bytes of data left.
        v->masks.resize(masks);
        for (std::vector<uint8_t>& mask : v->masks) {
            uint32_t bytes = 0;
            if (!r.U32(&bytes, "mask size") || !r.Need(bytes, "mask data")) return nullptr;
            // Cleared first because the runs may end before the mask is full.
            mask.assign(size_t(v->mask_width) * size_t(v->mask_height), 0);
            DecodeMask(r.Here(), bytes, &mask);
            if (!r.Skip(bytes, "mask data") || !r.Align("mask padding")) return nullptr;
        }
    }
    return v;
}
