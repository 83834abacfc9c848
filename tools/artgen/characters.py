"""Drawings of the heroine, the folk, enemies, presents, bosses, shots and the
small interface sprites."""

import math

from pixels import Canvas, Rng, mix

HEROINE = {
    'P': "#f0f4ff", 'H': "#d62839", 'W': "#f0f4ff", 'A': "#6b3e2e", 'S': "#ffd6b0", 'E': "#1b1b2f",
    'M': "#e98a8a", 'K': "#f7c948", 'C': "#3a6ea5", 'D': "#2b4570", 'L': "#2b2b3a", 'B': "#5a3a2a",
}
FOLK = dict(HEROINE, P="#ffb347", H="#2e6b4f", W="#7ee0c3", A="#2b2b3a", K="#ff8fc8", C="#8c5a3c", D="#6b3e2e",
            B="#1b2a4a")
NEMESIS = {
    'P': "#7f5af0", 'H': "#121030", 'W': "#7f5af0", 'A': "#05040d", 'S': "#2a2a40", 'E': "#5dfdcb",
    'M': "#5dfdcb", 'K': "#7f5af0", 'C': "#121030", 'D': "#05040d", 'L': "#05040d", 'B': "#05040d",
}

HEAD = [
    ".......PP.......",
    "......HHHP......",
    ".....HHHHHH.....",
    "....HHHHHHHH....",
    "....WWWWWWWW....",
    "....ASSSSSSA....",
    "....ASESSESA....",
    "....ASSSSSSA....",
    "....ASSMMSSA....",
]
BODY = [
    "....KKKKKKKK....",
    "...KKKKKKKKK....",
    "...KCCCCCCCC....",
    "...DCCCCCCCCD...",
    "...DCCCKCCCCD...",
    "...SCCCCCCCCS...",
    "....CCCCKCCC....",
    "....CCCCCCCC....",
    "....DDDDDDDD....",
]
LEGS_STAND = [
    ".....LL..LL.....",
    ".....LL..LL.....",
    ".....LL..LL.....",
    ".....LL..LL.....",
    "....BBB..BBB....",
    "....BBB..BBB....",
]
LEGS_APART = [
    ".....LL..LL.....",
    "....LL....LL....",
    "....LL....LL....",
    "...LL......LL...",
    "..BBB......BBB..",
    "..BBB......BBB..",
]
LEGS_PASS = [
    ".....LL..LL.....",
    "......LLLL......",
    "......LLLL......",
    "......LLLL......",
    ".....BBBBBB.....",
    ".....BBBBBB.....",
]


class Heroine:
    def __init__(self, colours=HEROINE):
        self.colours = colours

    def draw(self, rows):
        c = Canvas(16, 24)
        c.grid(0, 0, rows, self.colours)
        return c

    def facing_right(self, head):
        head = list(head)
        head[6] = "....ASSESSEA...."
        return head

    def idle(self):
        stand = HEAD + BODY + LEGS_STAND
        breathe = ["." * 16] + HEAD + BODY[:-2] + BODY[-1:] + LEGS_STAND
        return [self.draw(stand), self.draw(breathe)]

    def walk(self):
        head = self.facing_right(HEAD)
        frames = []
        for k, legs in enumerate([LEGS_APART, LEGS_PASS, LEGS_APART, LEGS_PASS]):
            body = list(BODY)
            if k % 2 == 0:  # scarf tail flaps out behind
                body[1] = "..KKKKKKKKKK...."
                body[2] = "..KKCCCCCCCC...."
            rows = head + body + legs
            if k % 2 == 1:  # passing: the body rides one pixel higher
                rows = rows[1:18] + [rows[17]] + rows[18:]
            frames.append(self.draw(rows))
        return frames

    def jump(self):
        head = list(HEAD)
        head[7] = "...SASSSSSSAS..."
        head[8] = "...DASSMMSSAD..."
        body = list(BODY)
        body[0] = "...DKKKKKKKKD..."
        body[1] = "...KKKKKKKKK...."
        body[3] = "...CCCCCCCCC...."
        body[4] = "....CCCKCCCC...."
        body[5] = "....CCCCCCCC...."
        legs = [
            ".....LL..LL.....",
            ".....LL..LL.....",
            "....LL....LL....",
            "....BBB..BBB....",
            "....BBB..BBB....",
            "................",
        ]
        return self.draw(head + body + legs)

    def fall(self):
        body = list(BODY)
        body[3] = "..DDCCCCCCCCDD.."
        body[4] = ".SD.CCCKCCCC.DS."
        body[5] = "....CCCCCCCC...."
        body[6] = "...CCCCCKCCCC..."
        body[7] = "..CCCCCCCCCCCC.."
        body[8] = "..DDDDDDDDDDDD.."
        return self.draw(HEAD + body + LEGS_STAND)

    def duck(self):
        rows = ["." * 16] * 8 + [
            ".......PP.......",
            "......HHHP......",
            ".....HHHHHH.....",
            "....HHHHHHHH....",
            "....WWWWWWWW....",
            "....ASESSESA....",
            "....ASSMMSSA....",
            "....KKKKKKKK....",
            "...KCCCCCCCCC...",
            "...DCCCCCCCCD...",
            "...SCCCKCCCCS...",
            "...CCCCCCCCCC...",
            "...DDDDDDDDDD...",
            "...LLLL..LLLL...",
            "...BBBB..BBBB...",
            "...BBBB..BBBB...",
        ]
        return self.draw(rows)

    def nemesis(self, frame):
        big = Canvas(32, 32)
        dark = Heroine(NEMESIS)
        small = dark.draw(frame)
        big.paste(small.scaled(20, 28), 6, 4)
        return big

    def nemesis_front(self):
        stand = HEAD + BODY + LEGS_STAND
        breathe = ["." * 16] + HEAD + BODY[:-2] + BODY[-1:] + LEGS_STAND
        return [self.nemesis(stand), self.nemesis(breathe)]

    def nemesis_side(self):
        head = self.facing_right(HEAD)
        return [self.nemesis(head + BODY + LEGS_APART), self.nemesis(head + BODY + LEGS_PASS)]


