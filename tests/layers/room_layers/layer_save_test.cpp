// The saved-game blocks of a room's layers and of the cameras: a round
// trip restores them, and damaged or cut-off data is refused with nothing
// changed.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/text/stream.h"
#include "engine/core/value/record_stream.h"
#include "engine/layers/cameras/camera_manager.h"
#include "engine/layers/room_layers/layer_save.h"
#include "tests/layers/support/layer_room.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes WriteLayers(CRoom* room) {
    CStream stream;
    CStreamRecordWriter out(&stream);
    LayerSave_Write(room, &out);
    return Bytes(stream.GetMemory(), stream.GetMemory() + stream.GetPosition());
}

// Reads from a block of exactly the bytes given, so an over-read is seen.
template <typename F> auto ReadFrom(const Bytes& bytes, F read) {
    auto block = std::make_unique<uint8_t[]>(bytes.empty() ? 1 : bytes.size());
    if (!bytes.empty()) std::memcpy(block.get(), bytes.data(), bytes.size());
    CStream stream;
    stream.SetExternal(true);
    stream.SetMemory(block.get(), bytes.size());
    CStreamRecordReader in(&stream);
    return read(&in);
}

class LayerSaveTest : public LayerRoomTest {
  protected:
    // Layers of every saved kind: a background, a tilemap with cells, a
    // sprite and a tile, and a managed layer with an instance.
    void Fill() {
        CLayer* back = CLayerManager::AddLayer(&room, 300, "Back");
        back->x_offset = 4;
        back->begin_script = 7;
        CLayerBackgroundElement* b = CLayerManager::NewBackground();
        b->data->sprite = 2;
        b->data->htiled = true;
        b->data->blend = 0x123456;
        CLayerManager::AddNewElement(&room, back, b, true);
        CLayer* things = CLayerManager::AddLayer(&room, 100, "Things");
        CLayerTilemapElement* t = CLayerManager::NewTilemap();
        t->tileset = 1;
        t->AllocateCells(3, 2);
        for (int32_t i = 0; i < 6; ++i)
            t->cells[i] = uint32_t(i) | (i == 4 ? kTileMirror : 0u);
        t->mask = 0xFFFF;
        CLayerManager::AddNewElement(&room, things, t, true);
        CLayerSpriteElement* s = CLayerManager::NewSprite();
        s->sprite = 3;
        s->x = 12.5f;
        s->angle = 45;
        CLayerManager::AddNewElement(&room, things, s, true);
        CLayerTileElement* tile = CLayerManager::NewTile();
        tile->visible = true;
        tile->sprite = 1;
        tile->left = 8;
        tile->width = 8;
        CLayerManager::AddNewElement(&room, things, tile, true);
        Place(100010, -20);
    }
};

TEST_F(LayerSaveTest, ARoomsLayersSurviveARoundTrip) {
    Fill();
    const Bytes saved = WriteLayers(&room);
    void* staged = ReadFrom(saved, [](RecordReader* in) { return LayerSave_Read(in); });
    ASSERT_NE(staged, nullptr);
    CRoom restored;
    LayerSave_Apply(&restored, staged);
    EXPECT_EQ(WriteLayers(&restored), saved);
    ASSERT_EQ(restored.layers.count, room.layers.count);
    const CLayer* things = CLayerManager::GetLayerFromName(&restored, "Things");
    ASSERT_NE(things, nullptr);
    EXPECT_EQ(things->id, CLayerManager::GetLayerFromName(&room, "Things")->id) << "layer ids are kept";
    CLayerManager::FreeAllLayers(&restored);
}

TEST_F(LayerSaveTest, DamagedOrCutOffBlocksAreRefused) {
    Fill();
    const Bytes saved = WriteLayers(&room);
    // Every shorter block is refused.
    for (size_t n = 0; n < saved.size(); ++n) {
        void* staged = ReadFrom(Bytes(saved.begin(), saved.begin() + long(n)),
                                [](RecordReader* in) { return LayerSave_Read(in); });
        EXPECT_EQ(staged, nullptr) << "cut at " << n;
        LayerSave_Discard(staged);
    }
    // A layer count far beyond the bytes present.
    Bytes huge = saved;
    const int32_t count = 0x7FFFFFFF;
    std::memcpy(huge.data(), &count, 4);
    EXPECT_EQ(ReadFrom(huge, [](RecordReader* in) { return LayerSave_Read(in); }), nullptr);
    // The room itself is untouched by a refused read.
    EXPECT_EQ(WriteLayers(&room), saved);
}

TEST_F(LayerSaveTest, CamerasComeBackUnderTheirIdsWithEmptySlotsAndLargeIdsAreRefused) {
    CCameraManager::Clear();
    CCamera* a = CCameraManager::CreateCamera();
    CCamera* b = CCameraManager::CreateCamera();
    CCamera* c = CCameraManager::CreateCamera();
    a->SetViewWidth(320);
    c->SetViewX(77);
    c->target = 100005;
    const int32_t ida = a->id, idb = b->id, idc = c->id;
    CCameraManager::DestroyCamera(idb);
    CStream stream;
    CStreamRecordWriter out(&stream);
    CCameraManager::Serialise(&out);
    const Bytes saved(stream.GetMemory(), stream.GetMemory() + stream.GetPosition());

    CCameraManager::Clear();
    CCameraManager::CreateCamera();
    void* staged = ReadFrom(saved, [](RecordReader* in) { return CCameraManager::Deserialise(in); });
    ASSERT_NE(staged, nullptr);
    CCameraManager::ApplyStaged(staged);
    ASSERT_NE(CCameraManager::GetCamera(ida), nullptr);
    EXPECT_EQ(CCameraManager::GetCamera(idb), nullptr);
    ASSERT_NE(CCameraManager::GetCamera(idc), nullptr);
    EXPECT_EQ(CCameraManager::GetCamera(ida)->GetViewWidth(), 320);
    EXPECT_EQ(CCameraManager::GetCamera(idc)->GetViewX(), 77);
    EXPECT_EQ(CCameraManager::GetCamera(idc)->target, 100005);

    // A camera id of 4096 or more, and a cut-off block, are refused.
    Bytes large = saved;
    // The first camera record's id follows the slot count and its marker.
    const int32_t big = kMaxSavedCameraId;
    std::memcpy(large.data() + 8, &big, 4);
    EXPECT_EQ(ReadFrom(large, [](RecordReader* in) { return CCameraManager::Deserialise(in); }), nullptr);
    EXPECT_EQ(ReadFrom(Bytes(saved.begin(), saved.end() - 4),
                       [](RecordReader* in) { return CCameraManager::Deserialise(in); }),
              nullptr);
    EXPECT_NE(CCameraManager::GetCamera(idc), nullptr) << "a refused block changes nothing";
    CCameraManager::Clear();
}

} // namespace
