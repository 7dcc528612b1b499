#!/usr/bin/python3
"""Writes one SVG per line of pipes.txt from pipe.svg.in: the stone column at that
height, with stone joints, weathering and growth of its own, placed at random from the
line's seed (the same file every run).

Usage: make_pipes.py pipe.svg.in pipes.txt OUT_DIR

Growth keeps off the rims and the shade below them, and nothing overlaps. Each picture
must look like itself: no two may share their barnacle layout, whether they are lined
up by their top ends (hanging side by side), by their bottom ends (standing on the
floor) or stretched to the same height. The script fails if two do; another seed in
pipes.txt mends that.
"""
import math
import random
import sys

WIDTH = 88
SHAFT_X0, SHAFT_X1 = 8, 80  # inside the outline
RIM = 22  # rows of each rim band
SHADE = 5  # rows of shade next to each rim
COURSE = 52  # rows of one pattern tile: two courses of stone

# name in the template, footprint radius, share of the picks
KINDS = [("barnacle", 5.4, 4), ("small-barnacle", 3.8, 3), ("coral", 7.8, 2), ("moss", 8.0, 2)]
BARNACLES = ("barnacle", "small-barnacle")
NEAR = 6.0  # px: a barnacle this close to one in another picture sits in the same place


def joints(rng):
    """Vertical joints of the two courses in one tile, staggered against each other."""
    top = [rng.uniform(10, 64)]
    bottom = []
    while len(bottom) < 2:
        x = rng.uniform(6, 68)
        if all(abs(x - other) > 12 for other in top + bottom):
            bottom.append(x)
    paths = [f"M{x:.1f},0.5 V26.5" for x in top] + [f"M{x:.1f},26.5 V52" for x in bottom]
    return " ".join(paths)


