"""Small pixel canvas for authoring the game's art as text grids.

A canvas holds colours ('#rrggbb', '#rrggbbaa' or None for transparent).
Sprite and tile-set files are written from canvases: the palette maps each
colour to one character, in order of first use, so the same drawing always
gives the same text.
"""

import struct
import zlib

PALETTE_CHARS = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789@$%&*+=?!"


class Canvas:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [[None] * w for _ in range(h)]

    def copy(self):
        c = Canvas(self.w, self.h)
        c.px = [row[:] for row in self.px]
        return c

    def set(self, x, y, col):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = col

    def get(self, x, y):
        if 0 <= x < self.w and 0 <= y < self.h:
            return self.px[y][x]
        return None

    def rect(self, x0, y0, x1, y1, col):
        """Filled rectangle, corners inclusive."""
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.set(x, y, col)

    def frame(self, x0, y0, x1, y1, col):
        for x in range(x0, x1 + 1):
            self.set(x, y0, col)
            self.set(x, y1, col)
        for y in range(y0, y1 + 1):
            self.set(x0, y, col)
            self.set(x1, y, col)

    def line(self, x0, y0, x1, y1, col):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(n + 1):
            self.set(round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n), col)

    def ellipse(self, cx, cy, rx, ry, col):
        """Filled ellipse centred on (cx, cy) (half-pixel centres allowed)."""
        for y in range(self.h):
            for x in range(self.w):
                dx, dy = (x - cx) / max(rx, 0.01), (y - cy) / max(ry, 0.01)
                if dx * dx + dy * dy <= 1.0:
                    self.set(x, y, col)

    def grid(self, x0, y0, rows, colours):
        """Draws text rows; each character is looked up in colours ('.' skips)."""
        for j, row in enumerate(rows):
            for i, ch in enumerate(row):
                if ch != '.' and ch != ' ':
                    self.set(x0 + i, y0 + j, colours[ch])

    def replace(self, old, new):
        for row in self.px:
            for i, c in enumerate(row):
                if c == old:
                    row[i] = new

    def flipx(self):
        c = Canvas(self.w, self.h)
        c.px = [row[::-1] for row in self.px]
        return c

    def shifted(self, dx, dy):
        c = Canvas(self.w, self.h)
        for y in range(self.h):
            for x in range(self.w):
                c.set(x + dx, y + dy, self.px[y][x])
        return c

    def outline(self, col, diagonal=False):
        """Adds a one-pixel border of col around the drawn pixels."""
        add = []
        for y in range(self.h):
            for x in range(self.w):
                if self.px[y][x] is not None:
                    continue
                near = [(1, 0), (-1, 0), (0, 1), (0, -1)]
                if diagonal:
                    near += [(1, 1), (1, -1), (-1, 1), (-1, -1)]
                if any(self.get(x + a, y + b) is not None for a, b in near):
                    add.append((x, y))
        for x, y in add:
            self.px[y][x] = col

    def scaled(self, w, h):
        """Nearest-neighbour copy at another size."""
        c = Canvas(w, h)
        for y in range(h):
            for x in range(w):
                c.px[y][x] = self.px[y * self.h // h][x * self.w // w]
        return c

    def paste(self, other, x0, y0):
        for y in range(other.h):
            for x in range(other.w):
                if other.px[y][x] is not None:
                    self.set(x0 + x, y0 + y, other.px[y][x])


def mix(a, b, t):
    """Colour between a and b ('#rrggbb'), t in 0..1."""
    ca = [int(a[i:i + 2], 16) for i in (1, 3, 5)]
    cb = [int(b[i:i + 2], 16) for i in (1, 3, 5)]
    return '#' + ''.join('%02x' % round(ca[i] + (cb[i] - ca[i]) * t) for i in range(3))


class Rng:
    """xorshift32 with a fixed seed: the art never depends on the host."""

    def __init__(self, seed):
        self.s = (seed & 0xFFFFFFFF) or 1

    def next(self):
        s = self.s
        s ^= (s << 13) & 0xFFFFFFFF
        s ^= s >> 17
        s ^= (s << 5) & 0xFFFFFFFF
        self.s = s
        return s

    def below(self, n):
        return self.next() % n


def palette_of(canvases):
    colours = []
    for c in canvases:
        for row in c.px:
            for col in row:
                if col is not None and col not in colours:
                    colours.append(col)
    if len(colours) > len(PALETTE_CHARS):
        raise ValueError("too many colours: %d" % len(colours))
    return {col: PALETTE_CHARS[i] for i, col in enumerate(colours)}


def rows_of(canvas, chars):
    return [''.join('.' if col is None else chars[col] for col in row) for row in canvas.px]


def turned(canvas):
    """The canvas turned a quarter clockwise (its left edge becomes the top)."""
    c = Canvas(canvas.h, canvas.w)
    for y in range(c.h):
        for x in range(c.w):
            c.px[y][x] = canvas.px[canvas.h - 1 - x][y]
    return c


def write_png(path, canvas, scale=1, background="#404058"):
    """An RGB PNG of the canvas, each pixel scale x scale, transparent
    pixels in the background colour."""
    def rgb(col):
        col = col or background
        return bytes(int(col[i:i + 2], 16) for i in (1, 3, 5))
    rows = []
    for row in canvas.px:
        line = b"".join(rgb(c) * scale for c in row)
        rows += [b"\0" + line] * scale

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", canvas.w * scale, canvas.h * scale, 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) +
                chunk(b"IEND", b""))
