#!/usr/bin/env python3
"""Writes seed inputs for code_chunk_fuzz: a small valid CODE chunk in each
layout (byte 0: layout, byte 1: chunk placement, then the data)."""
import os
import struct
import sys


def words(*ws):
    return b"".join(struct.pack("<I", w & 0xFFFFFFFF) for w in ws)


def text(blob, s):
    blob += struct.pack("<I", len(s))
    at = len(blob)
    blob += s.encode() + b"\0"
    while len(blob) % 4:
        blob += b"\0"
    return blob, at


def older():
    blob, name = text(bytearray(b"FORM"), "zal_Script_a")
    begin = len(blob)
    blob += words(2, 0, 0)
    rec0 = len(blob)
    blob += words(name, 12, 0x40020000 | (19 << 24), 0x13000000, 29 << 24)
    rec1 = len(blob)
    blob += words(0, 4, 31 << 24)
    blob[begin + 4:begin + 12] = words(rec0, rec1)
    return bytes([0, begin]) + bytes(blob)


def newer():
    blob, name = text(bytearray(b"FORM"), "zal_Script_b")
    begin = len(blob)
    blob += words(2, 0, 0)
    block = len(blob)
    blob += words(5 << 24, 29 << 24, 28 << 24)
    rec0 = len(blob)
    blob += words(name, 12, 3 | (2 << 16), block - (rec0 + 12), 0)
    rec1 = len(blob)
    blob += words(0, 12, 0, block - (rec1 + 12), 4)
    blob[begin + 4:begin + 12] = words(rec0, rec1)
    return bytes([1, begin]) + bytes(blob)


out = sys.argv[1] if len(sys.argv) > 1 else "code_seeds"
os.makedirs(out, exist_ok=True)
for name, data in (("older.bin", older()), ("newer.bin", newer())):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
