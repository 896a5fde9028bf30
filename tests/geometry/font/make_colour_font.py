#!/usr/bin/env python3
"""Writes the small colour test font the font tests use.

Layered (COLR/CPAL) square glyphs for a few characters above the Basic
Multilingual Plane, a zero-width joiner, and one ligature that joins
U+1F468 U+200D U+1F469 into a single glyph.
"""
import sys

from fontTools.colorLib.builder import buildCOLR, buildCPAL
from fontTools.feaLib.builder import addOpenTypeFeaturesFromString
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

FAMILY = "VarmoColourTest"


def rect(x0, y0, x1, y1):
    pen = TTGlyphPen(None)
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()
    return pen.glyph()


def empty():
    return TTGlyphPen(None).glyph()


def main(path):
    order = [".notdef", "space", "zwj", "smile", "man", "woman", "family",
             "layer_back", "layer_dot", "layer_wide"]
    glyphs = {
        ".notdef": rect(50, 0, 450, 700),
        "space": empty(),
        "zwj": empty(),
        "smile": empty(),
        "man": empty(),
        "woman": empty(),
        "family": empty(),
        "layer_back": rect(0, 0, 800, 800),
        "layer_dot": rect(200, 200, 600, 600),
        "layer_wide": rect(0, 0, 1600, 800),
    }
    advances = {".notdef": 500, "space": 500, "zwj": 0, "smile": 800, "man": 800,
                "woman": 800, "family": 1600, "layer_back": 800, "layer_dot": 800,
                "layer_wide": 1600}
    lsb = {".notdef": 50, "layer_dot": 200}

    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({0x20: "space", 0x200D: "zwj", 0x1F600: "smile",
                          0x1F468: "man", 0x1F469: "woman"})
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({g: (advances[g], lsb.get(g, 0)) for g in order})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": FAMILY, "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    # Palette 0: yellow, black, blue, red (RGBA, 0..1).
    fb.font["CPAL"] = buildCPAL([[(1.0, 0.8, 0.0, 1.0), (0.0, 0.0, 0.0, 1.0),
                                  (0.0, 0.0, 1.0, 1.0), (1.0, 0.0, 0.0, 1.0)]])
    fb.font["COLR"] = buildCOLR({
        "smile": [("layer_back", 0), ("layer_dot", 1)],
        "man": [("layer_back", 2)],
        "woman": [("layer_back", 3)],
        "family": [("layer_wide", 2), ("layer_dot", 3)],
    }, version=0)
    addOpenTypeFeaturesFromString(
        fb.font, "languagesystem DFLT dflt;\nfeature liga { sub man zwj woman by family; } liga;\n")
    fb.save(path)


if __name__ == "__main__":
    main(sys.argv[1])
