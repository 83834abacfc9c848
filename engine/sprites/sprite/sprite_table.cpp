/*
 * Builds the sprite table from the SPRT chunk and keeps it consistent as slots are added, replaced
 * and deleted. Sprite_Load walks the chunk's offset list and hands each non-zero offset to an
 * EntryReader, which fills in the header fields and then branches on the sprite kind to read
 * frames, vector data or a skeleton. Finished sprites go into one process-wide table that the
 * lookups and the slot functions share. Slots keep their position for as long as the table lives,
 * so an index stays a valid handle even when its neighbours are deleted.
 */
#include "engine/sprites/sprite/sprite_table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/runner/data/data_format.h"
#include "engine/runner/resources/resource_libraries.h"
#include "engine/sprites/skeleton/skeleton_sprite.h"
#include "engine/sprites/sprite/sprite.h"
#include "engine/sprites/sprite/sprite_format.h"
#include "engine/sprites/sprite/vector_sprite.h"

namespace {

constexpr const char* kUndefined = "<undefined>";

// sprites and names have the same length at every step, because they are resized, grown and
// cleared together. Names are held by pointer because CSprite::name points at their characters:
// growing a vector of plain strings could move short ones and leave that pointer dangling.
struct SpriteTable {
    std::vector<std::unique_ptr<CSprite>> sprites;
    std::vector<std::unique_ptr<std::string>> names; // null for an absent sprite
    std::unordered_map<std::string, int32_t> by_name;
};

SpriteTable& Table() {
    static SpriteTable* table = new SpriteTable; // outlives static destruction
    return *table;
}

// Checks the range only; the slot may still hold no sprite. The sign test comes first because a
// negative index cast to size_t would be huge.
bool Valid(int32_t index) {
    return index >= 0 && size_t(index) < Table().sprites.size();
}

// Both vectors must already reach the index. When two slots get the same name, the map gives the
// one named later. The sprite borrows the characters from the table's string, so it must not
// outlive the name.
void Name(int32_t index, std::string name) {
    SpriteTable& t = Table();
    t.names[size_t(index)] = std::make_unique<std::string>(std::move(name));
    t.by_name[*t.names[size_t(index)]] = index;
    if (CSprite* s = t.sprites[size_t(index)].get()) {
        s->index = index;
        s->name = t.names[size_t(index)]->c_str();
    }
}

// Reads one SPRT entry at a file offset into the sprite; false with the
// problem when any part of it lies outside the chunk.
class EntryReader {
  public:
    EntryReader(const DataImage& image, const Chunk& chunk, std::string* problem)
        : m_image(image), m_reader(image, chunk, problem), m_chunk(chunk) {}

    bool Read(uint32_t at, CSprite* s);

  private:
    // The word at a file offset inside the chunk.
    bool Word(size_t at, uint32_t* out, const char* what) {
        // The offsets are unsigned, so without this test the subtraction below would wrap to a
        // huge value.
        if (at < m_chunk.offset) return m_reader.Fail("%s lies before the chunk", what);
        return m_reader.Word(at - m_chunk.offset, out, what);
    }
    bool Int(size_t at, int32_t* out, const char* what) {
        uint32_t word = 0;
        if (!Word(at, &word, what)) return false;
        *out = int32_t(word);
        return true;
    }
    // The length is 64-bit so that a count times 4 cannot wrap: 0x40000000 entries need 4294967296
    // bytes, which would be 0 in 32 bits. The clamp to SIZE_MAX keeps the same length too large,
    // instead of zero, where size_t is 32 bits wide.
    bool Bytes(size_t at, uint64_t n, const char* what) {
        if (at < m_chunk.offset ||
            !m_reader.HasBody(at - m_chunk.offset, size_t(std::min<uint64_t>(n, SIZE_MAX))))
            return m_reader.Fail("%s (%llu bytes) does not lie in the chunk", what, (unsigned long long)n);
        return true;
    }
    bool BitmapData(size_t at, CSprite* s, int32_t frame_word);
    bool VectorData(size_t at, CSprite* s);
    bool SkeletonData(size_t at, CSprite* s, const char* name);

