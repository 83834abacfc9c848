#!/usr/bin/env python3
"""Independent reference for the particle step test: a small particle system
computed from the published formulas (the WELL512 generator seeded by the
linear congruential expansion, particle creation in its draw order, the life,
motion and look passes) in single precision where the engine works in it.
Prints the C++ rows of tests/particles/system/particle_update_test.cpp's
reference table. Run: python3 particle_steps.py"""
import math
import struct


def f32(x):
    return struct.unpack('f', struct.pack('f', x))[0]


class Well512:
    def __init__(self, seed):
        self.state = []
        x = seed
        for _ in range(16):
            x = (x * 214013 + 2531011) & 0xFFFFFFFF
            signed = x - (1 << 32) if x & 0x80000000 else x
            x = (signed >> 16) & 0x7FFFFFFF
            self.state.append(x)
        self.index = 0

    def next(self):
        m = 0xFFFFFFFF
        s, i = self.state, self.index
        a = s[i]
        c = s[(i + 13) & 15]
        b = (a ^ c ^ (a << 16) ^ (c << 15)) & m
        c = s[(i + 9) & 15]
        c = (c ^ (c >> 11)) & m
        a = (b ^ c) & m
        s[i] = a
        d = (a ^ ((a << 5) & 0xDA442D24)) & m
        i = (i + 15) & 15
        a = s[i]
        s[i] = (a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28)) & m
        self.index = i
        return s[i]

    def real(self, n):
        return self.next() * (1.0 / 4294967296.0) * n

    def int(self, n):
        return self.next() % abs(n)


def random_in(rng, lo, hi):
    span = float(hi) - float(lo)
    if span <= 0:
        return f32(lo)
    return f32(lo + rng.real(1.0) * span)


def merge(c1, c2, t):
    out = 0
    for shift in (0, 8, 16):
        a, b = (c1 >> shift) & 255, (c2 >> shift) & 255
        v = f32(f32(a * f32(1 - t)) + f32(b * t))
        out |= (round(v) & 255) << shift  # Python rounds halves to even
    return out


def tri(p):
    return f32((4.0 - p if p > 2.0 else p) - 1.0)


DEG = f32(f32(math.pi) / 180.0)
RAD = f32(180.0 / f32(math.pi))

# The type of the test: speed 1..3 (increment -0.05, wiggle 0.5), direction
# 0..360 (increment 2, wiggle 10), gravity 0.2 towards 270, size 0.5..1
# (increment 0.01), life 20..30, three colours, alpha 1 -> 0.5 -> 0.
T = dict(speed=(1.0, 3.0, -0.05, 0.5), direction=(0.0, 360.0, 2.0, 10.0), gravity=(0.2, 270.0),
         size=(0.5, 1.0, 0.01), life=(20, 30), colours=(0x0000FF, 0x00FF00, 0xFF0000), alpha=(1.0, 0.5, 0.0))


def create(rng, x, y):
    p = dict(x=f32(x), y=f32(y))
    p['speed'] = random_in(rng, T['speed'][0], T['speed'][1])
    p['direction'] = random_in(rng, T['direction'][0], T['direction'][1])
    p['angle'] = 0.0  # orientation 0..0: no draw
    p['life'] = int(random_in(rng, float(T['life'][0]), float(T['life'][1])))
    p['age'] = 0
    p['colour'] = T['colours'][0]
    p['alpha'] = f32(T['alpha'][0])
    p['size'] = random_in(rng, T['size'][0], T['size'][1])
    p['seed'] = rng.int(100000)
    return p


def update(p):
    p['age'] += 1
    assert p['age'] < p['life']
    # Motion.
    p['speed'] = f32(p['speed'] + f32(T['speed'][2]))
    if p['speed'] < 0:
        p['speed'] = 0.0
    p['direction'] = f32(p['direction'] + f32(T['direction'][2]))
    amount, gdir = f32(T['gravity'][0]), f32(T['gravity'][1])
    d, g = f32(p['direction'] * DEG), f32(gdir * DEG)
    vx = f32(f32(f32(math.cos(d)) * p['speed']) + f32(f32(math.cos(g)) * amount))
    vy = f32(f32(-f32(math.sin(d)) * p['speed']) - f32(f32(math.sin(g)) * amount))
    if vx != 0:
        a = f32(f32(math.atan2(vy, vx)) * RAD)
        direction = -a if a <= 0 else f32(360.0 - a)
    elif vy > 0:
        direction = 270.0
    elif vy < 0:
        direction = 90.0
    else:
        direction = p['direction']
    p['direction'] = f32(direction - f32(math.floor(f32(direction / 360.0)) * 360.0))
    p['speed'] = f32(math.sqrt(f32(f32(vx * vx) + f32(vy * vy))))
    dw = tri(f32(((p['age'] + 3 * p['seed']) % 24) / 6.0))
    sw = tri(f32(((p['age'] + 4 * p['seed']) % 20) / 5.0))
    md = f32(f32(p['direction'] + f32(dw * f32(T['direction'][3]))) * DEG)
    ms = f32(p['speed'] + f32(sw * f32(T['speed'][3])))
    p['x'] = f32(p['x'] + f32(f32(math.cos(md)) * ms))
    p['y'] = f32(p['y'] - f32(f32(math.sin(md)) * ms))
    # Look.
    p['size'] = max(0.0, f32(p['size'] + f32(T['size'][2])))
    age, life = float(p['age']), float(p['life'])
    c = min(f32(f32(2.0 * age) / life), 2.0)
    c1, c2, c3 = T['colours']
    p['colour'] = merge(c1, c2, c) if c < 1 else merge(c2, c3, f32(c - 1))
    a1, a2, a3 = (f32(v) for v in T['alpha'])
    t = f32(f32(2.0 * age) / life)
    if t < 1:
        p['alpha'] = f32(f32(f32(1 - t) * a1) + f32(t * a2))
    else:
        p['alpha'] = f32(f32(f32(2 - t) * a2) + f32(f32(t - 1) * a3))


def main():
    rng = Well512(12345)
    particles = [create(rng, 100.0, 50.0) for _ in range(3)]
    for step in range(1, 21):
        for p in particles:
            update(p)
        if step in (1, 6, 20):
            for i, p in enumerate(particles):
                print('    {%d, %d, %.6ff, %.6ff, 0x%06X, %.6ff, %.6ff}, // life %d seed %d' % (
                    step, i, p['x'], p['y'], p['colour'], p['alpha'], p['size'], p['life'], p['seed']))


if __name__ == '__main__':
    main()
