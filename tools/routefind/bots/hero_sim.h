// The heroine's step as the game runs it, for looking ahead: running with
// acceleration and friction, gravity, the buffered and cut jump, the duck
// toggle and the pixel-by-pixel move against solids, with stomps and hits
// by the movers of the world. It mirrors the game's rules on the bot's own
// copy of the numbers and never touches the running game.
#pragma once

#include <cstddef>

#include "tools/routefind/bots/bot_world.h"

namespace bots {

// The movers of a world advanced frame by frame, as the game moves them in
// its begin step, with the shots a climber will fire at its bounces.
class MoverTrack {
  public:
    MoverTrack(const World& world, int frames, double margin = 12);
    // Where mover i stands after `frame` frames (0: now).
    Box At(size_t i, int frame) const { return m_boxes[size_t(frame) * m_count + i]; }
    // Mover i: the world's movers in their order, then the shots to come.
    const Mover& Info(size_t i) const { return m_movers[i]; }
    size_t Count() const { return m_count; }
    int Frames() const { return m_frames; }
    // The movers that may come within `margin` of her at that frame,
    // whatever she does from now (judged by how far she can get).
    const std::vector<uint32_t>& Near(int frame) const { return m_near[size_t(frame)]; }

  private:
    static constexpr int kShotsAhead = 2;
    std::vector<Mover> m_movers;
    size_t m_count = 0;
    int m_frames = 0;
    std::vector<Box> m_boxes;
    std::vector<std::vector<uint32_t>> m_near;
};

struct StepResult {
    bool hit = false; // she was hurt
    int stomped = -1; // the mover she stomped, or -1
};

Box HeroBox(const HeroFigures& fig, const Hero& hero);

// One frame of hers with `held`, the movers at `frame` of the track.
StepResult StepHero(const World& world, const MoverTrack& track, int frame, Hero& hero, uint32_t held);

} // namespace bots
