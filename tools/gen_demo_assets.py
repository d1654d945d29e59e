#!/usr/bin/python3
"""Draws the demo game's pictures into samples/demo/image/.

Run with Debian's Python (it has python3-png): /usr/bin/python3 tools/gen_demo_assets.py
Everything is drawn here from simple shapes and gradients, so the files stay small. The JPEG and the layered PSD
are converted from the drawn PNGs with ImageMagick (/usr/bin/convert) when it is installed.

  bg.png            800x600 sky, sun and hills (RGB)
  bg_dusk.jpg       the same scene at dusk, as JPEG
  chara_a.png       200x400 character with alpha (round head, dress)
  chara_b.png       200x400 second character with alpha (square head, coat)
  spark_1..8.png    96x96 frames of a turning, pulsing star with alpha (frame animation)
  rule_wipe.png     800x600 grey rule: left-to-right wipe
  rule_blinds.png   800x600 grey rule: horizontal blinds
  rule_dots.png     64x64 tileable grey rule: dots growing from their centres
  emblem.psd        128x128 layered PSD (a disc and a ring), RLE, from two drawn PNGs
"""
import math
import os
import shutil
import subprocess
import sys
import tempfile

import png

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
OUT = os.path.join(ROOT, "samples", "demo", "image")


def clamp(v):
    return 0 if v < 0 else 255 if v > 255 else int(v)


def mix(a, b, t):
    return tuple(clamp(x + (y - x) * t) for x, y in zip(a, b))


def coverage(d):
    """Anti-aliased coverage of a pixel whose centre lies d pixels inside an edge (d < 0: outside)."""
    return 0.0 if d <= -0.5 else 1.0 if d >= 0.5 else d + 0.5


def save(name, width, height, rows, mode):
    path = os.path.join(OUT, name)
    greyscale = mode == "L"
    alpha = mode == "RGBA"
    writer = png.Writer(width, height, greyscale=greyscale, alpha=alpha, compression=9)
    with open(path, "wb") as f:
        writer.write(f, rows)
    return path


def background(sky_top, sky_bottom, sun, hill_near, hill_far):
    w, h = 800, 600
    rows = []
    for y in range(h):
        sky = mix(sky_top, sky_bottom, y / 420.0)
        row = []
        for x in range(w):
            c = sky
            # The sun: a disc with a soft rim.
            d = 60 - math.hypot(x - 610, y - 130)
            if d > -0.5:
                c = mix(c, sun, coverage(d))
            # Far hills: a slow wave; near hills: a faster one.
            far = 380 + 40 * math.sin(x / 130.0)
            near = 450 + 30 * math.sin(x / 70.0 + 1.3)
            if y >= far - 0.5:
                c = mix(c, hill_far, coverage(y - far))
            if y >= near - 0.5:
                c = mix(c, hill_near, coverage(y - near))
            row.extend(c)
        rows.append(row)
    return w, h, rows


def character(body, accent, round_head):
    w, h = 200, 400
    skin = (250, 220, 190)
    rows = []
    for y in range(h):
        row = []
        for x in range(w):
            colour, a = (0, 0, 0), 0.0
            # Body: a trapezoid widening towards the bottom.
            if 150 <= y < 392:
                half = 40 + (y - 150) * 0.22
                a_body = coverage(half - abs(x - 100)) * coverage(391.5 - y)
                if a_body > 0:
                    stripe = accent if 200 <= y < 214 else body
                    colour, a = stripe, a_body
            # Head: a disc or a rounded square.
            if round_head:
                d = 55 - math.hypot(x - 100, y - 95)
            else:
                d = 50 - max(abs(x - 100), abs(y - 95))
            if d > -0.5:
                colour = mix(colour, skin, coverage(d)) if a > 0 else skin
                a = max(a, coverage(d))
                # Eyes.
                for ex in (80, 120):
                    if math.hypot(x - ex, y - 90) < 6:
                        colour = (40, 40, 60)
            row.extend(colour + (clamp(a * 255),))
        rows.append(row)
    return w, h, rows


