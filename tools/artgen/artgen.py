#!/usr/bin/env python3
"""Writes the game's sprite files (content/sprites/*.spr) and tile-set files
(content/tilesets/*.tls) from the drawings below.

    artgen.py CONTENT_DIR            write the files
    artgen.py CONTENT_DIR --check    exit 1 when a file differs from what
                                     this program writes (the build's test)
    artgen.py --preview PNG          a review sheet of the tile sets' edge
                                     tiles in their four orientations

Everything is drawn from fixed shapes and a fixed-seed generator, so the
output never changes unless this program does.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from pixels import Canvas, palette_of, rows_of, turned, write_png  # noqa: E402
from font_glyphs import GLYPHS  # noqa: E402
import characters  # noqa: E402
import tiles  # noqa: E402

# ---------------------------------------------------------------------------
# Sprite files

SPRITES = []  # (index, name, text)


def sprite(index, name, frames, origin=(0, 0), bbox="auto", speed=0, extra=(), labels=None):
    w, h = frames[0].w, frames[0].h
    chars = palette_of(frames)
    out = ["sprite %s" % name, "index %d" % index, "size %d %d" % (w, h),
           "origin %d %d" % origin,
           "bbox %s" % (bbox if isinstance(bbox, str) else "%d %d %d %d" % bbox),
           "speed %s" % speed]
    out += list(extra)
    if chars:
        out.append("palette")
        out += ["  %s %s" % (ch, col) for col, ch in chars.items()]
    for k, f in enumerate(frames):
        out.append("frame %s" % (labels[k] if labels else k))
        out += ["  " + r for r in rows_of(f, chars)]
    SPRITES.append((index, name, "\n".join(out) + "\n"))


def reserved(index):
    sprite(index, "sReserved%d" % index, [Canvas(1, 1)])


def blank(w, h, col):
    c = Canvas(w, h)
    c.rect(0, 0, w - 1, h - 1, col)
    return c


def build_sprites():
    sprite(0, "sBlock", [blank(16, 16, "#808080")], bbox="full")
    sprite(1, "sBossBlock", [characters.boss_block()], bbox="full")
    sprite(2, "sFlowerBlock", characters.flower_blocks(), bbox="full")
    sprite(3, "sSpikes", [characters.spikes()], bbox=(1, 8, 14, 15))
    sprite(4, "sFont", font_frames(), extra=["font 32 blank 3"],
           labels=["'%s'" % chr(k) if k != 32 else "0" for k in range(32, 127)])
    heroine = characters.Heroine()
    sprite(5, "sNimsyIdle", heroine.idle(), origin=(8, 16), speed=3)
    sprite(6, "sNimsyWalk", heroine.walk(), origin=(8, 16), speed=10)
    sprite(7, "sNimsyJump", [heroine.jump()], origin=(8, 16))
    sprite(8, "sNimsyFall", [heroine.fall()], origin=(8, 16))
    sprite(9, "sFolk", characters.Heroine(characters.FOLK).walk(), origin=(8, 16), bbox=(4, 4, 11, 23))
    sprite(10, "sPresent", characters.presents(), origin=(8, 8), bbox=(2, 6, 13, 15))
    sprite(11, "sHeartPresent", characters.heart_presents(), origin=(8, 8), bbox=(2, 6, 13, 15), speed=4)
    sprite(12, "sMegaPresent", characters.mega_presents(), origin=(12, 16), bbox=(2, 6, 21, 23), speed=8)
    sprite(13, "sSlimey", characters.slimey(), origin=(8, 8), bbox=(2, 6, 13, 15), speed=4)
    sprite(14, "sWigglis", characters.wigglis(), origin=(8, 8), bbox=(3, 3, 12, 15), speed=8)
    sprite(15, "sFlowerfluff", characters.flowerfluff(), origin=(8, 8), bbox=(3, 3, 12, 12), speed=4)
    sprite(16, "sMegaFlowerfluff", characters.mega_flowerfluff(), origin=(16, 16), bbox=(4, 2, 27, 31), speed=2)
    sprite(17, "sTrigger", [blank(16, 16, "#ff00ff80")], bbox="full")
    sprite(18, "sSlimeShot", [characters.slime_shot()], origin=(4, 4), bbox=(1, 1, 6, 6))
    sprite(19, "sFinalShot", characters.final_shots(), origin=(4, 4), bbox=(1, 1, 6, 6), speed=12)
    sprite(20, "sFlowerShot", characters.flower_shots(), origin=(4, 4), bbox=(1, 1, 6, 6), speed=12)
    sprite(21, "sWigglisShot", [characters.wigglis_shot()], origin=(4, 6), bbox=(1, 1, 6, 10))
    reserved(22)
    for i, (name, pattern) in enumerate(tiles.BACKDROPS):
        sprite(23 + i, name, [pattern()])
    sprite(28, "sConfigFaceButtons", characters.face_buttons())
    sprite(29, "sStar", characters.stars(), origin=(4, 4), speed=15)
    sprite(30, "sConfigDPad", characters.dpads())
    mask_only(31, "sNimsyMask", 16, 24, (8, 16), (4, 4, 11, 23))
    sprite(32, "sConfigLStick", [characters.stick("L")])
    sprite(33, "sConfigRStick", [characters.stick("R")])
    sprite(34, "sConfigHat", characters.hats())
    reserved(35)
    sprite(36, "sNimsyDuck", [heroine.duck()], origin=(8, 16), bbox=(3, 12, 12, 23))
    for i in range(37, 41):
        reserved(i)
    sprite(41, "sMote", [characters.mote()], origin=(3, 3))
    sprite(42, "sPoof", [characters.poof()], origin=(16, 16), bbox="full")
    sprite(43, "sPlaque", [characters.plaque(text_canvas)], origin=(48, 8))
    for i in range(44, 52):
        reserved(i)
    sprite(52, "sMegaSlimey", characters.mega_slimey(), origin=(16, 16), bbox=(2, 12, 29, 31), speed=4)
    reserved(53)
    sprite(54, "sMegaWigglis", characters.mega_wigglis(), origin=(16, 16), bbox=(4, 12, 27, 31), speed=8)
    reserved(55)
    reserved(56)
    sprite(57, "sHeart", [characters.heart()], origin=(0, 4))
    sprite(58, "sBossPip", [characters.boss_pip()], origin=(0, 4))
    sprite(59, "sNemesisFront", heroine.nemesis_front(), origin=(16, 16), bbox=(6, 4, 25, 31), speed=6)
    sprite(60, "sNemesisSide", heroine.nemesis_side(), origin=(16, 16), bbox=(6, 4, 25, 31), speed=6)


def mask_only(index, name, w, h, origin, box):
    text = "\n".join(["sprite %s" % name, "index %d" % index, "size %d %d" % (w, h),
                      "origin %d %d" % origin, "bbox %d %d %d %d" % box, "speed 0", "mask-only"]) + "\n"
    SPRITES.append((index, name, text))


FONT_INK = "#ffffff"


def glyph_canvas(ch):
    c = Canvas(7, 9)
    for j, row in enumerate(GLYPHS[ch]):
        for i, px in enumerate(row):
            if px == '#':
                c.set(i, 1 + j, FONT_INK)
    return c


def font_frames():
    return [glyph_canvas(chr(k)) for k in range(32, 127)]


def text_canvas(text, colour):
    """The text in the game font, each glyph cropped and one pixel apart."""
    widths = [len(GLYPHS[ch][0]) if GLYPHS[ch] else 3 for ch in text]
    c = Canvas(sum(widths) + len(text) - 1, 9)
    x = 0
    for ch, w in zip(text, widths):
        g = glyph_canvas(ch)
        g.replace(FONT_INK, colour)
        c.paste(g, x, 0)
        x += w + 1
    return c


# ---------------------------------------------------------------------------
# Tile-set files

def tileset_text(index, name, tile_canvases):
    chars = palette_of(tile_canvases)
    out = ["tileset %s" % name, "index %d" % index, "tile 16 16", "columns 4"]
    if chars:
        out.append("palette")
        out += ["  %s %s" % (ch, col) for col, ch in chars.items()]
    for k, t in enumerate(tile_canvases):
        out.append("tile %d" % k)
        out += ["  " + r for r in rows_of(t, chars)]
    return "\n".join(out) + "\n"


# ---------------------------------------------------------------------------

def outputs():
    SPRITES.clear()
    build_sprites()
    files = {}
    for index, name, text in sorted(SPRITES):
        files["sprites/%s.spr" % name] = text
    for index, (name, make) in enumerate(tiles.TILESETS):
        files["tilesets/%s.tls" % name] = tileset_text(index, name, make())
    return files


def edge_preview():
    """Per tile set, edge tiles 7 and 11 around a fill tile as the autotiler
    places them: as drawn right of the block, mirrored left of it, turned
    below it, mirrored and turned above it."""
    cell, gap = 16, 8
    sheet = Canvas(2 * 3 * cell + gap * 3, len(tiles.TILESETS) * (3 * cell + gap) + gap)
    for row, (name, make) in enumerate(tiles.TILESETS):
        t = make()
        y0 = gap + row * (3 * cell + gap)
        for k, edge in enumerate((t[7], t[11])):
            x0 = gap + k * (3 * cell + gap)
            sheet.paste(t[5], x0 + cell, y0 + cell)
            sheet.paste(edge, x0 + 2 * cell, y0 + cell)
            sheet.paste(edge.flipx(), x0, y0 + cell)
            sheet.paste(turned(edge), x0 + cell, y0 + 2 * cell)
            sheet.paste(turned(edge.flipx()), x0 + cell, y0)
    return sheet


def main(argv):
    if len(argv) == 3 and argv[1] == "--preview":
        write_png(argv[2], edge_preview(), scale=3)
        return 0
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    root = argv[1]
    check = "--check" in argv[2:]
    differ = []
    for rel, text in outputs().items():
        path = os.path.join(root, rel)
        old = None
        if os.path.exists(path):
            with open(path, encoding="utf-8") as f:
                old = f.read()
        if old == text:
            continue
        if check:
            differ.append(rel)
            continue
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
    if differ:
        print("artgen: these files differ from what tools/artgen writes: " + ", ".join(differ), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
