// The default resource libraries: until their owning subsystems install
// their own, sprites and legacy sounds exist by the names the game data
// gives them, and nothing else of these kinds exists.
#include "engine/runner/resources/resource_libraries.h"

namespace {

const char* const kUndefinedName = "<undefined>";

// The base classes have no pure virtual methods, so they can serve as the defaults themselves, and
// an owner's subclass need override only what it provides. These objects last as long as the
// program, so the pointers can return to them at any time before exit.
SpriteLibrary g_NoSprites;
SoundLibrary g_NoSounds;
GraphicsLibrary g_NoGraphics;

} // namespace

SpriteLibrary* g_Sprites = &g_NoSprites;
SoundLibrary* g_Sounds = &g_NoSounds;
GraphicsLibrary* g_Graphics = &g_NoGraphics;

// Only the pointers change. An installed library is not deleted here, so it remains the business
// of whoever installed it.
void ResourceLibraries_Reset() {
    g_Sprites = &g_NoSprites;
    g_Sounds = &g_NoSounds;
    g_Graphics = &g_NoGraphics;
}

// ---- Sprites -------------------------------------------------------------------------

SpriteLibrary::~SpriteLibrary() = default;
// A name in the game data is enough for true, so a sprite can exist here while Describe fails and
// its texture lists are empty.
bool SpriteLibrary::Exists(int32_t i) const {
    return ResourceNames_Exists(NamedResource::Sprite, i);
}
std::string SpriteLibrary::Name(int32_t i) const {
    return ResourceNames_Name(NamedResource::Sprite, i);
}
int32_t SpriteLibrary::Find(const std::string& n) const {
    return ResourceNames_Find(NamedResource::Sprite, n);
}
// Empty slots count too, so a walk from 0 to Count must ask Exists for each index.
int32_t SpriteLibrary::Count() const {
    return ResourceNames_Count(NamedResource::Sprite);
}
// The info is left untouched, so a caller may use its fields only after a true result.
bool SpriteLibrary::Describe(int32_t, SpriteInfo*) const {
    return false;
}
void SpriteLibrary::SetSpeed(int32_t, float, int32_t) {}
void SpriteLibrary::SetOffset(int32_t, int32_t, int32_t) {}
void SpriteLibrary::SetBboxMode(int32_t, int32_t) {}
void SpriteLibrary::SetBbox(int32_t, int32_t, int32_t, int32_t, int32_t) {}
void SpriteLibrary::SetPrecise(int32_t, bool) {}
void SpriteLibrary::RebuildMasks(int32_t, bool, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                 uint32_t) {}
// No slot is made, and -1 must not be used as an index afterwards.
int32_t SpriteLibrary::Add(const std::string&, int32_t, const SpriteLoadOptions&) {
    return -1;
}
bool SpriteLibrary::Replace(int32_t, const std::string&, int32_t, const SpriteLoadOptions&) {
    return false;
}
int32_t SpriteLibrary::AddEmpty() {
    return -1;
}
// The bitmap is neither read nor released, so it stays with the caller, here and in
// AddFrameFromBitmap.
void SpriteLibrary::CreateFromBitmap(int32_t, CBitmap32*, const SpriteLoadOptions&, bool) {}
void SpriteLibrary::AddFrameFromBitmap(int32_t, CBitmap32*, bool, bool, bool) {}
bool SpriteLibrary::Assign(int32_t, int32_t) {
    return false;
}
bool SpriteLibrary::Merge(int32_t, int32_t) {
    return false;
}
int32_t SpriteLibrary::Duplicate(int32_t) {
    return -1;
}
// False even for a sprite that Exists reports: the name lists are not changed from here.
bool SpriteLibrary::Delete(int32_t) {
    return false;
}
void SpriteLibrary::SetAlphaFromSprite(int32_t, int32_t) {}
bool SpriteLibrary::SaveFrame(int32_t, int32_t, const std::string&) {
    return false;
}
bool SpriteLibrary::SaveStrip(int32_t, const std::string&) {
    return false;
}
// An empty list lets callers loop over the textures without a special case.
std::vector<int32_t> SpriteLibrary::FrameTextures(int32_t) const {
    return {};
}
std::vector<int32_t> SpriteLibrary::AtlasTextures(int32_t) const {
    return {};
}

// ---- Sounds --------------------------------------------------------------------------

SoundLibrary::~SoundLibrary() = default;
// False keeps existence and name queries on the legacy list, which is the one with names behind
// it; the Audio methods below know no assets.
bool SoundLibrary::NewAudio() const {
    return false;
}
bool SoundLibrary::Exists(int32_t i) const {
    return ResourceNames_Exists(NamedResource::Sound, i);
}
std::string SoundLibrary::Name(int32_t i) const {
    return ResourceNames_Name(NamedResource::Sound, i);
}
int32_t SoundLibrary::Find(const std::string& n) const {
    return ResourceNames_Find(NamedResource::Sound, n);
}
int32_t SoundLibrary::Count() const {
    return ResourceNames_Count(NamedResource::Sound);
}
int32_t SoundLibrary::Add(const std::string&, int32_t, bool) {
    return -1;
}
bool SoundLibrary::Replace(int32_t, const std::string&, int32_t, bool) {
    return false;
}
bool SoundLibrary::Delete(int32_t) {
    return false;
}
void SoundLibrary::Discard(int32_t) {}
void SoundLibrary::Restore(int32_t) {}
// This is also the answer for a sound whose name is listed, so -1 from the default does not prove
// that Exists is false.
int32_t SoundLibrary::Kind(int32_t) const {
    return -1;
}
bool SoundLibrary::Preload(int32_t) const {
    return false;
}
bool SoundLibrary::AudioIsValidSound(int32_t) const {
    return false;
}
std::string SoundLibrary::AudioName(int32_t) const {
    return kUndefinedName;
}
int32_t SoundLibrary::AudioFind(const std::string&) const {
    return -1;
}
// Zero agrees with AudioFind and AudioIsValidSound: no index is worth asking about.
int32_t SoundLibrary::AudioCount() const {
    return 0;
}

// ---- Drawing device --------------------------------------------------------------------

GraphicsLibrary::~GraphicsLibrary() = default;
// Null is already a normal answer for a rectangle clipped to nothing, so callers need no extra
// case for a missing device.
CBitmap32* GraphicsLibrary::GrabScreen(int32_t, int32_t, int32_t, int32_t) {
    return nullptr;
}
CBitmap32* GraphicsLibrary::GrabSurface(int32_t, int32_t, int32_t, int32_t, int32_t) {
    return nullptr;
}
// Nothing to release, since neither grab method above hands out a bitmap.
void GraphicsLibrary::FreeBitmap(CBitmap32*) {}
void GraphicsLibrary::FlushBatch() {}
void GraphicsLibrary::Prefetch(int32_t) {}
void GraphicsLibrary::Flush(int32_t) {}
bool GraphicsLibrary::IsLoaded(int32_t) const {
    return false;
}
// Callers must test for null before reading the group's lists; GroupOfTexture answers the same
// way.
const TextureGroupInfo* GraphicsLibrary::FindGroup(const std::string&) const {
    return nullptr;
}
const TextureGroupInfo* GraphicsLibrary::GroupOfTexture(int32_t) const {
    return nullptr;
}
int32_t GraphicsLibrary::FindShader(const std::string&) const {
    return -1;
}
void GraphicsLibrary::KeepCamera(int32_t) {}
