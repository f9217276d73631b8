#!/usr/bin/env python3
"""Writes content/levels.json: the ring templates, colour presets, tuning and the 30 levels.

The levels are composed from a few readable patterns (clean rings, single blockers, walls with a
gap, spirals that step around the tower, checkerboards). The tower grows with the level; how
many rings carry obstacles and how wide they are follows the level's difficulty (DIFFICULTY,
0..1). The output is the file the designers edit by hand afterwards; re-running this script
overwrites it. Fixed seeds: the same file every time.

With --tune LEVELCHECK the difficulties are found again: for each level a bisection over the
difficulty plays drafts with the level checker's human finger (`--ramp`) until the level's
win rate is close to the ramp's target (97% on the first level falling evenly to 47% on the
last), keeping only drafts the steady 150 ms finger wins. It prints the new DIFFICULTY table
to paste below and writes the file.

  tools/levelcheck/generate_levels.py [content/levels.json] [--tune build/default/tools/levelcheck/levelcheck]
"""
import json
import os
import random
import re
import subprocess
import sys
import tempfile

TEMPLATES = [
    {"name": "Classic 12", "segments": 12, "innerRadius": 0.5, "outerRadius": 1.6, "height": 0.25,
     "startAngle": 0.0, "gapDegrees": 0.8},
    {"name": "Fine 16", "segments": 16, "innerRadius": 0.5, "outerRadius": 1.65, "height": 0.22,
     "startAngle": 0.0, "gapDegrees": 0.6},
    {"name": "Wide 8", "segments": 8, "innerRadius": 0.5, "outerRadius": 1.55, "height": 0.28,
     "startAngle": 22.5, "gapDegrees": 1.2},
]

PRESETS = [
    {"name": "Sunset", "start": "#ffb347", "end": "#ff5e62", "cameraStart": "#2b1b4a", "cameraEnd": "#8e5aa8"},
    {"name": "Lagoon", "start": "#5ee7df", "end": "#3a7bd5", "cameraStart": "#0f2027", "cameraEnd": "#2c5364"},
    {"name": "Mint", "start": "#c6ff8a", "end": "#1fa2a0", "cameraStart": "#143642", "cameraEnd": "#3b8f8a"},
    {"name": "Candy", "start": "#fbc2eb", "end": "#a18cd1", "cameraStart": "#2d1b3d", "cameraEnd": "#7a5a9e"},
    {"name": "Ember", "start": "#f9d423", "end": "#e65c00", "cameraStart": "#1f1c2c", "cameraEnd": "#5a4a66"},
    {"name": "Glacier", "start": "#e0f7fa", "end": "#4fc3f7", "cameraStart": "#0d1b2a", "cameraEnd": "#35577d"},
    {"name": "Berry", "start": "#ff758c", "end": "#8e2de2", "cameraStart": "#1a1033", "cameraEnd": "#56307a"},
    {"name": "Meadow", "start": "#e6fc79", "end": "#56ab2f", "cameraStart": "#10241a", "cameraEnd": "#3a6b45"},
]

TUNING = {
    "isOrthographicCamera": False,
    "comboStartColums": 2,
    "comboRequireColums": 20,
    "comboActiveTime": 2.5,
    "platformsRotationSpeed": 60.0,
    "playerFallTime": 0.05,
    "playerSafeTime": 0.05,
}

LEVELS = 30


def ring(segments, obstacles):
    cells = ["0"] * segments
    for i in obstacles:
        cells[i % segments] = "1"
    return "".join(cells)


def block(start, width):
    return [start + i for i in range(width)]


# Found with --tune (see above): [difficulty, variant] per level.
DIFFICULTY = [
    [0.3, 0], [0.1, 0], [0.4, 0], [0.4, 1], [0.3, 0], [-0.1, 0],  # levels 1-6
    [-0.1, 0], [-0.6, 1], [-0.2, 0], [0.1, 1], [0.3, 0], [0.2, 1],  # levels 7-12
    [0.1, 1], [0.2, 1], [0.2, 1], [0.1, 0], [0.4, 0], [0.3, 0],  # levels 13-18
    [0.2, 1], [-0.1, 1], [0.3, 0], [0.0, 0], [0.6, 1], [0.1, 0],  # levels 19-24
    [0.3, 1], [0.1, 0], [0.1, 1], [0.3, 0], [0.4, 1], [0.1, 1],  # levels 25-30
]

RAMP_RUNS = 40            # plays per draft while tuning (the checker's CI run uses the same)
RAMP_FIRST, RAMP_LAST = 97.0, 47.0


def ramp_target(number):
    return RAMP_FIRST + (RAMP_LAST - RAMP_FIRST) * (number - 1) / (LEVELS - 1)


