#!/usr/bin/env python3
"""Writes the 16x16 tree images and the application icon of the window as SVG files.

The letter badges use a small pixel font so that they stay sharp at 16 pixels;
the pictures are drawn on half-pixel coordinates for the same reason.
Run from anywhere; the files land beside this script.
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))

GLYPHS = {
    "L": ["X...", "X...", "X...", "X...", "X...", "X...", "XXXX"],
    "E": ["XXXX", "X...", "X...", "XXX.", "X...", "X...", "XXXX"],
    "N": ["X..X", "XX.X", "XX.X", "X.XX", "X.XX", "X..X", "X..X"],
    "P": ["XXX.", "X..X", "X..X", "XXX.", "X...", "X...", "X..."],
    "W": ["X...X", "X...X", "X...X", "X.X.X", "X.X.X", "XX.XX", "X...X"],
    "3": ["XXX.", "...X", "...X", ".XX.", "...X", "...X", "XXX."],
    "F": ["XXXX", "X...", "X...", "XXX.", "X...", "X...", "X..."],
    "D": ["XXX.", "X..X", "X..X", "X..X", "X..X", "X..X", "XXX."],
    "O": [".XX.", "X..X", "X..X", "X..X", "X..X", "X..X", ".XX."],
    "S": [".XXX", "X...", "X...", ".XX.", "...X", "...X", "XXX."],
    "r": ["....", "....", "X.XX", "XX..", "X...", "X...", "X..."],
    "e": ["....", "....", ".XX.", "X..X", "XXXX", "X...", ".XXX"],
    "s": ["....", "....", ".XXX", "X...", ".XX.", "...X", "XXX."],
}

# Narrower letters for three-letter badges, so that they keep clear of the edge.
NARROW = {
    "E": ["XXX", "X..", "X..", "XX.", "X..", "X..", "XXX"],
    "L": ["X..", "X..", "X..", "X..", "X..", "X..", "XXX"],
    "F": ["XXX", "X..", "X..", "XX.", "X..", "X..", "X.."],
    "D": ["XX.", "X.X", "X.X", "X.X", "X.X", "X.X", "XX."],
    "O": [".X.", "X.X", "X.X", "X.X", "X.X", "X.X", ".X."],
    "S": [".XX", "X..", "X..", ".X.", "..X", "..X", "XX."],
    "r": ["...", "...", "X.X", "XX.", "X..", "X..", "X.."],
    "e": ["...", "...", ".X.", "X.X", "XXX", "X..", ".XX"],
    "s": ["...", "...", ".XX", "X..", ".X.", "..X", "XX."],
}


def svg(body, size=16):
    return (
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" '
        f'viewBox="0 0 {size} {size}">\n{body}</svg>\n'
    )


def badge(text, fill, edge):
    glyphs = NARROW if len(text) > 2 else GLYPHS
    width = sum(len(glyphs[c][0]) for c in text) + len(text) - 1
    x = (16 - width) // 2
    top = 5
    rects = []
    for c in text:
        rows = glyphs[c]
        for dy, row in enumerate(rows):
            dx = 0
            while dx < len(row):
                if row[dx] != "X":
                    dx += 1
                    continue
                run = len(row[dx:]) - len(row[dx:].lstrip("X"))
                rects.append(f'<rect x="{x + dx}" y="{top + dy}" width="{run}" height="1"/>')
                dx += run
        x += len(rows[0]) + 1
    body = (
        f'<rect x="0.5" y="2.5" width="15" height="11" rx="2" fill="{fill}" stroke="{edge}"/>\n'
        f'<g fill="#ffffff" shape-rendering="crispEdges">{"".join(rects)}</g>\n'
    )
    return svg(body)


PAGE = (
    '<path d="M3.5 0.5h6.5l3.5 3.5v11.5h-10z" fill="#ffffff" stroke="#6b6b6b"/>\n'
    '<path d="M9.5 0.5v4h4" fill="#e6e6e6" stroke="#6b6b6b" stroke-linejoin="round"/>\n'
)
PAGE_LINES = '<path d="M5 6.5h5M5 8.5h6M5 10.5h6" stroke="#a0a0a0"/>\n'

WINDOW = (
    '<rect x="0.5" y="1.5" width="15" height="13" fill="#ffffff" stroke="#34507a"/>\n'
    '<rect x="1" y="2" width="14" height="3" fill="#3d7bd6"/>\n'
    '<rect x="12" y="3" width="2" height="1" fill="#ffffff"/>\n'
)

PEN = (
    '<path d="M6 14.5l-1.5 0.5 0.5-1.5 8-8 1 1z" fill="#f2b632" stroke="#7a5410" '
    'stroke-linejoin="round"/>\n'
    '<path d="M12 5l1 1" stroke="#7a5410"/>\n'
    '<path d="M4.5 15l0.6-1.6 1 1z" fill="#222222"/>\n'
)

FOLDER_CLOSED = (
    '<path d="M0.5 3.5h5l1.5 1.5h8.5v9.5h-15z" fill="#e8b84a" stroke="#9a6e17" '
    'stroke-linejoin="round"/>\n'
    '<path d="M1 6.5h14.5" stroke="#f7dd95"/>\n'
)

FOLDER_OPEN = (
    '<path d="M0.5 3.5h5l1.5 1.5h6.5v2.5" fill="#d9a53a" stroke="#9a6e17" '
    'stroke-linejoin="round"/>\n'
    '<path d="M0.5 3.5v11h13l2-7h-12.5l-2.5 7" fill="#d9a53a" stroke="#9a6e17" '
    'stroke-linejoin="round"/>\n'
    '<path d="M3 7.5h12.5l-2 7h-13z" fill="#f6d77e" stroke="#9a6e17" stroke-linejoin="round"/>\n'
)

IMAGES = {
    # 0: imported module, a page with an arrow in and an arrow out
    0: svg(
        PAGE
        + PAGE_LINES
        + '<rect x="0" y="5" width="6" height="2" fill="#2e8b3a"/>\n'
        '<path d="M6 2.5l3.5 3.5-3.5 3.5z" fill="#2e8b3a"/>\n'
        '<rect x="10" y="11" width="6" height="2" fill="#2a62c9"/>\n'
        '<path d="M10 8.5l-3.5 3.5 3.5 3.5z" fill="#2a62c9"/>\n'
    ),
    1: svg(WINDOW),
    2: svg(PAGE + PAGE_LINES + PEN),
    3: svg(FOLDER_CLOSED),
    # 4: page with a gear
    4: svg(
        PAGE
        + PAGE_LINES
        + '<circle cx="10.5" cy="11.5" r="3.4" fill="none" stroke="#4d5966" stroke-width="2" '
        'stroke-dasharray="1.5 1.2"/>\n'
        '<circle cx="10.5" cy="11.5" r="2.4" fill="#7c8896" stroke="#4d5966"/>\n'
        '<circle cx="10.5" cy="11.5" r="0.9" fill="#ffffff"/>\n'
    ),
    # 5: window with angle brackets
    5: svg(
        WINDOW
        + '<path d="M6 7.5l-2.5 2.5 2.5 2.5M10 7.5l2.5 2.5-2.5 2.5" fill="none" '
        'stroke="#b3261e" stroke-width="1.3" stroke-linecap="round" stroke-linejoin="round"/>\n'
    ),
    # 6: exports, two puzzle pieces, each drawn as a wide outline under its fill so
    # that knob and body read as one shape; the green knob sits over the blue piece
    6: svg(
        '<g fill="#1f4d91" stroke="#1f4d91" stroke-width="2"><rect x="9" y="6" width="6" '
        'height="8"/><circle cx="12" cy="4" r="2"/></g>\n'
        '<g fill="#3d7bd6"><rect x="9" y="6" width="6" height="8"/>'
        '<circle cx="12" cy="4" r="2"/></g>\n'
        '<g fill="#22702a" stroke="#22702a" stroke-width="2"><rect x="1" y="6" width="7" '
        'height="8"/><circle cx="4.5" cy="4" r="2"/><circle cx="9" cy="10" r="2"/></g>\n'
        '<g fill="#4caf50"><rect x="1" y="6" width="7" height="8"/>'
        '<circle cx="4.5" cy="4" r="2"/><circle cx="9" cy="10" r="2"/></g>\n'
    ),
    7: svg(FOLDER_OPEN),
    8: badge("LE", "#2f8f46", "#1c5a2b"),
    9: badge("NE", "#16868a", "#0d5558"),
    10: badge("PE", "#2a62c9", "#173d84"),
    # 11: landscape picture
    11: svg(
        '<rect x="0.5" y="1.5" width="15" height="13" fill="#bfe3ff" stroke="#5a6b7d"/>\n'
        '<circle cx="11.5" cy="5" r="1.8" fill="#ffd23f"/>\n'
        '<path d="M1 14l4.5-6 3 4 2-2.5 4.5 4.5z" fill="#3f9b4a"/>\n'
        '<path d="M1 14l4.5-6 2 2.7" fill="none" stroke="#2c6e34"/>\n'
    ),
    # 12: resources, a grid with a pen
    12: svg(
        '<rect x="0.5" y="1.5" width="13" height="12" fill="#ffffff" stroke="#5a6b7d"/>\n'
        '<rect x="1" y="2" width="12" height="2.5" fill="#c9d8ec"/>\n'
        '<path d="M0.5 4.5h13M0.5 7.5h13M0.5 10.5h13M5.5 2v11.5M9.5 2v11.5" stroke="#8797ab"/>\n'
        + PEN
    ),
    13: badge("W3", "#7b3fb0", "#4d2470"),
    # 14: certificate, a sheet with a seal
    14: svg(
        '<rect x="0.5" y="1.5" width="15" height="10" fill="#fff8e1" stroke="#8a7440"/>\n'
        '<path d="M2.5 4.5h11M2.5 6.5h6M2.5 8.5h5" stroke="#b59c5f"/>\n'
        '<path d="M10 11l-1 4.5 2-1 1 1.5 0.5-4zM13 11l1 4.5-2-1" fill="#c62828"/>\n'
        '<circle cx="11.5" cy="9.5" r="2.6" fill="#e53935" stroke="#8e1b1b"/>\n'
    ),
    15: badge("res", "#d9731a", "#8c4708"),
    16: badge("ELF", "#a33030", "#641b1b"),
    17: badge("DOS", "#4a4a4a", "#1f1f1f"),
}

APP_ICON = svg(
    '<defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="0">'
    '<stop offset="0" stop-color="#000000"/><stop offset="1" stop-color="#0000ff"/>'
    "</linearGradient></defs>\n"
    '<rect x="2" y="2" width="60" height="60" rx="10" fill="url(#g)"/>\n'
    '<path d="M14 10h24l10 10v34h-34z" fill="#ffffff"/>\n'
    '<path d="M38 10v10h10" fill="#c8d3e6"/>\n'
    '<g fill="#2a62c9"><rect x="19" y="24" width="8" height="4"/><rect x="30" y="24" width="12" '
    'height="4"/><rect x="19" y="32" width="14" height="4"/><rect x="36" y="32" width="6" '
    'height="4"/><rect x="19" y="40" width="6" height="4"/></g>\n'
    '<circle cx="40" cy="42" r="9" fill="#ffffff" fill-opacity="0.35" stroke="#ffd23f" '
    'stroke-width="4"/>\n'
    '<path d="M46.5 48.5l9 9" stroke="#ffd23f" stroke-width="6" stroke-linecap="round"/>\n',
    size=64,
)


def main():
    for index, text in IMAGES.items():
        with open(os.path.join(HERE, f"tree{index:02d}.svg"), "w") as f:
            f.write(text)
    with open(os.path.join(HERE, "ostrel.svg"), "w") as f:
        f.write(APP_ICON)


if __name__ == "__main__":
    main()
