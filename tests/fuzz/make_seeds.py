#!/usr/bin/env python3
"""Writes the seed inputs of the surface fuzzer into tests/fuzz/corpus/.

The byte format is the one fuzz_surface.cpp reads: an op byte, then its
arguments; a 16-bit argument is a tag byte (2: raw little-endian value
follows, 1: a value around the screen follows) and its two bytes.
"""
import os
import struct

OPS = ["SetColor", "SetFillStyle", "SetLineStyle", "Line", "Bar", "FillEllipse",
       "FillPoly", "OutTextXY", "SetActivePage", "SetVisualPage", "ClearViewPort", "ClearDevice"]


def arg(v):
    """Any value that fits 16 bits, signed or unsigned."""
    return bytes([2]) + struct.pack("<H", v & 0xFFFF)


def call(name, *args):
    return bytes([OPS.index(name)]) + b"".join(arg(a) for a in args)


def poly(points):
    out = bytes([OPS.index("FillPoly"), len(points)])
    for x, y in points:
        out += arg(x) + arg(y)
    return out


def text(x, y, codes):
    return bytes([OPS.index("OutTextXY")]) + arg(x) + arg(y) + bytes([len(codes)]) + bytes(codes)


seeds = {
    # What the program itself draws: a node, its link, its key, the hint.
    "program_picture": call("SetFillStyle", 0, 0) + call("Bar", 1, 1, 640, 350)
    + call("SetColor", 14) + call("SetFillStyle", 1, 14) + call("FillEllipse", 319, 10, 15, 11)
    + call("Line", 319, 10, 162, 60) + call("SetColor", 1) + text(311, 6, b"50")
    + call("SetColor", 14) + text(500, 10, b"00 - Exit"),
    # Thick and dotted lines to and from the far ends of 16 bits.
    "extreme_lines": call("SetLineStyle", 0, 0, 3) + call("Line", -32768, -32768, 32767, 32767)
    + call("Line", 32767, -32768, -32768, 32767) + call("SetLineStyle", 1, 0, 3)
    + call("Line", -32768, 175, 32767, 176) + call("SetLineStyle", 1, 0, 1)
    + call("Line", 320, -32768, 321, 32767) + call("Line", 639, 349, 640, 350),
    # Zero, small and huge radii, centres on and off the screen.
    "ellipses": call("SetColor", 15) + call("SetFillStyle", 1, 4) + call("FillEllipse", 320, 175, 0, 0)
    + call("FillEllipse", 320, 175, -1, -1) + call("FillEllipse", -32768, 175, -1, 5)
    + call("FillEllipse", 0, 0, 700, 400) + call("FillEllipse", 320, 32767, 3, -1),
    # Polygons: the program's five-point node, degenerate and huge ones.
    "polygons": call("SetColor", 14) + call("SetFillStyle", 1, 11)
    + poly([(300, 100), (340, 100), (340, 140), (300, 140), (300, 100)])
    + poly([(5, 5)]) + poly([(0, 0), (639, 349)])
    + poly([(-32768, -32768), (32767, -32768), (0, 32767), (-32768, -32768)])
    + call("SetLineStyle", 1, 0, 3) + poly([(10, 300), (600, 20), (630, 340), (10, 300)]),
    # Every text code, on both pages, with page switches and clears between.
    "text_and_pages": call("SetActivePage", 1) + text(0, 0, list(range(0, 60)))
    + text(-4, 8, list(range(60, 120))) + call("SetVisualPage", 1) + call("SetActivePage", 0)
    + text(0, 342, list(range(120, 180))) + text(600, 100, list(range(180, 240)))
    + text(-32768, 20, list(range(240, 256))) + call("SetActivePage", 7) + call("SetVisualPage", 65535)
    + call("ClearViewPort") + call("SetActivePage", 1) + call("ClearDevice"),
}

here = os.path.dirname(os.path.abspath(__file__))
os.makedirs(os.path.join(here, "corpus"), exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(here, "corpus", name), "wb") as f:
        f.write(data)