    const DataImage& m_image;
    ChunkReader m_reader;
    Chunk m_chunk;
};

// The whole header is checked first because the U32 reads after it are not checked one by one. A
// false return can leave the sprite half filled, so the caller must drop it.
bool EntryReader::Read(uint32_t at, CSprite* s) {
    if (!Bytes(at, sprt::kHeaderSize, "sprite header")) return false;
    const char* name = nullptr;
    if (!m_reader.RequiredText(m_image.U32(at + sprt::kName), &name, "sprite name")) return false;
    s->width = int32_t(m_image.U32(at + sprt::kWidth));
    s->height = int32_t(m_image.U32(at + sprt::kHeight));
    s->bbox.left = int32_t(m_image.U32(at + sprt::kBboxLeft));
    s->bbox.right = int32_t(m_image.U32(at + sprt::kBboxRight));
    s->bbox.bottom = int32_t(m_image.U32(at + sprt::kBboxBottom));
    s->bbox.top = int32_t(m_image.U32(at + sprt::kBboxTop));
    s->transparent = m_image.U32(at + sprt::kTransparent) != 0;
    s->smooth = m_image.U32(at + sprt::kSmooth) != 0;
    s->preload = m_image.U32(at + sprt::kPreload) != 0;
    s->bbox_mode = int32_t(m_image.U32(at + sprt::kBboxMode));
    // One word sets two flags: any value other than these two leaves both false.
    const int32_t collision = int32_t(m_image.U32(at + sprt::kCollisionKind));
    s->precise = collision == kSpriteCollisionPrecise;
    s->collision_kind2 = collision == kSpriteCollisionRotatedRectangle;
    s->origin_x = int32_t(m_image.U32(at + sprt::kOriginX));
    s->origin_y = int32_t(m_image.U32(at + sprt::kOriginY));
    int32_t frame_word = int32_t(m_image.U32(at + sprt::kFrameCount));
    size_t data = at + sprt::kHeaderSize;
    s->kind = kSpriteKindBitmap;
    // The frame-count word doubles as a marker. In an extended entry the kind follows, then, in
    // version 2 mode, the speed fields, and the data starts further on.
    if (frame_word == sprt::kExtendedMarker) {
        if (!Int(at + sprt::kExtendedKind, &s->kind, "sprite kind")) return false;
        data = at + sprt::kExtendedData;
        if (g_Version2Mode) {
            uint32_t speed_bits = 0;
            if (!Word(at + sprt::kExtendedSpeed, &speed_bits, "sprite speed") ||
                !Int(at + sprt::kExtendedSpeedType, &s->speed_type, "sprite speed type"))
                return false;
            // The word holds the bit pattern of the speed, so it is copied and not converted as an
            // integer.
            std::memcpy(&s->speed, &speed_bits, sizeof s->speed);
            data = at + sprt::kExtendedDataVersion2;
        }
        // The marker is not a count. Zero makes BitmapData read the real count from the data in
        // version 2 mode, and means no frames otherwise.
        frame_word = 0;
    }
    if (s->kind == kSpriteKindBitmap) return BitmapData(data, s, frame_word);
    if (s->kind == kSpriteKindVector) return VectorData(data, s);
    if (s->kind == kSpriteKindSkeleton) return SkeletonData(data, s, name);
    // An unknown kind is not an error: the sprite keeps its header fields and gets no frames.
    return true;
}

// The format word, from format 8 a counted list of page-entry offsets (the
// bitmaps and gradients drawn from the texture pages), then the vector data
// up to the end of the chunk at most.
bool EntryReader::VectorData(size_t at, CSprite* s) {
    int32_t format = 0;
    if (!Int(at, &format, "vector format")) return false;
    at += 4;
    s->pages.clear();
    if (format >= 8) {
        int32_t count = 0;
        if (!Int(at, &count, "vector page-entry count")) return false;
        at += 4;
        // The sign is tested before the cast, which would turn a negative count into an enormous
        // one.
        if (count < 0 || !Bytes(at, uint64_t(count) * 4, "vector page entries")) return false;
        for (int32_t i = 0; i < count; ++i, at += 4) {
            const uint32_t entry = m_image.U32(at);
            if (entry != 0 && !m_reader.PageEntry(entry, "texture-page entry")) return false;
            // A zero offset still takes a place in the list, so later entries keep their
            // positions.
            s->pages.push_back(entry != 0 ? reinterpret_cast<TPageEntry*>(m_image.data + entry) : nullptr);
        }
    }
    const size_t end = size_t(m_chunk.offset) + m_chunk.length;
    if (at > end) return m_reader.Fail("vector data lies outside the chunk");
    // Must be set before the call: LoadVectorData reads it to decide whether the header's precise
    // flag, box mode, box and preload stay. The pages have to be filled by now too, since the call
    // moves them into the vector sprite.
    s->vector_data = true;
    std::string problem;
    if (!s->LoadVectorData(m_image.data + at, end - at, s->origin_x, s->origin_y, &problem))
        return m_reader.Fail("vector data: %s", problem.c_str());
    return true;
}

// The block runs to the end of the chunk at most; the skeleton reader checks
// every length inside it. A skeleton that does not load is reported and the
// sprite stays a skeleton sprite without skeleton.
bool EntryReader::SkeletonData(size_t at, CSprite* s, const char* name) {
    s->pages.clear();
    s->frame_count = kSkeletonFrameCount;
    const size_t end = m_chunk.offset + m_chunk.length;
    std::string problem;
    // A block that starts past the chunk gives no skeleton and an empty problem, which selects the
    // fallback text in the message below.
    auto skeleton =
        at <= end ? std::make_unique<CSkeletonSprite>(m_image.data + at, end - at, &problem) : nullptr;
    if (skeleton != nullptr && skeleton->IsValid()) {
        s->skeleton = std::move(skeleton);
        return true;
    }
    char message[1024];
    std::snprintf(message, sizeof message, "Spine Error Detected: %s - %s\n", name,
                  problem.empty() ? "the skeleton block does not lie in the chunk" : problem.c_str());
    // Keeps one byte free for the terminator, so a message longer than the shared buffer is cut.
    const size_t kept = std::min(std::strlen(message), sizeof SkeletonErrorText - 1);
    std::memcpy(SkeletonErrorText, message, kept);
    SkeletonErrorText[kept] = '\0';
    const std::string bar(77, '!');
    g_OutputConsole->Output("%s\n", bar.c_str());
    g_OutputConsole->Output("%s\n", bar.c_str());
    g_OutputConsole->Output("%s", message);
    g_OutputConsole->Output("%s\n", bar.c_str());
    g_OutputConsole->Output("%s\n", bar.c_str());
    return true;
}

// The layout is an optional count, the page-entry offsets, a mask count and then the masks. In
// version 2 mode with 3 frames, the offsets start at byte 4, the mask count is at byte 16 and the
// masks begin at byte 20.
bool EntryReader::BitmapData(size_t at, CSprite* s, int32_t frames) {
    if (g_Version2Mode && frames == 0) {
        if (!Int(at, &frames, "frame count")) return false;
        at += 4;
    }
    if (frames < 0) return m_reader.Fail("frame count %d is negative", frames);
    if (!Bytes(at, uint64_t(frames) * 4, "frame list")) return false;
    // Starts with null pages so that a zero offset leaves a gap and the later frames keep their
    // numbers.
    s->pages.assign(size_t(frames), nullptr);
    for (int32_t i = 0; i < frames; ++i, at += 4) {
        const uint32_t entry = m_image.U32(at);
        if (entry == 0) continue;
        if (!m_reader.PageEntry(entry, "texture-page entry")) return false;
        s->pages[size_t(i)] = reinterpret_cast<TPageEntry*>(m_image.data + entry);
    }
    s->frame_count = frames;
    int32_t masks = 0;
    if (!Int(at, &masks, "mask count")) return false;
    at += 4;
    if (masks >= 1) {
        // The mask size is derived from width and height, so it has no meaning unless both are
        // positive.
        if (s->width < 1 || s->height < 1)
            return m_reader.Fail("masks of a %d x %d sprite", s->width, s->height);
        const uint64_t size = uint64_t(masks) * sprt::PackedMaskSize(s->width, s->height);
        if (!Bytes(at, size, "masks")) return false;
        s->packed_mask_count = masks;
        // Points into the image and copies nothing.
        s->packed_masks = m_image.data + at;
        // True when there is one mask per frame: 4 masks for 4 frames, but not 1 mask shared by 4.
        s->separate_masks = masks == frames;
    }
    s->ComputeCullRadius();
    return true;
}

} // namespace

