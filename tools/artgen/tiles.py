"""Backdrops (tiled 64 x 64 sprites) and the five tile sets.

Tile k of a set sits at column k mod 4, row k div 4 of its 64 x 64 sheet:
0 empty; 1-3 decorations resting on the cell's bottom edge (drawn above a
block); 4, 8, 12 decorations hugging the left edge (beside a block); 5, 6, 9,
10 block fill; 7 and 11 an edge strip at most 5 pixels wide on the left edge,
its details pointing right; 13-15 decorations hanging from the top edge
(below a block). Decorations stay within 8 pixels in their short direction.
"""

import math

from pixels import Canvas, Rng, mix

# --- backdrops ------------------------------------------------------------------


def backdrop(base, seed, marks):
    c = Canvas(64, 64)
    c.rect(0, 0, 63, 63, base)
    rng = Rng(seed)
    for col, count, shape in marks:
        for _ in range(count):
            x, y = rng.below(64), rng.below(64)
            for dx, dy in shape:
                c.set((x + dx) % 64, (y + dy) % 64, col)
    return c


PLUS = [(0, 0), (1, 0), (-1, 0), (0, 1), (0, -1)]
DOT = [(0, 0)]


def bg_snow():
    c = backdrop("#1b2a4a", 11, [("#22365c", 10, PLUS), ("#2b4570", 14, DOT)])
    for x in range(64):  # faint rolling hills, the same at both edges
        top = 50 + round(4 * math.sin(x * 2 * math.pi / 64) + 2 * math.sin(x * 6 * math.pi / 64))
        for y in range(top, 64):
            c.set(x, y, "#20324f")
    return c


