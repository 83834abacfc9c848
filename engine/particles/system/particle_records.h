// The records of the particle subsystem: a particle type describes how its
// particles look and behave, a particle system holds live particles of any
// types together with its emitters, and an emitter releases particles of one
// type over a region. Field defaults are those a cleared record gets.
#pragma once

#include <cstdint>
#include <vector>

// Built-in shapes (pt_shape_pixel .. pt_shape_snow).
constexpr int32_t kParticleShapeCount = 14;

// Emitter region shapes and distributions.
constexpr int32_t kEmitterShapeRectangle = 0;
constexpr int32_t kEmitterShapeEllipse = 1;
constexpr int32_t kEmitterShapeDiamond = 2;
constexpr int32_t kEmitterShapeLine = 3;
constexpr int32_t kDistributionLinear = 0;
constexpr int32_t kDistributionGaussian = 1;
constexpr int32_t kDistributionInvGaussian = 2;

// Colour modes: one, two or three colours over the life, red-green-blue or
// hue-saturation-value ranges drawn at creation, a random mix of two.
constexpr int32_t kColourOne = 0;
constexpr int32_t kColourTwo = 1;
constexpr int32_t kColourThree = 2;
constexpr int32_t kColourRGB = 3;
constexpr int32_t kColourHSV = 4;
constexpr int32_t kColourMix = 5;

struct ParticleType {
    int32_t sprite = -1; // drawn instead of the shape when it exists
    uint8_t animate = 1;
    uint8_t stretch = 0;
    uint8_t random_image = 0;
    int32_t shape = 0;
    float size_min = 1, size_max = 1, size_increment = 0, size_wiggle = 0;
    float xscale = 1, yscale = 1;
    int32_t life_min = 100, life_max = 100;
    int32_t death_type = 0, death_number = 0; // a negative number is a chance
    int32_t step_type = 0, step_number = 0;
    float speed_min = 0, speed_max = 0, speed_increment = 0, speed_wiggle = 0;
    float direction_min = 0, direction_max = 0, direction_increment = 0, direction_wiggle = 0;
    float gravity_amount = 0, gravity_direction = 270;
    float orientation_min = 0, orientation_max = 0, orientation_increment = 0, orientation_wiggle = 0;
    uint8_t orientation_relative = 0;
    int32_t colour_mode = kColourOne;
    // Colours (red in the low byte) or, in the range modes, min/max pairs.
    uint32_t colours[6] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0, 0, 0};
    float alpha1 = 1, alpha2 = 1, alpha3 = 1; // start, middle, end of the life
    uint8_t additive = 0;
};

struct Particle {
    uint8_t alive = 1;
    int32_t type = 0;
    int32_t age = 0;
    int32_t life = 0;
    float x = 0, y = 0;                   // room position, without the system's offset
    float x_previous = 0, y_previous = 0; // before the last motion step
    float speed = 0;
    float direction = 0; // degrees, 0 right, 90 up
    float angle = 0;     // drawing angle in degrees
    uint32_t colour = 0;
    float alpha = 1;
    float size = 0;
    int32_t image = 0; // frame offset
    int32_t seed = 0;  // phases the wiggles
};

struct ParticleEmitter {
    uint8_t exists = 1;
    int32_t number = 0; // released every update; negative: a chance
    float x_min = 0, x_max = 0, y_min = 0, y_max = 0;
    int32_t distribution = kDistributionLinear;
    int32_t shape = kEmitterShapeRectangle;
    int32_t type = 0;
};

struct ParticleSystem {
    std::vector<Particle> particles; // live particles, oldest first
    // Emitter slots; a destroyed emitter keeps its slot (exists = 0).
    std::vector<ParticleEmitter> emitters;
    uint8_t old_to_new = 1; // draw the oldest first
    float depth = 0;
    float x = 0, y = 0; // offset added when drawn
    uint8_t automatic_update = 1;
    uint8_t automatic_draw = 1;
    int32_t element_id = -1; // the system's layer element in the running room
    uint8_t destroy_at_room_end = 0;
    uint8_t noted_full = 0; // the console has been told the system is full
};
