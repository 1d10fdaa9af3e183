#!/usr/bin/env python3
# Draws the installer's logo (res/logo.bmp) and class icon (res/app.ico): the same bytes on every run.
"""The motif is a lens aperture: six shaded blades around a hexagonal opening, inside a dark ring.

The logo puts it beside the word "Pexolan" in a small hand-made pixel font, over the dialog's white
background; the icon is the aperture alone, with its corners transparent. Shapes are sampled several
times per pixel and then reduced to the colour table that each format asks for.
"""

import math
import os
import struct
import sys

WHITE = (255, 255, 255)
NAVY = (27, 42, 84)
RING_LIGHT = (78, 104, 160)
OPENING_CENTRE = (40, 66, 120)
OPENING_EDGE = (12, 20, 46)
BLADE_DARK = (22, 70, 128)
BLADE_LIGHT = (76, 170, 222)
SEAM = (200, 226, 244)
TEXT_TOP = (24, 46, 102)
TEXT_BOTTOM = (34, 96, 168)
TAGLINE = (44, 150, 200)

# Light falls from the upper left, so the blades facing it are the bright ones.
LIGHT_ANGLE = math.radians(-135.0)
# Turns the whole aperture so that no blade edge lies flat.
APERTURE_TWIST = math.radians(12.0)


def mix(a, b, t):
    t = min(1.0, max(0.0, t))
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def aperture_sample(x, y, radius):
    """Colour and coverage (0 or 1) of one sample point, with the aperture's centre at the origin."""
    rho = math.hypot(x, y)
    if rho > radius:
        return None
    ring = radius * 0.13 + 0.35
    if rho > radius - ring:
        # A thin bevel on the ring catches the light on the upper-left side.
        t = (rho - (radius - ring)) / ring
        facing = 0.5 + 0.5 * math.cos(math.atan2(y, x) - LIGHT_ANGLE)
        return mix(NAVY, RING_LIGHT, facing * (1.0 - abs(2.0 * t - 1.0)) * 0.9)
    r0 = radius * 0.36
    phi = math.atan2(y, x) - APERTURE_TWIST
    normals = [(math.cos(phi_k), math.sin(phi_k)) for phi_k in (k * math.pi / 3.0 for k in range(6))]
    px = rho * math.cos(phi)
    py = rho * math.sin(phi)
    reach = [n[0] * px + n[1] * py for n in normals]
    if max(reach) <= r0:
        # The opening: dark glass behind the blades, with one glint towards the light.
        t = rho / (r0 / math.cos(math.pi / 6.0))
        colour = mix(OPENING_CENTRE, OPENING_EDGE, t)
        glint = math.hypot(x + r0 * 0.32, y + r0 * 0.32) / (r0 * 0.34)
        if glint < 1.0:
            colour = mix(WHITE, colour, glint * glint)
        return colour
    # Every blade edge is one straight line tangent to the opening; past the opening's corner it
    # becomes the seam between two blades, which turns the blades into a pinwheel.
    turn = math.acos(min(1.0, r0 / rho))
    blade = (int(math.floor((phi - turn) / (math.pi / 3.0))) + 1) % 6
    own_edge = reach[blade] - r0
    other_edge = r0 - reach[(blade - 1) % 6]
    seam_width = radius * 0.035 + 0.12
    if own_edge < seam_width or other_edge < seam_width:
        return SEAM
    facing = 0.5 + 0.5 * math.cos((blade + 0.5) * math.pi / 3.0 + APERTURE_TWIST - LIGHT_ANGLE)
    base = mix(BLADE_DARK, BLADE_LIGHT, 0.15 + 0.85 * facing)
    # The next blade overlaps this one along its straight edge and casts a soft shadow on it.
    shade = min(1.0, other_edge / (radius * 0.45))
    return mix(mix(base, NAVY, 0.45), base, shade)


