// The resource lists that live in subsystems above the Runner (sprites,
// sounds, textures and their groups, the drawing device), as the resource
// builtins and the asset lookup see them. Each is an interface with a global
// instance that is never null: until its owner installs its own, the default
// answers that no such resource exists and changes nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CBitmap32; // pixels grabbed from the screen or a surface; a type of the sprite subsystem

// ---- Sprites ------------------------------------------------------------------------

constexpr int32_t kSpriteKindBitmap = 0;
constexpr int32_t kSpriteKindVector = 1;
constexpr int32_t kSpriteKindSkeleton = 2;

struct SpriteInfo {
    int32_t kind = kSpriteKindBitmap;
    int32_t frames = 0;
    int32_t width = 0, height = 0;
    int32_t xorigin = 0, yorigin = 0;
    int32_t bbox_mode = 0;
    int32_t bbox_left = 0, bbox_right = 0, bbox_top = 0, bbox_bottom = 0;
    bool transparent = false, smooth = false, preload = false, precise = false;
    float speed = 0;
    int32_t speed_type = 0;
    bool has_collision_masks = false; // vector sprites: masks were generated
    bool has_skeleton = false;        // skeleton sprites: skeleton data is loaded
    bool has_own_frames = false;      // frames of its own, not the game data's texture pages
};

// How a sprite file or bitmap becomes frames.
struct SpriteLoadOptions {
    bool precise = false;
    bool remove_background = false;
    bool smooth = false;
    bool preload = false;
    int32_t xorigin = 0, yorigin = 0;
};

class SpriteLibrary {
  public:
    virtual ~SpriteLibrary();
    virtual bool Exists(int32_t sprite) const;
    virtual std::string Name(int32_t sprite) const; // "<undefined>" when it does not exist
    virtual int32_t Count() const;                  // slots, empty ones included
    virtual int32_t Find(const std::string& name) const;
    virtual bool Describe(int32_t sprite, SpriteInfo* info) const;

    virtual void SetSpeed(int32_t sprite, float speed, int32_t type);
    virtual void SetOffset(int32_t sprite, int32_t x, int32_t y);
    virtual void SetBboxMode(int32_t sprite, int32_t mode);
    virtual void SetBbox(int32_t sprite, int32_t left, int32_t top, int32_t right, int32_t bottom);
    virtual void SetPrecise(int32_t sprite, bool precise);
    // Marks the sprite precise and rebuilds its collision masks; the
    // tolerance is already shifted into the top byte.
    virtual void RebuildMasks(int32_t sprite, bool separate, int32_t bbox_mode, int32_t left, int32_t top,
                              int32_t right, int32_t bottom, int32_t kind, uint32_t tolerance);

    // -1 / false when the file or address cannot be used.
    virtual int32_t Add(const std::string& file, int32_t frames, const SpriteLoadOptions& options);
    virtual bool Replace(int32_t sprite, const std::string& file, int32_t frames,
                         const SpriteLoadOptions& options);
    virtual int32_t AddEmpty();
    // `keep_colour` keeps the colour of removed background pixels.
    virtual void CreateFromBitmap(int32_t sprite, CBitmap32* bitmap, const SpriteLoadOptions& options,
                                  bool keep_colour);
    virtual void AddFrameFromBitmap(int32_t sprite, CBitmap32* bitmap, bool remove_background, bool smooth,
                                    bool keep_colour);
    virtual bool Assign(int32_t destination, int32_t source);
    virtual bool Merge(int32_t destination, int32_t source);
    virtual int32_t Duplicate(int32_t sprite);
    virtual bool Delete(int32_t sprite);
    virtual void SetAlphaFromSprite(int32_t sprite, int32_t source);
    // PNG files; false when a frame has no bitmap data.
    virtual bool SaveFrame(int32_t sprite, int32_t frame, const std::string& file);
    virtual bool SaveStrip(int32_t sprite, const std::string& file);

