// A real room for layer tests: a CRoom made the running room in version-2
// mode, with instances made on demand (registered by id, in no object list)
// and read-back helpers for the layer list and element order. Everything is
// freed and the globals restored when the fixture ends.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/object/instance.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/layers/room_layers/layer_manager.h"
#include "engine/runner/rooms/room.h"

class LayerRoomTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_savedVersion2 = g_Version2Mode;
        m_savedRoom = g_RunRoom;
        g_Version2Mode = true;
        g_RunRoom = &room;
        CLayerManager::Init();
        CLayerManager::ResetForLoad();
    }

    void TearDown() override {
        CLayerManager::FreeAllLayers(&room);
        for (auto& i : m_instances)
            g_InstanceIdHash.Delete(uint32_t(i->id));
        m_instances.clear();
        CLayerManager::DeleteLayerScriptInstance();
        g_RunRoom = m_savedRoom;
        g_Version2Mode = m_savedVersion2;
    }

    // An instance with that id and depth, not on any layer yet.
    CInstance* Make(int32_t id, float depth = 0) {
        auto instance = std::make_unique<CInstance>(0.0f, 0.0f, id, -1, false);
        instance->depth = depth;
        g_InstanceIdHash.Insert(uint32_t(id), instance.get());
        m_instances.push_back(std::move(instance));
        return m_instances.back().get();
    }
    CInstance* Place(int32_t id, float depth = 0) {
        CInstance* i = Make(id, depth);
        CLayerManager::AddInstance(&room, i);
        return i;
    }

    // The layers' depths in list order, and "d:name" forms for named layers.
    std::vector<int32_t> Depths() const {
        std::vector<int32_t> out;
        for (const CLayer* l = room.layers.head; l != nullptr; l = l->next)
            out.push_back(l->depth);
        return out;
    }
    std::vector<int32_t> LayerIds() const {
        std::vector<int32_t> out;
        for (const CLayer* l = room.layers.head; l != nullptr; l = l->next)
            out.push_back(l->id);
        return out;
    }
    // The layer's elements in list order: instance elements as their
    // instance id, other elements as their element id.
    static std::vector<int32_t> Order(const CLayer* layer) {
        std::vector<int32_t> out;
        for (const CLayerElement* e = layer->first; e != nullptr; e = e->next) {
            out.push_back(e->kind == kLayerElementInstance
                              ? static_cast<const CLayerInstanceElement*>(e)->instance_id
                              : e->id);
        }
        return out;
    }
    CLayer* LayerOf(const CInstance* i) { return CLayerManager::GetLayerFromID(&room, i->layer); }

    CRoom room;

  private:
    bool m_savedVersion2 = false;
    CRoom* m_savedRoom = nullptr;
    std::vector<std::unique_ptr<CInstance>> m_instances;
};