def spark(frame, frames):
    w = h = 96
    turn = frame / frames * (2 * math.pi / 5)
    scale = 0.75 + 0.25 * math.sin(frame / frames * 2 * math.pi)
    rows = []
    for y in range(h):
        row = []
        for x in range(w):
            dx, dy = x + 0.5 - 48, y + 0.5 - 48
            r = math.hypot(dx, dy)
            ang = math.atan2(dy, dx) - turn
            # A five-pointed star: the radius swings between 16 and 40 with the angle.
            edge = (16 + 24 * (0.5 + 0.5 * math.cos(5 * ang)) ** 3) * scale + 6
            a = coverage(edge - r)
            glow = clamp(255 - r * 4)
            colour = (255, clamp(200 + glow * 0.2), clamp(80 + glow * 0.6))
            row.extend(colour + (clamp(a * 255),))
        rows.append(row)
    return w, h, rows


def rule_wipe():
    w, h = 800, 600
    row = [clamp(x * 255 / (w - 1)) for x in range(w)]
    return w, h, [row] * h


def rule_blinds():
    w, h = 800, 600
    rows = []
    for y in range(h):
        v = clamp((y % 40) * 255 / 39)
        rows.append([v] * w)
    return w, h, rows


def rule_dots():
    w = h = 64
    rows = []
    for y in range(h):
        row = []
        for x in range(w):
            # Distance to the nearest cell centre of a 16-pixel grid, so the tile repeats seamlessly.
            cx, cy = (x % 16) + 0.5 - 8, (y % 16) + 0.5 - 8
            row.append(clamp(math.hypot(cx, cy) * 255 / 11.4))
        rows.append(row)
    return w, h, rows


def emblem_layers(tmp):
    """Two 128x128 RGBA layers and their composite, for the layered PSD."""
    w = h = 128
    disc, ring, merged = [], [], []
    for y in range(h):
        rd, rr, rm = [], [], []
        for x in range(w):
            d = math.hypot(x + 0.5 - 64, y + 0.5 - 64)
            a1 = coverage(40 - d)
            a2 = coverage(6 - abs(d - 52))
            c1 = (60, 120, 220)
            c2 = (240, 200, 60)
            rd.extend(c1 + (clamp(a1 * 255),))
            rr.extend(c2 + (clamp(a2 * 255),))
            if a2 > 0:
                rm.extend(c2 + (clamp(a2 * 255),))
            else:
                rm.extend(c1 + (clamp(a1 * 255),))
        disc.append(rd)
        ring.append(rr)
        merged.append(rm)
    paths = []
    for name, rows in (("merged", merged), ("disc", disc), ("ring", ring)):
        p = os.path.join(tmp, name + ".png")
        with open(p, "wb") as f:
            png.Writer(w, h, greyscale=False, alpha=True).write(f, rows)
        paths.append(p)
    return paths


def main():
    os.makedirs(OUT, exist_ok=True)
    w, h, rows = background((70, 120, 200), (190, 220, 240), (255, 230, 120), (70, 140, 70), (110, 160, 120))
    save("bg.png", w, h, rows, "RGB")
    dusk = background((40, 30, 80), (240, 140, 90), (255, 120, 60), (40, 60, 50), (80, 70, 90))
    for name, (cw, ch, crows) in (("chara_a.png", character((200, 80, 120), (250, 240, 250), True)),
                                  ("chara_b.png", character((60, 90, 160), (230, 190, 60), False))):
        save(name, cw, ch, crows, "RGBA")
    frames = 8
    for i in range(frames):
        sw, sh, srows = spark(i, frames)
        save("spark_%d.png" % (i + 1), sw, sh, srows, "RGBA")
    for name, (rw, rh, rrows) in (("rule_wipe.png", rule_wipe()), ("rule_blinds.png", rule_blinds()),
                                  ("rule_dots.png", rule_dots())):
        save(name, rw, rh, rrows, "L")

    convert = shutil.which("convert") or "/usr/bin/convert"
    if not os.path.exists(convert):
        print("ImageMagick not found: bg_dusk.jpg and emblem.psd not made", file=sys.stderr)
        return
    with tempfile.TemporaryDirectory() as tmp:
        dusk_png = os.path.join(tmp, "dusk.png")
        with open(dusk_png, "wb") as f:
            png.Writer(dusk[0], dusk[1], greyscale=False).write(f, dusk[2])
        subprocess.run([convert, dusk_png, "-strip", "-quality", "80", os.path.join(OUT, "bg_dusk.jpg")], check=True)
        merged, disc, ring = emblem_layers(tmp)
        subprocess.run([convert, merged, disc, ring, "-compress", "RLE", os.path.join(OUT, "emblem.psd")],
                       check=True)


if __name__ == "__main__":
    main()
