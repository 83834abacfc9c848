#!/usr/bin/env python3
"""Independent reference for the emitter distribution test: the expected share
of particles in five bands of distance from the region's centre, for each
distribution over each region shape, by Monte Carlo from the published rules
(rejection of points outside the ellipse or diamond, the inverse gaussian's
one uniform coordinate off the line shape). The band of a point is its
distance measured in the region's own norm (rectangle: max, ellipse:
euclidean, diamond: sum, line: along the line), 0 at the centre, 1 at the
edge. Prints the C++ rows of tests/particles/system/emitter_distribution_test.cpp."""
import math
import random

BANDS = 5
SAMPLES = 400000


def distribute(rng, kind):
    if kind not in (1, 2):
        return rng.random()
    while True:
        g = (rng.random() - 0.5) * 6.0
        if math.exp(-g * g / 2.0) > rng.random():
            break
    if kind == 1:
        return (g + 3.0) / 6.0
    return (g + 6.0 if g < 0 else g) / 6.0


def point(rng, kind, shape):
    while True:
        u, v = distribute(rng, kind), distribute(rng, kind)
        if kind == 2 and shape != 3:
            if rng.random() < 0.5:
                u = rng.random()
            else:
                v = rng.random()
        du, dv = u - 0.5, v - 0.5
        if shape == 1 and du * du + dv * dv > 0.25:
            continue
        if shape == 2 and abs(du) + abs(dv) > 0.5:
            continue
        return u, (u if shape == 3 else v)


def band(shape, u, v):
    du, dv = abs(u - 0.5) * 2, abs(v - 0.5) * 2
    d = {0: max(du, dv), 1: math.hypot(du, dv), 2: du + dv, 3: du}[shape]
    return min(int(d * BANDS), BANDS - 1)


def main():
    rng = random.Random(2026)
    for kind in range(3):
        for shape in range(4):
            counts = [0] * BANDS
            for _ in range(SAMPLES):
                counts[band(shape, *point(rng, kind, shape))] += 1
            shares = ', '.join('%.4f' % (c / SAMPLES) for c in counts)
            print('    {%d, %d, {%s}},' % (kind, shape, shares))


if __name__ == '__main__':
    main()
