#!/usr/bin/env python3
"""Cuts the game's fonts down to the characters its texts use, for the web page.

Every string literal in the given source folders counts as text the game may draw (labels, prompts,
the reward texts in every language), plus printable ASCII for numbers and names made at run time. Each
font is subset with fontTools, keeping kerning, so the page carries only the glyphs it draws. The fonts
are those the desktop draws with, in the same order: DejaVu Sans, then both Droid Sans Fallback files
(the full one lacks Hangul, the other has it). A character that none of them has is reported.

  subset-fonts.py --out DIR --list FILE SOURCE_DIR...
"""

import argparse
import os
import re
import sys

try:
    from fontTools import subset
    from fontTools.ttLib import TTFont
except ImportError:
    sys.exit("subset-fonts: fontTools is missing (apt-get install fonttools)")

DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
DEJAVU_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
DROID_FULL = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf"
DROID = "/usr/share/fonts-droid-fallback/truetype/DroidSansFallback.ttf"
# (name in the page, source, stand-in when the source is missing, part of the regular chain)
FONTS = [
    ("DejaVuSans.ttf", DEJAVU, None, True),
    ("DejaVuSans-Bold.ttf", DEJAVU_BOLD, None, False),
    ("DroidSansFallbackFull.ttf", DROID_FULL, DROID, True),
    ("DroidSansFallback.ttf", DROID, DROID_FULL, True),
]

LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
ESCAPE = re.compile(r'\\(u[0-9a-fA-F]{4}|U[0-9a-fA-F]{8}|x[0-9a-fA-F]{1,2}|[0-7]{1,3}|.)', re.S)
SIMPLE = {"n": "\n", "t": "\t", "r": "\r", "0": "\0", "\\": "\\", '"': '"', "'": "'"}


def literal_text(body: str) -> str:
    """The text of a C++ string literal's body, escapes resolved (byte escapes as UTF-8)."""
    out = bytearray()
    pos = 0
    for m in ESCAPE.finditer(body):
        out += body[pos:m.start()].encode("utf-8")
        e = m.group(1)
        if e[0] in "uU":
            out += chr(int(e[1:], 16)).encode("utf-8")
        elif e[0] == "x":
            out.append(int(e[1:], 16))
        elif e[0] in "01234567":
            out.append(int(e, 8) & 0xFF)
        else:
            out += SIMPLE.get(e, e).encode("utf-8")
        pos = m.end()
    out += body[pos:].encode("utf-8")
    return out.decode("utf-8", errors="ignore")


def used_characters(folders):
    chars = {chr(c) for c in range(0x20, 0x7F)}
    for folder in folders:
        for root, _, files in os.walk(folder):
            for name in files:
                if not name.endswith((".cpp", ".h")):
                    continue
                with open(os.path.join(root, name), encoding="utf-8", errors="ignore") as f:
                    for m in LITERAL.finditer(f.read()):
                        chars.update(c for c in literal_text(m.group(1)) if c.isprintable())
    return chars


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True)
    ap.add_argument("--list", required=True, help="where to write the characters kept")
    ap.add_argument("sources", nargs="+")
    args = ap.parse_args()
    chars = used_characters(args.sources)
    os.makedirs(args.out, exist_ok=True)
    text = "".join(sorted(chars))
    with open(args.list, "w", encoding="utf-8") as f:
        f.write(text)
    unicodes = ",".join("U+%04X" % ord(c) for c in sorted(chars))
    covered = set()
    for name, source, stand_in, regular in FONTS:
        path = source if os.path.exists(source) else stand_in
        if path is None or not os.path.exists(path):
            sys.exit("subset-fonts: %s is missing (install fonts-dejavu-core, fonts-droid-fallback)" % source)
        out = os.path.join(args.out, name)
        subset.main([path, "--unicodes=" + unicodes, "--layout-features=kern", "--notdef-outline",
                     "--no-hinting", "--desubroutinize", "--output-file=" + out])
        if regular:
            covered.update(chr(c) for c in TTFont(out).getBestCmap())
    for c in sorted(chars - covered):
        print("subset-fonts: no font has U+%04X (%s); it draws as a box" % (ord(c), c))
    print("subset-fonts: %d characters kept in %d fonts" % (len(chars), len(FONTS)))


if __name__ == "__main__":
    main()