def bg_pink():
    c = Canvas(64, 64)
    for y in range(64):
        for x in range(64):
            c.set(x, y, "#74443a" if ((x + y) // 8) % 2 == 0 else "#6b3e2e")
    rng = Rng(23)
    for _ in range(10):
        x, y = rng.below(64), rng.below(64)
        c.set(x, y, "#83503f")
    return c


def bg_purple():
    c = backdrop("#2a1646", 31, [("#341c55", 16, DOT)])
    for k in range(3):  # faint vines
        for y in range(64):
            x = (10 + 21 * k + round(3 * math.sin(y * 2 * math.pi / 32 + k))) % 64
            c.set(x, y, "#331b52")
            if y % 8 == k * 2:
                c.set((x + 1) % 64, y, "#3b2060")
                c.set((x + 2) % 64, (y - 1) % 64, "#3b2060")
    return c


def bg_final():
    c = backdrop("#05040d", 41, [("#121030", 18, DOT), ("#1d1a48", 4, PLUS)])
    for x in range(64):  # a faint aurora band
        y0 = 20 + round(5 * math.sin(x * 2 * math.pi / 64))
        for y in range(y0, y0 + 3):
            c.set(x, y % 64, "#0a1a1d")
    return c


def bg_title():
    c = Canvas(64, 64)
    c.rect(0, 0, 63, 63, "#1d1530")
    for y in range(64):
        for x in range(64):
            row = y // 8
            if y % 8 == 7 or (x + (row % 2) * 8) % 16 == 15:
                c.set(x, y, "#241a3a")
    rng = Rng(51)
    for _ in range(8):
        c.set(rng.below(64), rng.below(64), "#2c2044")
    return c


BACKDROPS = [("sBgSnow", bg_snow), ("sBgPink", bg_pink), ("sBgPurple", bg_purple), ("sBgFinal", bg_final),
             ("sBgTitle", bg_title)]

# --- tile parts -------------------------------------------------------------------


def bricks(main, light, mortar, seed, rounded=False):
    c = Canvas(16, 16)
    c.rect(0, 0, 15, 15, main)
    rng = Rng(seed)
    for y in range(16):
        for x in range(16):
            row = y // 4
            if y % 4 == 3 or (x + (row % 2) * 4) % 8 == 7:
                c.set(x, y, mortar)
            elif y % 4 == 0 and rng.below(3) == 0:
                c.set(x, y, light)
    for _ in range(3):
        c.set(rng.below(16), rng.below(16), mix(main, mortar, 0.5))
    return c


def edge(strip, detail, seed, drips=False):
    """A strip on the left edge (columns 0-3) with details pointing right."""
    c = Canvas(16, 16)
    c.rect(0, 0, 2, 15, strip)
    rng = Rng(seed)
    for y in range(0, 16, 2):
        length = 1 + rng.below(2)
        for x in range(3, 3 + length):
            c.set(x, y + (1 if drips and x == 4 else 0), detail)
    return c


def stand(rows, colours):
    """A decoration resting on the bottom edge, centred."""
    c = Canvas(16, 16)
    c.grid((16 - len(rows[0])) // 2, 16 - len(rows), rows, colours)
    return c


def hang(rows, colours):
    """A decoration hanging from the top edge, centred."""
    c = Canvas(16, 16)
    c.grid((16 - len(rows[0])) // 2, 0, rows, colours)
    return c


def side(rows, colours):
    """A decoration hugging the left edge, centred vertically."""
    c = Canvas(16, 16)
    c.grid(0, (16 - len(rows)) // 2, rows, colours)
    return c


# Shapes shared by the sets; letters are filled from each set's colours.
TUFT = [".a...a.", "..a.a..", "a.aaa.a", ".aaaaa."]
PEBBLE = ["..bbb..", ".bbcbb.", "bbbbbbb"]
LAMP = ["..d..", ".ddd.", ".ded.", ".ddd.", "..c..", "..c..", "..c..", ".ccc."]
SAPLING = ["..a..", ".aaa.", "aaaaa", ".aaa.", "aaaaa", "..c.."]
SNOWMAN = ["..bb..", ".bccb.", "..bb..", ".bbbb.", "bbbbbb", ".bbbb."]
WREATH = [".aa.", "a..a", "a..a", ".aa.", ".dd.", "d..d"]
FERN = ["a...", ".a..", "aaa.", ".a.a", "aaa.", ".a..", "a..."]
IVY = ["a...", "aa..", ".a..", "aaa.", "a...", "aa..", ".a..", "aa.."]
SIGN = ["cccccc", "cddddc", "cddddc", "cccccc", "c.....", "c....."]
ICICLES = ["bbbbbbbbbbbb", "b.bb.bbb.b.b", "b.b..b.b..b.", "..b..b.b....", ".....b......"]
GARLAND = ["aaaaaaaaaaaa", ".a.d..a.d.a.", "..a.aa.aa...", "....d......."]
BELL = ["..c..", "..c..", ".ddd.", "ddddd", "ddddd", "..e.."]
BOW = ["aa.aa", "aaaaa", "aa.aa", ".a.a."]
CANDY = [".bbb.", "b.c.b", "bcbcb", "..c..", "..c..", "..c.."]
SPOOL = ["cccccc", ".aaaa.", ".aaaa.", ".aaaa.", "cccccc"]
TAG = ["..c.", ".cdd", "cddd", ".ddd", "..dd"]
TAPE = ["bbb", "bab", "bab", "bab", "bbb"]
STREAMER = ["aaaaaaaaaaaa", ".a..b..a..b.", ".a..b..a..b.", "..a..b..a...", "......b....."]
MUSHROOM = [".aaaa.", "aabaaa", "aaaaaa", "..cc..", "..cc.."]
TULIP = ["a.a.a", "aaaaa", ".aaa.", "..b..", ".bb..", "..b.."]
GLOWCAP = [".dd.", "deed", "dddd", ".cc.", ".cc."]
PETALS = ["a...", ".b..", "a...", "..a.", ".b..", "a..."]
JAR = [".cc.", "dddd", "deed", "deed", "dddd"]
WISTERIA = ["bbbbbbbbbbbb", ".a..a..a..a.", ".a..a..a..a.", "..a..a..a...", "..a.....a..."]
VINE = ["aaaaaaaaaaaa", "a...a....a..", "a....a...a..", ".....a......", ".....a......"]
CRYSTAL = ["..a..", ".aba.", ".aba.", "aabaa", "aabaa"]
SHARD = ["...a", "..ab", ".aba", "aba."]
WISPS = ["a...", ".b..", "..a.", ".b..", "a...", ".b..", "..a.", ".b.."]
ROOTS = ["cccccccccccc", ".c..c...c.c.", ".c...c..c...", "..c..c......"]


def tileset(fill, edges, above, beside, below):
    """The 16 tiles in order from their parts."""
    t = [Canvas(16, 16) for _ in range(16)]
    t[1], t[2], t[3] = above
    t[4], t[8], t[12] = beside
    t[5], t[6], t[9], t[10] = fill
    t[7], t[11] = edges
    t[13], t[14], t[15] = below
    return t


def ts_plain():
    k = {'a': "#4caf50", 'b': "#8a8a8a", 'c': "#8c5a3c", 'd': "#ffd166", 'e': "#fff1e6"}
    fill = [bricks("#a0522d", "#c46a3c", "#5c2e1a", s) for s in (1, 2, 3, 4)]
    mug = [".cccc..", ".ceecc.", ".cec.c.", ".ceecc.", ".cccc.."]
    return tileset(fill, [edge("#4caf50", "#7ed957", 5), edge("#3f9a45", "#7ed957", 6)],
                   [stand(TUFT, k), stand(PEBBLE, k), stand(mug, k)],
                   [side(IVY, k), side(SIGN, k), side(LAMP, k)],
                   [hang(ROOTS, k), hang(ROOTS[:3], k), hang(VINE[:4], k)])


def ts_snow():
    k = {'a': "#2e6b4f", 'b': "#f0f4ff", 'c': "#8c5a3c", 'd': "#ffb347", 'e': "#fff1e6"}
    ice = {'b': "#c9d6ee"}
    fill = [bricks("#c9d6ee", "#f0f4ff", "#5fa8d3", s) for s in (11, 12, 13, 14)]
    return tileset(fill, [edge("#f0f4ff", "#c9d6ee", 15, drips=True), edge("#f0f4ff", "#9ad1ff", 16, drips=True)],
                   [stand(SNOWMAN, k), stand(SAPLING, k), stand(LAMP, k)],
                   [side(LAMP, k), side(WREATH, {'a': "#2e6b4f", 'd': "#d62839"}), side(FERN, {'a': "#3fae8e"})],
                   [hang(ICICLES, ice), hang(GARLAND, {'a': "#2e6b4f", 'd': "#ffb347"}), hang(BELL, k)])


def ts_pink():
    k = {'a': "#d6336c", 'b': "#fff1e6", 'c': "#c9932a", 'd': "#ffd166", 'e': "#6b3e2e"}
    fill = []
    for s in (21, 22, 23, 24):
        c = bricks("#ff8fc8", "#ffb3da", "#d6336c", s)
        for y in range(16):  # a ribbon across the paper
            c.set((y + s) % 16, y, "#f2e863")
        fill.append(c)
    return tileset(fill, [edge("#d6336c", "#ffd166", 25), edge("#b497e6", "#f2e863", 26)],
                   [stand(BOW, k), stand(CANDY, {'b': "#fff1e6", 'c': "#d6336c"}), stand(SPOOL, k)],
                   [side(IVY, {'a': "#d6336c"}), side(TAG, k), side(TAPE, {'a': "#c9932a", 'b': "#fff1e6"})],
                   [hang(STREAMER, {'a': "#b497e6", 'b': "#f2e863"}), hang(TAG, k), hang(BELL, k)])


def ts_purple():
    k = {'a': "#b48cf0", 'b': "#fafafa", 'c': "#6d6a8a", 'd': "#e6ff7a", 'e': "#ff9ecf"}
    fill = []
    for s in (31, 32, 33, 34):
        c = bricks("#6d6a8a", "#8a87a8", "#4b2a7a", s)
        rng = Rng(s * 7)
        for _ in range(5):
            c.set(rng.below(16), rng.below(16), "#4caf50")
        fill.append(c)
    return tileset(fill, [edge("#4caf50", "#2e7d32", 35), edge("#2e7d32", "#4caf50", 36)],
                   [stand(MUSHROOM, {'a': "#ff9ecf", 'b': "#fafafa", 'c': "#fafafa"}),
                    stand(TULIP, {'a': "#b48cf0", 'b': "#4caf50"}), stand(GLOWCAP, k)],
                   [side(IVY, {'a': "#4caf50"}), side(LAMP, k), side(PETALS, {'a': "#ff9ecf", 'b': "#b48cf0"})],
                   [hang(VINE, {'a': "#2e7d32"}), hang(JAR, k), hang(WISTERIA, {'a': "#b48cf0", 'b': "#2e7d32"})])


def ts_final():
    k = {'a': "#5dfdcb", 'b': "#cfe9ff", 'c': "#7f5af0", 'd': "#ffd166", 'e': "#cfe9ff"}
    fill = [bricks("#121030", "#2a2660", "#05040d", s) for s in (41, 42, 43, 44)]
    for c in fill:
        c.set(4, 5, "#5dfdcb")
    return tileset(fill, [edge("#cfe9ff", "#5dfdcb", 45), edge("#cfe9ff", "#7f5af0", 46)],
                   [stand(CRYSTAL, k), stand(SHARD, k), stand(BELL, {'c': "#cfe9ff", 'd': "#7f5af0", 'e': "#ffd166"})],
                   [side(WISPS, {'a': "#5dfdcb", 'b': "#7f5af0"}), side(WISPS[2:] + WISPS[:2], {'a': "#7f5af0", 'b': "#5dfdcb"}),
                    side(WISPS, {'a': "#cfe9ff", 'b': "#5dfdcb"})],
                   [hang(ICICLES, {'b': "#cfe9ff"}), hang(ICICLES[:3], {'b': "#5dfdcb"}), hang(ICICLES[:4], {'b': "#7f5af0"})])


TILESETS = [("tsPlain", ts_plain), ("tsSnow", ts_snow), ("tsPink", ts_pink), ("tsPurple", ts_purple),
            ("tsFinal", ts_final)]