# --- blocks and hazards ------------------------------------------------------

def boss_block():
    c = Canvas(16, 16)
    for y in range(16):
        for x in range(16):
            c.set(x, y, "#d6336c" if ((x + y) // 3) % 2 == 0 else "#fff1e6")
    c.frame(0, 0, 15, 15, "#6b3e2e")
    return c


def flower_blocks():
    frames = []
    for k in range(4):
        c = Canvas(16, 8)
        c.rect(0, 0, 15, 7, "#8f5fd1")
        c.rect(0, 0, 15, 1, "#b497e6")
        c.rect(0, 7, 15, 7, "#4b2a7a")
        rng = Rng(101 + k)
        for _ in range(4):
            x, y = rng.below(14) + 1, rng.below(4) + 2
            c.set(x, y, "#ff9ecf")
            c.set(x + 1, y, "#ff9ecf")
            c.set(x, y + 1, "#fafafa")
        frames.append(c)
    return frames


def spikes():
    c = Canvas(16, 16)
    for cx, half in ((3.0, 2.5), (7.5, 3.0), (12.0, 2.5)):
        for y in range(8, 16):
            hw = half * (y - 8 + 1) / 8
            for x in range(1, 15):
                if abs(x - cx) <= hw:
                    c.set(x, y, "#9ad1ff" if x < cx else "#cfe9ff")
        c.set(round(cx), 8, "#f0f4ff")
    return c


# --- presents ------------------------------------------------------------------

def present(body, light, ribbon, bow=True):
    c = Canvas(16, 16)
    c.rect(2, 8, 13, 15, body)
    c.rect(2, 6, 13, 7, light)
    c.rect(2, 15, 13, 15, mix(body, "#000000", 0.35))
    c.rect(7, 6, 8, 15, ribbon)
    if bow:
        c.grid(4, 2, [".RR..RR.", "R..RR..R", ".RRRRRR."], {'R': ribbon})
    return c


def presents():
    frames = [present("#d62839", "#ef5a6a", "#f7c948"),
              present("#2e9e5b", "#4cc47c", "#f7c948"),
              present("#3a6ea5", "#5f93c9", "#f7c948")]
    trash = present("#8c5a3c", "#a87452", "#6b6b6b", bow=False)
    for x, y in ((12, 6), (13, 6), (13, 7), (12, 7), (13, 8)):
        trash.set(x, y, None)
    trash.rect(4, 10, 6, 12, "#6b3e2e")
    trash.line(10, 9, 12, 11, "#6b3e2e")
    frames.append(trash)
    return frames


def heart_shape(c, x0, y0, big, col, shine):
    rows = [".HH.HH.", "HHHHHHH", "HHHHHHH", ".HHHHH.", "..HHH..", "...H..."] if big else \
           [".H.H.", "HHHHH", ".HHH.", "..H.."]
    c.grid(x0, y0, rows, {'H': col})
    c.set(x0 + 1, y0 + 1 if big else y0 + 1, shine)


def heart_presents():
    frames = []
    for big in (False, True):
        c = present("#ff8fc8", "#ffb3da", "#fff1e6")
        c.rect(7, 8, 8, 15, "#ff8fc8")
        heart_shape(c, 4 if big else 5, 9 if big else 10, big, "#d6336c", "#fff1e6")
        frames.append(c)
    return frames


def mega_presents():
    frames = []
    for k in range(4):
        c = Canvas(24, 24)
        c.rect(2, 10, 21, 23, "#ffd166")
        c.rect(2, 8, 21, 9, "#ffe29a")
        c.rect(2, 23, 21, 23, "#c9932a")
        c.rect(11, 8, 12, 23, "#d6336c")
        c.rect(2, 15, 21, 16, "#d6336c")
        c.grid(6, 3, [".RRR....RRR.", "R...RRRR...R", "R....RR....R", ".RRRRRRRRRR."], {'R': "#d6336c"})
        rng = Rng(211 + k)
        for _ in range(3):
            x, y = rng.below(20) + 2, rng.below(14) + 9
            c.set(x, y, "#ffffff")
            c.set(x - 1, y, "#fff1e6")
            c.set(x + 1, y, "#fff1e6")
            c.set(x, y - 1, "#fff1e6")
            c.set(x, y + 1, "#fff1e6")
        frames.append(c)
    return frames


# --- enemies -------------------------------------------------------------------

def face(c, x, y, gap, eye="#1b1b2f"):
    c.set(x, y, eye)
    c.set(x + gap, y, eye)


def slimey():
    frames = []
    for squash in (0, 1):
        c = Canvas(16, 16)
        c.ellipse(7.5, 11.5 + squash * 0.5, 5.5 + squash, 4.5 - squash * 0.5, "#7ee0c3")
        c.rect(2, 15, 13, 15, "#3fae8e")
        for x in range(16):
            for y in range(13, 15):
                if c.get(x, y) is not None:
                    c.set(x, y, "#3fae8e")
        c.ellipse(7.5, 6.5 + squash * 2, 1.5, 1.5 - squash * 0.5, "#7ee0c3")
        c.set(5, 9 + squash, "#f0f4ff")
        face(c, 6, 11 + squash, 3)
        frames.append(c)
    return frames


def worm(c, cx, bottom, top, radius, phase, amp, colours):
    n = max(1, int((bottom - top) / max(1, radius)))
    for i in range(n, -1, -1):
        y = top + (bottom - top) * i / n
        x = cx + amp * math.sin(phase + i * 1.1)
        c.ellipse(x, y, radius, radius, colours[i % 2])
    return cx + amp * math.sin(phase), top


def wigglis():
    frames = []
    for k in range(4):
        c = Canvas(16, 16)
        hx, hy = worm(c, 7.5, 13.0, 5.0, 2.2, k * math.pi / 2, 1.5, ["#f2e863", "#8f5fd1"])
        c.ellipse(hx, hy, 2.6, 2.2, "#f2e863")
        face(c, round(hx) - 1, round(hy), 2)
        frames.append(c)
    return frames


def flowerfluff():
    frames = []
    for k in range(2):
        c = Canvas(16, 16)
        c.ellipse(7.5, 7.5, 4.0 + k * 0.4, 4.0, "#fafafa")
        rng = Rng(307 + k)
        for a in range(16):
            ang = a * math.pi / 8 + k * 0.2
            r = 4.6 + rng.below(2) * 0.6
            c.set(round(7.5 + r * math.cos(ang)), round(7.5 + r * math.sin(ang)), "#e6e6f0")
        face(c, 6, 7, 3, "#4b2a7a")
        c.set(7, 9, "#ff9ecf")
        c.set(8, 9, "#ff9ecf")
        frames.append(c)
    return frames


def mega_flowerfluff():
    frames = []
    for k in range(2):
        c = Canvas(32, 32)
        c.rect(15, 16, 16, 31, "#2e7d32")
        c.ellipse(11, 24, 4, 1.5, "#4caf50")
        c.ellipse(21, 27, 4, 1.5, "#4caf50")
        c.rect(9, 30, 22, 31, "#2e7d32")
        cy = 11 + k
        for p in range(8):
            ang = p * math.pi / 4
            c.ellipse(16 + 7 * math.cos(ang), cy + 5 * math.sin(ang) + 2, 4.5, 3.5, "#8f5fd1" if p % 2 else "#b497e6")
        c.ellipse(16, cy + 2, 5, 4, "#e6ff7a")
        face(c, 14, cy + 1, 4, "#2a1646")
        c.rect(15, cy + 4, 17, cy + 4, "#2a1646")
        frames.append(c)
    return frames


def slime_shot():
    c = Canvas(8, 8)
    c.ellipse(3.5, 3.5, 2.6, 2.6, "#7ee0c3")
    c.set(2, 2, "#f0f4ff")
    c.set(4, 5, "#3fae8e")
    c.set(5, 4, "#3fae8e")
    return c


def final_shots():
    a = Canvas(8, 8)
    a.grid(1, 1, ["..C...", ".CWC..", "CWWWC.", ".CWWC.", "..CC..", "...C.."], {'C': "#5dfdcb", 'W': "#cfe9ff"})
    b = Canvas(8, 8)
    b.grid(1, 1, ["......", "..CC..", ".CWWCC", "CWWWC.", ".CC...", "......"], {'C': "#5dfdcb", 'W': "#cfe9ff"})
    return [a, b]


def flower_shots():
    a = Canvas(8, 8)
    a.ellipse(3.5, 3.5, 1.6, 2.6, "#ff9ecf")
    a.set(3, 2, "#fafafa")
    b = Canvas(8, 8)
    b.ellipse(3.5, 3.5, 2.6, 1.6, "#ff9ecf")
    b.set(2, 3, "#fafafa")
    return [a, b]


def wigglis_shot():
    c = Canvas(8, 12)
    c.grid(1, 1, ["..GG..", ".GGGG.", "GGGGGG", "..VV..", "..VV..", "..GG..", "..VV..",
                  ".V..V.", "V....V", "......"], {'G': "#f2e863", 'V': "#8f5fd1"})
    return c


# --- bosses ----------------------------------------------------------------------

def mega_slimey():
    frames = []
    for k in range(2):
        c = Canvas(32, 32)
        c.ellipse(15.5, 24 + k, 13.5 + k, 11 - k, "#5fa8d3")
        for x in range(32):
            for y in range(27, 32):
                if c.get(x, y) is not None:
                    c.set(x, y, "#2b4570")
        c.rect(3, 31, 28, 31, "#2b4570")
        c.ellipse(10, 17 + k, 2, 1.5, "#9ad1ff")
        face(c, 12, 21 + k, 7)
        c.rect(14, 25 + k, 17, 25 + k, "#1b2a4a")
        # the icicle crown, rows 0-11
        c.rect(9, 9 + k, 22, 11 + k, "#cfe9ff")
        for i, x in enumerate(range(9, 23, 3)):
            h = 6 if i % 2 == 0 else 4
            c.line(x, 9 + k, x + 1, 9 + k - h, "#f0f4ff")
            c.set(x + 1, 9 + k, "#9ad1ff")
        frames.append(c)
    return frames


def mega_wigglis():
    frames = []
    for k in range(4):
        c = Canvas(32, 32)
        hx, hy = worm(c, 15.5, 28.0, 17.0, 4.0, k * math.pi / 2, 2.5, ["#f2e863", "#8f5fd1"])
        c.ellipse(hx, hy, 5, 4, "#f2e863")
        face(c, round(hx) - 2, round(hy), 4)
        x = round(hx)
        c.rect(x - 6, 11, x + 5, 12, "#1d1530")
        c.rect(x - 4, 2, x + 3, 10, "#1d1530")
        c.rect(x - 4, 8, x + 3, 9, "#d6336c")
        frames.append(c)
    return frames


# --- interface -------------------------------------------------------------------

def face_buttons():
    spots = [(8, 12, "#4caf50"), (12, 8, "#d6336c"), (4, 8, "#5f93c9"), (8, 4, "#f7c948")]
    frames = []
    for bits in range(16):
        c = Canvas(16, 16)
        for k, (x, y, col) in enumerate(spots):
            c.ellipse(x - 0.5, y - 0.5, 2.2, 2.2, col if bits & (1 << k) else "#6d6a8a")
            if not bits & (1 << k):
                c.ellipse(x - 0.5, y - 0.5, 1.0, 1.0, "#2a1646")
        frames.append(c)
    return frames


def stars():
    frames = []
    for arm in (3, 3, 2, 2, 1, 0):
        c = Canvas(8, 8)
        for i in range(1, arm + 1):
            col = "#ffffff" if i < arm else "#cfe9ff"
            for dx, dy in ((i, 0), (-i, 0), (0, i), (0, -i)):
                c.set(4 + dx, 4 + dy, col)
        if arm >= 2:
            for dx, dy in ((1, 1), (1, -1), (-1, 1), (-1, -1)):
                c.set(4 + dx, 4 + dy, "#cfe9ff")
        c.set(4, 4, "#ffffff")
        frames.append(c)
    return frames


def pad_cross(lit):
    """A cross of four arms (up, right, down, left); lit arms are white."""
    c = Canvas(16, 16)
    arms = {'up': (6, 1, 9, 6), 'right': (9, 6, 14, 9), 'down': (6, 9, 9, 14), 'left': (1, 6, 6, 9)}
    c.rect(1, 6, 14, 9, "#6d6a8a")
    c.rect(6, 1, 9, 14, "#6d6a8a")
    for name in lit:
        x0, y0, x1, y1 = arms[name]
        c.rect(x0, y0, x1, y1, "#fafafa")
    c.rect(7, 7, 8, 8, "#4b2a7a")
    return c


def dpads():
    return [pad_cross([d]) for d in ("up", "down", "left", "right")]


def hats():
    names = ["up", "right", "down", "left"]
    return [pad_cross([n for k, n in enumerate(names) if bits & (1 << k)]) for bits in range(16)]


STICK_LETTERS = {
    'L': ["#...", "#...", "#...", "#...", "####"],
    'R': ["###.", "#..#", "###.", "#.#.", "#..#"],
}


def stick(letter):
    c = Canvas(16, 16)
    c.ellipse(7.5, 7.5, 7, 7, "#4b2a7a")
    c.ellipse(7.5, 7.5, 5.5, 5.5, "#6d6a8a")
    c.grid(6, 5, STICK_LETTERS[letter], {'#': "#fafafa"})
    return c


def mote():
    c = Canvas(6, 6)
    c.grid(0, 0, ["..B...", ".BWB..", "BWWWB.", ".BWB..", "..B...", "......"], {'B': "#9ad1ff", 'W': "#f0f4ff"})
    return c


def poof():
    c = Canvas(32, 32)
    for k in range(8):
        ang = k * math.pi / 4 + math.pi / 8
        col = "#ff8fc8" if k % 2 == 0 else "#f7c948"
        for r in range(4, 14):
            wob = math.sin(r * 0.8) * 1.2
            x = 15.5 + r * math.cos(ang) - wob * math.sin(ang)
            y = 15.5 + r * math.sin(ang) + wob * math.cos(ang)
            c.set(round(x), round(y), col)
            c.set(round(x) + 1, round(y), col)
    rng = Rng(421)
    for _ in range(12):
        x, y = rng.below(28) + 2, rng.below(28) + 2
        for dx, dy in ((0, 0), (1, 0), (-1, 0), (0, 1), (0, -1)):
            c.set(x + dx, y + dy, "#ffffff" if (dx, dy) == (0, 0) else "#cfe9ff")
    c.ellipse(15.5, 15.5, 2.5, 2.5, "#ffffff")
    return c


def plaque(text_canvas):
    c = Canvas(96, 16)
    c.rect(1, 1, 94, 14, "#8c5a3c")
    for y in (5, 10):
        c.line(2, y, 93, y, "#7a4d33")
    c.frame(0, 0, 95, 15, "#4a2b1c")
    for x, y in ((3, 3), (92, 3), (3, 12), (92, 12)):
        c.set(x, y, "#c9932a")
    text = text_canvas("NIMSY", "#ffd166")
    cropped = Canvas(text.w, 6)
    for y in range(6):
        for x in range(text.w):
            cropped.px[y][x] = text.px[y + 1][x]
    big = cropped.scaled(text.w * 2, 12)
    shadow = big.copy()
    shadow.replace("#ffd166", "#3d2418")
    x0 = (96 - big.w) // 2
    c.paste(shadow, x0 + 1, 3)
    c.paste(big, x0, 2)
    return c


def heart():
    c = Canvas(8, 8)
    c.grid(0, 1, [".RR.RR.", "RWRRRRR", "RRRRRRR", ".RRRRR.", "..RRR..", "...R..."], {'R': "#d62839", 'W': "#ffb3c0"})
    return c


def boss_pip():
    c = Canvas(8, 8)
    c.grid(0, 0, ["...V....", "...V....", "..VVV...", "VVVWVVV.", ".VVVVV..", "..VVV...", ".VV.VV..",
                  ".V...V.."], {'V': "#8f5fd1", 'W': "#e6d6ff"})
    return c