def compose(level, rng, t):
    """Rings from the top for level number `level` (1-based) at difficulty `t` (0..1)."""
    template = [0, 0, 0, 2, 0, 1][level % 6] if level > 2 else 0
    segments = TEMPLATES[template]["segments"]
    count = round(22 + 3.5 * (level - 1))      # 22 .. 124
    share = max(0.03, 0.14 + 0.56 * t)         # rings that carry obstacles (below 0: fewer still)
    t = max(t, 0.0)
    widest = max(1, round(segments * (0.17 + 0.33 * t)))  # widest obstacle block
    rings = []
    # A clean start: the ball's first rings never punish the first press.
    for _ in range(3):
        rings.append(ring(segments, []))
    while len(rings) < count:
        left = count - len(rings)
        pattern = rng.random()
        if rng.random() > share:
            run = rng.randint(1, 3 if t < 0.5 else 2)
            for _ in range(min(run, left)):
                rings.append(ring(segments, []))
        elif pattern < 0.35:
            # Single blockers at random places.
            width = rng.randint(1, widest)
            rings.append(ring(segments, block(rng.randrange(segments), width)))
        elif pattern < 0.6:
            # A wall with one gap: the gap drifts a little from ring to ring.
            gap = max(2, segments - widest - rng.randint(0, 2))
            start = rng.randrange(segments)
            for _ in range(min(rng.randint(2, 3 + round(3 * t)), left)):
                rings.append(ring(segments, block(start + gap, segments - gap)))
                start += rng.choice([-1, 0, 1])
        elif pattern < 0.85:
            # A spiral: one block stepping around the tower.
            width = rng.randint(1, max(1, widest - 1))
            start = rng.randrange(segments)
            step = rng.choice([-1, 1])
            for _ in range(min(rng.randint(3, 4 + round(4 * t)), left)):
                rings.append(ring(segments, block(start, width)))
                start += step
        else:
            # Alternating teeth (only once the player has warmed up).
            if t < 0.3:
                rings.append(ring(segments, block(rng.randrange(segments), 1)))
            else:
                every = rng.choice([3, 4]) if segments >= 12 else 2
                offset = rng.randrange(every)
                rings.append(ring(segments, [i for i in range(segments) if i % every == offset]))
    # The last ring is the win: keep it clean so the level ends on a smash.
    rings[-1] = ring(segments, [])
    return template, rings


def density(rings):
    return sum(r.count("1") for r in rings) / sum(len(r) for r in rings)


def target_density(t):
    """Share of obstacle segments a difficulty aims at: a trickle at 0, a third at 1."""
    return 0.03 + 0.30 * t ** 1.15 if t >= 0 else max(0.004, 0.03 + 0.05 * t)


def level_at(number, t, variant=0):
    # Each level has its own generator, so tuning one level leaves the others as they are;
    # among a few drafts the one closest to the difficulty's density is kept. A variant is
    # another generator for the same level.
    rng = random.Random(7919 * number + 17 + 104729 * variant)
    drafts = [compose(number, rng, t) for _ in range(12)]
    template, rings = min(drafts, key=lambda d: abs(density(d[1]) - target_density(t)))
    return {"name": f"Level {number}", "template": template, "ringsFromTop": rings}


def database(levels):
    return {
        "_readme": [
            "Ringfall level database. Each level names a ring template by index and lists its rings",
            "from the top (where the ball starts) to the bottom. One character per segment, in the",
            "template's segment order: 0 normal (breakable, tinted), 1 obstacle (kills the ball on a",
            "press), 2-9 leave the segment as it is. A ring may be shorter than its template, never",
            "longer. Check the file with: build/default/tools/levelcheck/levelcheck content/levels.json",
        ],
        "tuning": TUNING,
        "templates": TEMPLATES,
        "presets": PRESETS,
        "levels": levels,
    }


def write(path, levels):
    with open(path, "w") as f:
        f.write(json.dumps(database(levels), indent=2) + "\n")


def measure(levelcheck, levels, number):
    """(human win rate in %, won by the steady finger) of level `number` in `levels`."""
    with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as f:
        path = f.name
    try:
        write(path, levels)
        out = subprocess.run([levelcheck, path, "--level", str(number), "--ramp", str(RAMP_RUNS)],
                             capture_output=True, text=True).stdout
    finally:
        os.unlink(path)
    steady = re.search(r"(\d+) not won at", out)
    rate = re.search(r"^%d\s+(\d+)%%" % number, out, re.M)
    return (float(rate.group(1)) if rate else 0.0), bool(steady and steady.group(1) == "0")


def tune(levelcheck, levels):
    table = []
    grid = [round(-0.6 + 0.1 * i, 2) for i in range(17)]  # -0.6 .. 1.0
    for number in range(1, LEVELS + 1):
        target = ramp_target(number)
        best = None
        for t in grid:
            for variant in range(2):
                levels[number - 1] = level_at(number, t, variant)
                rate, steady = measure(levelcheck, levels, number)
                if steady and (best is None or abs(rate - target) < abs(best[2] - target)):
                    best = (t, variant, rate)
        t, variant, rate = best if best else (0.0, 0, 0.0)
        levels[number - 1] = level_at(number, t, variant)
        table.append([t, variant])
        print(f"level {number:2d}: difficulty {t:.2f} variant {variant}, won {rate:.0f}% (target {target:.0f}%)",
              flush=True)
    print("DIFFICULTY = " + json.dumps(table))
    return levels


def main():
    args = [a for a in sys.argv[1:]]
    levelcheck = None
    if "--tune" in args:
        i = args.index("--tune")
        levelcheck = args[i + 1]
        del args[i:i + 2]
    out = args[0] if args else "content/levels.json"
    levels = [level_at(number, *DIFFICULTY[number - 1]) for number in range(1, LEVELS + 1)]
    if levelcheck:
        levels = tune(levelcheck, levels)
    # One ring per line keeps the file readable and diffable.
    write(out, levels)


if __name__ == "__main__":
    main()