bool Sprite_Load(const DataImage& image, const Chunk& chunk, std::string* error) {
    // Clearing first means that a load which fails on the table leaves no slots behind.
    Sprite_Reset();
    ChunkReader reader(image, chunk, error);
    uint32_t count = 0;
    if (!reader.Word(0, &count, "sprite count") || !reader.Table(4, count, 4, "sprite table")) return false;
    SpriteTable& t = Table();
    // Every slot exists, empty, before an entry is read, so a skipped entry does not shift the
    // indices after it.
    t.sprites.resize(count);
    t.names.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = image.U32(chunk.offset + 4 + 4 * size_t(i));
        if (at == 0) continue;
        auto sprite = std::make_unique<CSprite>();
        // Each entry reports into its own string, so a bad sprite costs one slot while error stays
        // reserved for failures that end the load.
        std::string problem;
        EntryReader entry(image, chunk, &problem);
        if (!entry.Read(at, sprite.get())) {
            g_DebugConsole->Output("SPRT: sprite %u left empty: %s\n", i, problem.c_str());
            continue;
        }
        const std::string name = DataImage_TextAt(image, image.U32(at + sprt::kName));
        t.sprites[i] = std::move(sprite);
        // Name writes the index and name into the sprite it finds in the slot, so the sprite has
        // to be stored first.
        Name(int32_t(i), name);
    }
    return true;
}