    // The engine texture of each frame (texture-page entries resolved).
    virtual std::vector<int32_t> FrameTextures(int32_t sprite) const;
    // The texture of each skeleton atlas page; -1 for a page whose texture is
    // not valid.
    virtual std::vector<int32_t> AtlasTextures(int32_t sprite) const;
};
extern SpriteLibrary* g_Sprites;

// ---- Sounds --------------------------------------------------------------------------

// The legacy sound list, and the audio assets of the newer sound system.
class SoundLibrary {
  public:
    virtual ~SoundLibrary();
    // The newer sound system is on: builtins that change sounds do nothing
    // and queries of existence and names go to the audio assets.
    virtual bool NewAudio() const;

    virtual bool Exists(int32_t sound) const;
    virtual std::string Name(int32_t sound) const;
    virtual int32_t Count() const; // slots, empty ones included
    virtual int32_t Find(const std::string& name) const;
    virtual int32_t Add(const std::string& file, int32_t kind, bool preload);
    virtual bool Replace(int32_t sound, const std::string& file, int32_t kind, bool preload);
    virtual bool Delete(int32_t sound);
    virtual void Discard(int32_t sound);
    virtual void Restore(int32_t sound);
    virtual int32_t Kind(int32_t sound) const; // -1 when it does not exist
    virtual bool Preload(int32_t sound) const; // false when it does not exist

    virtual bool AudioIsValidSound(int32_t sound) const;
    // The asset's name (a voice id gives its asset's); "<undefined>".
    virtual std::string AudioName(int32_t sound) const;
    virtual int32_t AudioFind(const std::string& name) const;
    virtual int32_t AudioCount() const;
};
extern SoundLibrary* g_Sounds;

// ---- Textures, texture groups, shaders and the drawing device ------------------------------

// A texture group: its name and what it holds, in the group's order.
struct TextureGroupInfo {
    std::string name;
    std::vector<int32_t> textures;
    std::vector<int32_t> sprites;
    std::vector<int32_t> fonts;
    std::vector<int32_t> tilesets;
};

class GraphicsLibrary {
  public:
    virtual ~GraphicsLibrary();
    // Back-buffer and surface rectangles; null when no pixels are left after
    // clipping. FreeBitmap releases them.
    virtual CBitmap32* GrabScreen(int32_t x, int32_t y, int32_t width, int32_t height);
    virtual CBitmap32* GrabSurface(int32_t surface, int32_t x, int32_t y, int32_t width, int32_t height);
    virtual void FreeBitmap(CBitmap32* bitmap);
    virtual void FlushBatch();

    virtual void Prefetch(int32_t texture);
    virtual void Flush(int32_t texture);
    virtual bool IsLoaded(int32_t texture) const;
    virtual const TextureGroupInfo* FindGroup(const std::string& name) const;
    // The group holding the texture, or null.
    virtual const TextureGroupInfo* GroupOfTexture(int32_t texture) const;

    virtual int32_t FindShader(const std::string& name) const;
    // The camera manager keeps this camera when it frees a room's cameras.
    virtual void KeepCamera(int32_t camera);
};
extern GraphicsLibrary* g_Graphics;

// Puts back the defaults; tests and shut-down.
void ResourceLibraries_Reset();

// ---- Resources known by name only ------------------------------------------------------------

// Until their owners install their own libraries and chunk loaders, the
// sprites (SPRT), legacy sounds (SOND) and rooms (ROOM) of the game data are
// known by name: ResourceLists_InstallLoaders installs readers that keep only
// each record's name, and the default libraries answer Exists, Name and Find
// from these lists. Nothing else about such a resource exists.
enum class NamedResource { Sprite, Sound };

bool ResourceNames_Exists(NamedResource kind, int32_t index);
std::string ResourceNames_Name(NamedResource kind, int32_t index); // "<undefined>"
int32_t ResourceNames_Find(NamedResource kind, const std::string& name);
int32_t ResourceNames_Count(NamedResource kind); // slots, empty ones included
void ResourceNames_Clear(NamedResource kind);
