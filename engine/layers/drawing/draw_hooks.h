// What the draw pipeline needs of subsystems above it: the window's clear
// colour and the mouse's window position (the input and window subsystem)
// and the drawing of a particle system standing on a layer (the particle
// subsystem). The composition root fills them; an empty entry gives opaque
// black, no cursor position and no particles.
#pragma once

#include <cstdint>

struct LayerDrawHooks {
    uint32_t (*window_colour)() = nullptr; // with its alpha byte
    int32_t (*mouse_window_x)(int32_t device) = nullptr;
    int32_t (*mouse_window_y)(int32_t device) = nullptr;
    // Draws the system when its automatic-draw flag is set.
    void (*draw_particle_system)(int32_t system) = nullptr;
    // Room without layers: the greatest depth of the particle systems
    // (-1000000000 none), the next depth below one, and every system at a
    // depth.
    float (*particles_max_depth)() = nullptr;
    float (*particles_next_depth_below)(float depth) = nullptr;
    void (*draw_particles_at_depth)(float depth) = nullptr;
};
extern LayerDrawHooks g_LayerDrawHooks;