def weathering(rng, height):
    patches = []
    for _ in range(max(2, height // 60)):
        x = rng.uniform(SHAFT_X0, SHAFT_X1)
        y = rng.uniform(RIM, height - RIM)
        patches.append(
            f'  <ellipse cx="{x:.1f}" cy="{y:.1f}" rx="{rng.uniform(8, 16):.1f}" '
            f'ry="{rng.uniform(6, 12):.1f}" fill="#1b1815" '
            f'fill-opacity="{rng.uniform(0.12, 0.22):.2f}" clip-path="url(#stone)"/>'
        )
    return "\n".join(patches)


def pick_kind(rng):
    names = [name for name, _, weight in KINDS for _ in range(weight)]
    return rng.choice(names)


def footprint(kind):
    return next(radius for name, radius, _ in KINDS if name == kind)


def growth(rng, height):
    """(kind, x, y) for the shaft: about one growth every 20 rows, at least three, with
    barnacles now and then in clusters of two or three."""
    top, bottom = RIM + SHADE, height - RIM - SHADE
    wanted = max(3, round((bottom - top) / 20))
    placed = []

    def fits(kind, x, y):
        r = footprint(kind)
        return (
            SHAFT_X0 + r <= x <= SHAFT_X1 - r
            and top + r <= y <= bottom - r
            and all(math.dist((x, y), (px, py)) >= r + footprint(k) + 1 for k, px, py in placed)
        )

    tries = 0
    while len(placed) < wanted and tries < 5000:
        tries += 1
        # Two barnacles first: every picture has a barnacle layout of its own to show.
        kind = pick_kind(rng) if len(placed) >= 2 else "barnacle"
        x, y = rng.uniform(SHAFT_X0, SHAFT_X1), rng.uniform(top, bottom)
        if not fits(kind, x, y):
            continue
        placed.append((kind, x, y))
        if kind in BARNACLES and rng.random() < 0.4:
            for _ in range(rng.choice([1, 1, 2])):
                angle = rng.uniform(0, 2 * math.pi)
                near = footprint(kind) + footprint("small-barnacle") + 1.2
                nx, ny = x + near * math.cos(angle), y + near * math.sin(angle)
                if fits("small-barnacle", nx, ny):
                    placed.append(("small-barnacle", nx, ny))
    return placed


def rim_growth(rng, y):
    """One or two things on a rim band, centred on its middle row."""
    items = []
    for _ in range(rng.choice([1, 2])):
        kind = rng.choice(["coral", "small-barnacle", "small-barnacle"])
        for _ in range(100):
            x = rng.uniform(12, WIDTH - 12)
            if all(abs(x - other) > 20 for _, other in items):
                items.append((kind, x))
                break
    return "\n".join(f'  <use xlink:href="#{k}" x="{x:.1f}" y="{y + 11}"/>' for k, x in items)


def uses(items):
    return "\n".join(f'  <use xlink:href="#{k}" x="{x:.1f}" y="{y:.1f}"/>' for k, x, y in items)


def twins(a, b):
    """How many of the barnacles of the picture with fewer have a twin in the other, at
    most, when the two are lined up by their top ends (hanging side by side), by their
    bottom ends (standing on the floor), or stretched to the same height; and how many
    barnacles that picture has. Counted from the one with fewer, so that a crowd in the
    other cannot twin the same barnacle over and over."""
    (ha, ga), (hb, gb) = sorted([a, b], key=lambda p: sum(k in BARNACLES for k, _, _ in p[1]))
    spots_a = [(x, y) for k, x, y in ga if k in BARNACLES]
    spots_b = [(x, y) for k, x, y in gb if k in BARNACLES]
    lineups = [lambda y: y, lambda y: y + hb - ha, lambda y: y * hb / ha]
    most = max(
        sum(any(math.dist((x, move(y)), spot) < NEAR for spot in spots_b) for x, y in spots_a)
        for move in lineups
    )
    return most, len(spots_a)


def shared(a, b):
    """Whether two pictures' barnacles sit in the same places: half or more of the fewer
    barnacles, and at least two, with a twin."""
    count, fewer = twins(a, b)
    return count >= max(2, math.ceil(fewer / 2))


def main():
    template_path, list_path, out_dir = sys.argv[1:4]
    with open(template_path, encoding="utf-8") as f:
        template = f.read()
    layouts = {}
    with open(list_path, encoding="utf-8") as f:
        lines = [line.split() for line in f if line.strip() and not line.startswith("#")]
    for name, height, seed in lines:
        height = int(height)
        rng = random.Random(int(seed))
        items = growth(rng, height)
        layouts[name] = (height, items)
        svg = (
            template.replace("@HEIGHT@", str(height))
            .replace("@BOTTOM_RIM_Y@", str(height - RIM))
            .replace("@BOTTOM_SHADE_Y@", str(height - RIM - SHADE))
            .replace("@COURSE_Y@", f"{rng.uniform(0, COURSE):.1f}")
            .replace("@JOINTS@", joints(rng))
            .replace("@WEATHERING@", weathering(rng, height))
            .replace("@GROWTH@", uses(items))
            .replace("@TOP_RIM_GROWTH@", rim_growth(rng, 0))
            .replace("@BOTTOM_RIM_GROWTH@", rim_growth(rng, height - RIM))
        )
        with open(f"{out_dir}/{name}.svg", "w", encoding="utf-8") as out:
            out.write(svg)
        barnacles = sum(k in BARNACLES for k, _, _ in items)
        print(f"{name}: {height} px, {len(items)} growths, {barnacles} barnacles")

    names = sorted(layouts)
    pairs = [(a, b) for i, a in enumerate(names) for b in names[i + 1 :]]
    clashes = [(a, b) for a, b in pairs if shared(layouts[a], layouts[b])]
    most = max(pairs, key=lambda pair: twins(layouts[pair[0]], layouts[pair[1]]))
    count, fewer = twins(layouts[most[0]], layouts[most[1]])
    print(f"barnacle layouts: {len(pairs) - len(clashes)} of {len(pairs)} pairs apart; "
          f"most in the same place: {count} of {fewer} ({most[0]} and {most[1]})")
    for a, b in clashes:
        print(f"FAIL: {a} and {b} share a barnacle layout; give one another seed", file=sys.stderr)
    sys.exit(1 if clashes else 0)


if __name__ == "__main__":
    main()