def render(width, height, shape, samples):
    """Average samples x samples points per pixel; returns rows of (rgb, coverage)."""
    rows = []
    for j in range(height):
        row = []
        for i in range(width):
            acc = [0.0, 0.0, 0.0]
            hits = 0
            for sj in range(samples):
                for si in range(samples):
                    colour = shape(i + (si + 0.5) / samples, j + (sj + 0.5) / samples)
                    if colour is not None:
                        hits += 1
                        for c in range(3):
                            acc[c] += colour[c]
            cover = hits / float(samples * samples)
            rgb = tuple(acc[c] / hits for c in range(3)) if hits else WHITE
            row.append((rgb, cover))
        rows.append(row)
    return rows


# A bold pixel font of two-pixel stems: capitals 11 rows high, small letters 8, one shared baseline.
LARGE_GLYPHS = {
    'P': ["######.",
          "##...##",
          "##...##",
          "##...##",
          "######.",
          "##.....",
          "##.....",
          "##.....",
          "##.....",
          "##.....",
          "##....."],
    'e': [".####.",
          "##..##",
          "##..##",
          "######",
          "##....",
          "##....",
          "##..##",
          ".####."],
    'x': ["##..##",
          "##..##",
          ".####.",
          "..##..",
          "..##..",
          ".####.",
          "##..##",
          "##..##"],
    'o': [".####.",
          "##..##",
          "##..##",
          "##..##",
          "##..##",
          "##..##",
          "##..##",
          ".####."],
    'l': ["##",
          "##",
          "##",
          "##",
          "##",
          "##",
          "##",
          "##",
          "##",
          "##",
          "##"],
    'a': [".####.",
          "....##",
          "....##",
          ".#####",
          "##..##",
          "##..##",
          "##..##",
          ".#####"],
    'n': ["#####.",
          "##..##",
          "##..##",
          "##..##",
          "##..##",
          "##..##",
          "##..##",
          "##..##"],
}

# Small capitals, 5 rows high and mostly 3 wide, for the line under the name.
SMALL_GLYPHS = {
    'P': ["##.", "#.#", "##.", "#..", "#.."],
    'L': ["#..", "#..", "#..", "#..", "###"],
    'U': ["#.#", "#.#", "#.#", "#.#", "###"],
    'G': [".##", "#..", "#.#", "#.#", ".##"],
    'I': ["###", ".#.", ".#.", ".#.", "###"],
    'N': ["#..#", "##.#", "#.##", "#..#", "#..#"],
    'S': [".##", "#..", ".#.", "..#", "##."],
}


def text_pixels(text, glyphs, left, baseline, spacing):
    """Set pixels of a text as {(x, y): row within the tallest glyph, counted from its top}."""
    tallest = max(len(g) for g in glyphs.values())
    pixels = {}
    x = left
    for ch in text:
        glyph = glyphs[ch]
        top = baseline - len(glyph) + 1
        for r, line in enumerate(glyph):
            for c, cell in enumerate(line):
                if cell == '#':
                    pixels[(x + c, top + r)] = (top + r) - (baseline - tallest + 1)
        x += len(glyph[0]) + spacing
    return pixels, x - spacing


def logo_pixels():
    width, height = 88, 31
    centre = 15.5
    radius = 14.6
    art = render(width, height, lambda x, y: aperture_sample(x - centre, y - centre, radius), 6)
    image = [[mix(WHITE, rgb, cover) for rgb, cover in row] for row in art]

    name, name_right = text_pixels("Pexolan", LARGE_GLYPHS, 35, 15, 2)
    for (x, y), r in name.items():
        image[y][x] = mix(TEXT_TOP, TEXT_BOTTOM, r / 10.0)
    tag, tag_right = text_pixels("PLUGINS", SMALL_GLYPHS, 35, 24, 1)
    for (x, y), _ in tag.items():
        image[y][x] = TAGLINE
    # A hairline from the small word to the end of the name ties the two lines together.
    for x in range(tag_right + 3, name_right + 1):
        image[22][x] = mix(WHITE, TAGLINE, 0.55)
    return width, height, [[tuple(int(round(c)) for c in px) for px in row] for row in image]


