#include "tools/routefind/bots/hero_sim.h"

#include <algorithm>
#include <cmath>

namespace bots {

bool Overlap(const Box& a, const Box& b, double margin) {
    return a.l - margin <= b.r && b.l - margin <= a.r && a.t - margin <= b.b && b.t - margin <= a.b;
}

double Gap(const Box& a, const Box& b) {
    const double dx = std::max({0.0, a.l - b.r, b.l - a.r});
    const double dy = std::max({0.0, a.t - b.b, b.t - a.b});
    return std::max(dx, dy);
}

namespace {

constexpr double kMaxMove = 12;
constexpr double kStompBounceHeight = 12;
constexpr double kDuckStompBounceHeight = 24;
constexpr double kGrace = 3;
// Shots' boxes are fractional and sometimes precise: keep a pixel away.
constexpr double kHazardMargin = 1;

double Sign(double v) {
    return v > 0 ? 1 : v < 0 ? -1 : 0;
}

bool Blocked(const World& w, const Box& box, bool rising) {
    for (const Box& s : w.solids)
        if (Overlap(box, s)) return true;
    for (const Box& c : w.ceilings)
        if (Overlap(box, c) && box.t > c.b - 0.5 && rising) return true;
    if (w.fig.edges_block && (box.l < 0 || box.r >= w.fig.room_w || box.t < 0 || box.b >= w.fig.room_h))
        return true;
    return false;
}

Box MoverBox(const Mover& m, double x, double y) {
    return m.box.Moved(x, y);
}

// The whole pixels a move of `amount` goes (at most 12 either way), the
// nearest with halves down, the fraction left in `rem`. Nothing moves, and
// the fraction stays, for an amount of 0.
double WholeStep(double& rem, double amount) {
    amount = std::clamp(amount, -kMaxMove, kMaxMove);
    if (amount == 0) return 0;
    const double part = rem + amount;
    const double r = std::ceil(part - 0.5);
    rem = part - r;
    return r;
}

} // namespace

MoverTrack::MoverTrack(const World& world, int frames, double margin)
    : m_movers(world.movers), m_frames(frames) {
    // Two shots to come for every climber that shoots (a bounce takes more
    // than half a look-ahead), parked away until made.
    std::vector<int> spawns(m_movers.size(), -1); // a climber's first shot slot
    for (size_t i = 0, n = m_movers.size(); i < n; ++i) {
        if (m_movers[i].motion != Motion::kClimber || m_movers[i].shot_speed <= 0) continue;
        spawns[i] = int(m_movers.size());
        for (int k = 0; k < kShotsAhead; ++k) {
            Mover shot;
            shot.object = m_movers[i].shot_object;
            shot.box = m_movers[i].shot_box;
            shot.stompable = true;
            shot.motion = Motion::kStopsAtSolid;
            shot.gone = true;
            m_movers.push_back(shot);
        }
    }
    m_count = m_movers.size();
    m_boxes.resize(size_t(frames + 1) * m_count);
    std::vector<int> made(m_count, -1); // the frame a shot to come is made at
    World solids_only;
    solids_only.solids = world.solids;
    solids_only.fig.edges_block = false; // shots fly off the room
    auto blocked = [&](const Mover& m, double x, double y) {
        return Blocked(solids_only, MoverBox(m, x, y), false);
    };
    constexpr Box kParked{-1e9, -1e9, -1e9, -1e9};
    for (size_t i = 0; i < m_count; ++i) {
        Mover& m = m_movers[i];
        int next_shot = spawns.size() > i ? spawns[i] : -1;
        m_boxes[i] = m.gone ? kParked : MoverBox(m, m.x, m.y);
        for (int f = 1; f <= frames; ++f) {
            if (made[i] == f) { // made at the bounce, where it stays this frame
                m.gone = false;
                m_boxes[size_t(f) * m_count + i] = MoverBox(m, m.x, m.y);
                continue;
            }
            if (m.gone) { // removed, or not made yet
                m_boxes[size_t(f) * m_count + i] = kParked;
                continue;
            }
            m.vv += m.gravity;
            const bool whole = m.motion != Motion::kStraight;
            // The horizontal move's pixels; the vertical one's are taken
            // only if it is tried (a shot stopped on x is gone first).
            const double dx = whole ? WholeStep(m.rem_x, m.hv) : m.hv;
            double nx = m.x + dx, ny = m.y;
            auto vertical = [&] { ny = m.y + (whole ? WholeStep(m.rem_y, m.vv) : m.vv); };
            switch (m.motion) {
            case Motion::kStraight:
                vertical();
                break;
            case Motion::kStopsAtSolid:
                if (blocked(m, nx, m.y)) {
                    m.gone = true;
                    break;
                }
                vertical();
                if (blocked(m, nx, ny)) m.gone = true;
                break;
            case Motion::kBounce:
                if (blocked(m, nx, m.y)) {
                    m.hv = -m.hv;
                    nx = m.x;
                }
                vertical();
                if (blocked(m, nx, ny)) {
                    m.vv = -m.vv;
                    ny = m.y;
                }
                break;
            case Motion::kClimber: {
                // Pixel by pixel as its move goes, stopping at the contact.
                auto slide = [&](double pixels, int axis) {
                    const double step = Sign(pixels);
                    for (double left = std::fabs(pixels); left > 0; --left) {
                        const double px = axis == 0 ? m.x + step : m.x, py = axis == 1 ? m.y + step : m.y;
                        if (blocked(m, px, py)) return false;
                        m.x = px;
                        m.y = py;
                    }
                    return true;
                };
                if (!slide(dx, 0) && m.vv == 0) m.vv = -4;
                if (!slide(WholeStep(m.rem_y, m.vv), 1)) {
                    m.vv = -m.vv;
                    // Its shot: off the ceiling at her (where she is now),
                    // off the floor at its aim.
                    if (next_shot >= 0 && next_shot < spawns[i] + kShotsAhead) {
                        Mover& shot = m_movers[size_t(next_shot)];
                        shot.x = m.x;
                        shot.y = m.y + 8;
                        const double tx = m.vv == 4 ? world.hero.x : m.aim_x;
                        const double ty = m.vv == 4 ? world.hero.y : m.aim_y;
                        const double dist = std::hypot(tx - shot.x, ty - shot.y);
                        shot.hv = dist > 0 ? m.shot_speed * (tx - shot.x) / dist : m.shot_speed;
                        shot.vv = dist > 0 ? m.shot_speed * (ty - shot.y) / dist : 0;
                        made[size_t(next_shot)] = f;
                        ++next_shot;
                    }
                    if (m.vv == -4) {
                        m.vv = 0;
                        m.hv = -m.hv;
                    }
                }
                nx = m.x;
                ny = m.y;
                break;
            }
            case Motion::kWalker:
                if (blocked(m, nx, m.y)) {
                    m.hv = -m.hv;
                    nx = m.x;
                }
                vertical();
                if (blocked(m, nx, ny)) {
                    m.vv = 0;
                    ny = m.y;
                }
                break;
            }
            m.x = nx;
            m.y = ny;
            // A removed mover is parked far away.
            m_boxes[size_t(f) * m_count + i] = m.gone ? kParked : MoverBox(m, m.x, m.y);
        }
    }
    // Her reach grows by her top speed a frame sideways, a jump's height
    // up and a fall down.
    const Box here = HeroBox(world.fig, world.hero);
    const double speed = std::max(world.fig.spd, std::fabs(world.hero.hv)) + 1;
    m_near.resize(size_t(frames) + 1);
    for (int f = 0; f <= frames; ++f) {
        const double side = speed * f + margin;
        const Box reach{here.l - side, here.t - std::min(120.0, 8.0 * f) - margin, here.r + side,
                        here.b + 13.0 * f + margin};
        for (size_t i = 0; i < m_count; ++i)
            if (Overlap(m_boxes[size_t(f) * m_count + i], reach)) m_near[size_t(f)].push_back(uint32_t(i));
    }
}

Box HeroBox(const HeroFigures& fig, const Hero& hero) {
    return (hero.duck ? fig.crouch : fig.stand).Moved(hero.x, hero.y);
}

namespace {

// Contacts with the movers at her box. Before her move (`moving` false) a
// mover that moved and whose top before its move she is above is stomped;
// during her move only a fall onto its top stomps it. Anything else
// hurtful hurts her.
void Touch(const World& w, const MoverTrack& track, int frame, Hero& hero, const Box& box, bool moving,
           bool falling, StepResult* out) {
    for (uint32_t i : track.Near(frame)) {
        const Mover& m = track.Info(i);
        const Box now = track.At(i, frame);
        if (!Overlap(box, now, m.stompable ? 0 : kHazardMargin)) continue;
        const Box before = track.At(i, frame > 0 ? frame - 1 : 0);
        const bool stomp = moving ? falling && box.b - 2 <= now.t : box.b - 2 <= before.t;
        if (m.stompable && stomp) {
            out->stomped = int(i);
            const double h = hero.duck ? kDuckStompBounceHeight : kStompBounceHeight;
            hero.vv = -std::sqrt(2 * w.fig.grav * h);
            continue;
        }
        if (m.hurtful && hero.invuln == 0) {
            out->hit = true;
            hero.invuln = w.fig.invuln_time;
        }
    }
}

// move(): whole pixels along one axis, the fraction kept. False when a
// solid stopped her.
bool MoveAxis(const World& w, Hero& hero, double amount, int axis) {
    double r = WholeStep(axis == 0 ? hero.rem_x : hero.rem_y, amount);
    const double step = Sign(r);
    while (r != 0) {
        Hero probe = hero;
        (axis == 0 ? probe.x : probe.y) += step;
        if (Blocked(w, HeroBox(w.fig, probe), axis == 1 && step < 0)) return false;
        (axis == 0 ? hero.x : hero.y) += step;
        r -= step;
    }
    return true;
}

} // namespace

StepResult StepHero(const World& w, const MoverTrack& track, int frame, Hero& hero, uint32_t held) {
    StepResult out;
    const HeroFigures& fig = w.fig;
    const uint32_t pressed = held & ~hero.held;
    hero.held = held;
    if (hero.invuln > 0) --hero.invuln; // counted down in the previous frame's draw
    // Contacts where she stands, after the movers moved.
    Touch(w, track, frame, hero, HeroBox(fig, hero), false, false, &out);
    Hero below = hero;
    below.y += 1;
    const bool pong = hero.ong;
    const bool ong = Blocked(w, HeroBox(fig, below), false);
    hero.ong = ong;
    const double dir = ((held & kRight) ? 1 : 0) - ((held & kLeft) ? 1 : 0);
    // Running.
    if (std::fabs(hero.hv + fig.acc * dir) - fig.spd > 0.00001 && Sign(hero.hv) == Sign(dir)) {
        if (dir == -1) hero.hv = std::min(hero.hv, -fig.spd);
        if (dir == 1) hero.hv = std::max(hero.hv, fig.spd);
    } else {
        hero.hv += fig.acc * dir;
    }
    if (hero.hv != 0) {
        const double s = Sign(hero.hv);
        hero.hv -= fig.fric * s;
        if (Sign(hero.hv) != s) hero.hv = 0;
    }
    // Falling.
    if (ong) {
        hero.cut = false;
    } else {
        hero.vv += fig.grav * (hero.duck ? 2 : 1);
        if (hero.walkoff > 0) hero.walkoff -= 1;
    }
    if (!ong && pong != ong && hero.jump_buffer <= 0) hero.walkoff = kGrace;
    // Jumping.
    if (pressed & kJump) hero.jump_buffer = kGrace;
    if (hero.jump_buffer > 0) {
        if (ong || hero.walkoff > 0) {
            hero.walkoff = 0;
            hero.vv = -(hero.duck ? fig.djmp : fig.hi ? fig.hjmp : fig.jmp);
        } else {
            hero.jump_buffer -= 1;
        }
    }
    if (!(held & kJump) && hero.vv < 0 && !hero.cut) {
        hero.vv /= 2;
        hero.cut = true;
    }
    if (fig.can_duck && (pressed & kDown)) hero.duck = !hero.duck;
    // The move, horizontal then vertical; a fall onto a stompable mover
    // bounces her off it.
    if (!MoveAxis(w, hero, hero.hv, 0)) hero.hv = 0;
    const double ovv = hero.vv;
    const bool falling = hero.vv > 0;
    if (!MoveAxis(w, hero, hero.vv, 1) && Sign(hero.vv) == Sign(ovv)) {
        if (!(hero.duck && hero.vv <= 0)) hero.vv = 0;
    }
    Touch(w, track, frame, hero, HeroBox(fig, hero), true, falling, &out);
    return out;
}

} // namespace bots
