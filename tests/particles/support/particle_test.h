// A clean particle state for each test: no types, no systems, no effect
// systems, the engine generator seeded, game data before version 2.
#pragma once

#include <gtest/gtest.h>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/random.h"
#include "engine/particles/effects/effects.h"
#include "engine/particles/system/particle_update.h"
#include "engine/particles/system/particles.h"

class ParticleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_Version2Mode = false;
        Particle_ResetAll();
        Effect_Reset();
        Random_Seed(12345);
    }
    void TearDown() override {
        Particle_ResetAll();
        Effect_Reset();
    }

    // A system holding one type's particles at (x, y).
    static int32_t SystemWith(int32_t type, int32_t number, float x = 0, float y = 0) {
        const int32_t system = ParticleSystem_Create(-1, true);
        Particles_Create(system, x, y, type, number);
        return system;
    }
    static const Particle& At(int32_t system, size_t i) {
        return ParticleSystem_Get(system)->particles.at(i);
    }
};