def reduce_colours(colours_with_counts, limit):
    """Median cut over the distinct colours; each box keeps its most frequent colour, so flat areas stay exact."""
    boxes = [sorted(colours_with_counts)]
    while len(boxes) < limit:
        best = None
        for index, box in enumerate(boxes):
            if len(box) < 2:
                continue
            spans = [max(c[0][k] for c in box) - min(c[0][k] for c in box) for k in range(3)]
            span = max(spans)
            if best is None or span > best[0]:
                best = (span, index, spans.index(span))
        if best is None:
            break
        _, index, channel = best
        box = sorted(boxes.pop(index), key=lambda c: (c[0][channel], c[0]))
        half = len(box) // 2
        boxes.insert(index, box[half:])
        boxes.insert(index, box[:half])
    palette = []
    for box in boxes:
        palette.append(max(box, key=lambda c: (c[1], c[0]))[0])
    return sorted(set(palette), key=lambda c: (sum(c), c))


def nearest(palette, colour, cache):
    hit = cache.get(colour)
    if hit is None:
        hit = min(range(len(palette)),
                  key=lambda i: sum((palette[i][k] - colour[k]) ** 2 for k in range(3)))
        cache[colour] = hit
    return hit


def write_logo(path):
    width, height, image = logo_pixels()
    counts = {}
    for row in image:
        for px in row:
            counts[px] = counts.get(px, 0) + 1
    palette = reduce_colours(list(counts.items()), 256)
    cache = {}
    table = b''.join(bytes((c[2], c[1], c[0], 0)) for c in palette)
    table += bytes(4 * (256 - len(palette)))
    stride = (width + 3) & ~3
    bits = bytearray()
    for row in reversed(image):  # bottom-up
        line = bytes(nearest(palette, px, cache) for px in row)
        bits += line + bytes(stride - width)
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 8, 0, len(bits), 2835, 2835, 256, 0)
    offset = 14 + len(info) + len(table)
    header = b'BM' + struct.pack('<IHHI', offset + len(bits), 0, 0, offset)
    with open(path, 'wb') as f:
        f.write(header + info + table + bytes(bits))
    return width, height, image, palette


def write_icon(path):
    size = 32
    centre = 16.0
    radius = 15.4
    art = render(size, size, lambda x, y: aperture_sample(x - centre, y - centre, radius), 6)
    # Pixels mostly outside the circle become transparent; the ring is dark, so the cut edge stays clean.
    opaque = [[cover >= 0.5 for _, cover in row] for row in art]
    image = [[mix(NAVY, rgb, cover) for rgb, cover in row] for row in art]
    counts = {}
    for j in range(size):
        for i in range(size):
            if opaque[j][i]:
                px = tuple(int(round(c)) for c in image[j][i])
                image[j][i] = px
                counts[px] = counts.get(px, 0) + 1
    # Entry 0 is black, what the transparent pixels hold under their mask bit.
    palette = [(0, 0, 0)] + reduce_colours(list(counts.items()), 15)
    palette += [(0, 0, 0)] * (16 - len(palette))
    cache = {}
    xor_bits = bytearray()
    and_bits = bytearray()
    for j in reversed(range(size)):  # bottom-up
        nibbles = []
        mask = 0
        for i in range(size):
            if opaque[j][i]:
                nibbles.append(1 + nearest(palette[1:], image[j][i], cache))
            else:
                nibbles.append(0)
                mask |= 1 << (31 - i)
        for i in range(0, size, 2):
            xor_bits.append((nibbles[i] << 4) | nibbles[i + 1])
        and_bits += struct.pack('>I', mask)
    table = b''.join(bytes((c[2], c[1], c[0], 0)) for c in palette)
    info = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 4, 0, len(xor_bits) + len(and_bits), 0, 0, 16, 0)
    image_bytes = info + table + bytes(xor_bits) + bytes(and_bits)
    directory = struct.pack('<HHH', 0, 1, 1)
    entry = struct.pack('<BBBBHHII', size, size, 16, 0, 1, 4, len(image_bytes), 6 + 16)
    with open(path, 'wb') as f:
        f.write(directory + entry + image_bytes)


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, 'res')
    write_logo(os.path.join(out, 'logo.bmp'))
    write_icon(os.path.join(out, 'app.ico'))


if __name__ == '__main__':
    main()