void Sprite_Reset() {
    SpriteTable& t = Table();
    t.sprites.clear();
    t.names.clear();
    t.by_name.clear();
}

void Sprite_Free() {
    VectorSprite_ForgetClipStack();
    // Textures go while the sprites still hold their ids; Sprite_Reset then deletes the sprites.
    for (auto& s : Table().sprites)
        if (s) s->FreeTextures();
    Sprite_Reset();
}

void Sprite_InitTextures() {
    for (auto& s : Table().sprites) {
        if (!s) continue;
        // Textures come before page entries because each entry copies its texture's id.
        s->CreateTextures();
        s->CreatePageEntries();
    }
}

// The table keeps ownership; the pointer goes stale when the slot is deleted or replaced.
CSprite* Sprite_Data(int32_t index) {
    return Valid(index) ? Table().sprites[size_t(index)].get() : nullptr;
}

bool Sprite_Exists(int32_t index) {
    return Sprite_Data(index) != nullptr;
}

int32_t Sprite_Find(const std::string& name) {
    const auto found = Table().by_name.find(name);
    return found != Table().by_name.end() ? found->second : -1;
}

std::string Sprite_Name(int32_t index) {
    if (!Sprite_Exists(index) || !Table().names[size_t(index)]) return kUndefined;
    return *Table().names[size_t(index)];
}

int32_t Sprite_Number() {
    return int32_t(Table().sprites.size());
}

int32_t Sprite_CountUsed() {
    int32_t used = 0;
    for (const auto& s : Table().sprites)
        used += s != nullptr;
    return used;
}

// Both vectors grow before Name is called, since it indexes into both. With 5 slots present the
// new one gets index 5 and the name "__newsprite5".
int32_t Sprite_AddEmpty() {
    SpriteTable& t = Table();
    const int32_t index = int32_t(t.sprites.size());
    t.sprites.push_back(std::make_unique<CSprite>());
    t.names.emplace_back();
    char name[256];
    std::snprintf(name, sizeof name, "__newsprite%d", index);
    Name(index, name);
    return index;
}

void Sprite_RemoveLast() {
    SpriteTable& t = Table();
    if (t.sprites.empty()) return;
    if (t.names.back()) {
        const auto found = t.by_name.find(*t.names.back());
        // The map entry goes only if it still leads to this slot; one that leads to another slot
        // stays.
        if (found != t.by_name.end() && found->second == int32_t(t.sprites.size()) - 1)
            t.by_name.erase(found);
    }
    t.sprites.pop_back();
    t.names.pop_back();
}

bool Sprite_Delete(int32_t index) {
    CSprite* sprite = Sprite_Data(index);
    if (sprite == nullptr) return false;
    SpriteTable& t = Table();
    // The sprite goes before its name because it points at the name's characters, and the map
    // entry goes before the string that serves as its key. The slot itself stays, so later indices
    // do not move.
    t.sprites[size_t(index)].reset();
    if (t.names[size_t(index)]) t.by_name.erase(*t.names[size_t(index)]);
    t.names[size_t(index)].reset();
    return true;
}

void Sprite_Relink(int32_t index) {
    CSprite* s = Sprite_Data(index);
    if (s == nullptr) return;
    s->index = index;
    s->name = Table().names[size_t(index)] ? Table().names[size_t(index)]->c_str() : nullptr;
}

// Takes ownership even when it fails: with an index out of range or a null sprite it returns null
// and the sprite passed in is destroyed. Pointers to the sprite previously in the slot become
// stale. In a slot whose name was deleted, the new sprite's name is null.
CSprite* Sprite_SetSlot(int32_t index, std::unique_ptr<CSprite> sprite) {
    if (!Valid(index) || !sprite) return nullptr;
    Table().sprites[size_t(index)] = std::move(sprite);
    Sprite_Relink(index);
    return Sprite_Data(index);
}
