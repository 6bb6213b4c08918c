#!/usr/bin/env python3
"""Draws the program's pictures (24-bit BMP) and synthesises its sounds (16-bit PCM WAV).

Only the standard library is used, and the output is the same on every run, so the files in
assets/ can be regenerated and compared. Usage:

    python3 tools/asset-gen/make_assets.py [output folder]   (default: assets/ of the repository)

Pictures:
  connect_*.bmp              signal quality, 64 x 28, drawn at the signal slot
  play/pause/stop/no_signal  session state, 19 x 21, drawn at the status slot
  white19x21.bmp             blank status slot
  nmd.bmp, mmd.bmp           the two headset models, 100 x 165
  clean_the_contacts.bmp     hint after a lost EEG signal, 100 x 165
  check_the_battery.bmp      hint after a lost radio link, 100 x 165
  stillpoint.bmp             program icon, 64 x 64
Icon of the desktop launcher (the same drawing, transparent around the disc), in icons/hicolor/:
  scalable/apps/stillpoint.svg, NxN/apps/stillpoint.png for N = 16, 24, 32, 48, 64, 128, 256
Sounds (mono, 22050 Hz):
  ton.wav, noise.wav         threshold sounds, looped seamlessly
  connect.wav, xylophone.wav, bells.wav, stopsession.wav, signallost.wav   one-shot sounds
"""

import math
import os
import random
import struct
import sys
import wave
import zlib

WHITE = (255, 255, 255)


# ---------------------------------------------------------------------------------------------
# Pictures


class Canvas:
    """An RGB picture with anti-aliased shapes drawn by coverage (distance to the shape's edge)."""

    def __init__(self, width, height, background=WHITE):
        self.w = width
        self.h = height
        self.px = [[list(background) for _ in range(width)] for _ in range(height)]

    def blend(self, x, y, color, alpha):
        if alpha <= 0 or not (0 <= x < self.w and 0 <= y < self.h):
            return
        alpha = min(alpha, 1.0)
        p = self.px[y]
        p[x] = [round(p[x][i] * (1 - alpha) + color[i] * alpha) for i in range(3)]

    def shape(self, distance, color, box=None, opacity=1.0):
        """Fills every pixel whose centre lies inside the shape; distance(x, y) < 0 inside."""
        x0, y0, x1, y1 = box if box else (0, 0, self.w, self.h)
        for y in range(max(0, int(y0)), min(self.h, int(math.ceil(y1)) + 1)):
            for x in range(max(0, int(x0)), min(self.w, int(math.ceil(x1)) + 1)):
                d = distance(x + 0.5, y + 0.5)
                self.blend(x, y, color, opacity * min(1.0, max(0.0, 0.5 - d)))

    def circle(self, cx, cy, r, color, opacity=1.0):
        self.shape(lambda x, y: math.hypot(x - cx, y - cy) - r, color,
                   (cx - r - 1, cy - r - 1, cx + r + 1, cy + r + 1), opacity)

    def ring(self, cx, cy, r, width, color, opacity=1.0):
        self.shape(lambda x, y: abs(math.hypot(x - cx, y - cy) - r) - width / 2, color,
                   (cx - r - width, cy - r - width, cx + r + width, cy + r + width), opacity)

    def rect(self, x0, y0, x1, y1, color, radius=0.0, opacity=1.0):
        def dist(x, y):
            qx = max(abs(x - (x0 + x1) / 2) - (x1 - x0) / 2 + radius, 0.0)
            qy = max(abs(y - (y0 + y1) / 2) - (y1 - y0) / 2 + radius, 0.0)
            inner = min(max(abs(x - (x0 + x1) / 2) - (x1 - x0) / 2 + radius,
                            abs(y - (y0 + y1) / 2) - (y1 - y0) / 2 + radius), 0.0)
            return math.hypot(qx, qy) + inner - radius
        self.shape(dist, color, (x0 - 1, y0 - 1, x1 + 1, y1 + 1), opacity)

    def line(self, ax, ay, bx, by, width, color, opacity=1.0):
        def dist(x, y):
            dx, dy = bx - ax, by - ay
            t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy or 1)))
            return math.hypot(x - ax - t * dx, y - ay - t * dy) - width / 2
        pad = width + 1
        self.shape(dist, color, (min(ax, bx) - pad, min(ay, by) - pad,
                                 max(ax, bx) + pad, max(ay, by) + pad), opacity)

    def arc(self, cx, cy, r, width, start_deg, end_deg, color, opacity=1.0):
        """A stroke along the circle from start to end angle (degrees, 0 = right, 90 = up)."""
        a0, a1 = math.radians(start_deg), math.radians(end_deg)

        def dist(x, y):
            ang = math.atan2(cy - y, x - cx)
            while ang < a0:
                ang += 2 * math.pi
            if ang <= a1:
                return abs(math.hypot(x - cx, y - cy) - r) - width / 2
            ends = [(cx + r * math.cos(a), cy - r * math.sin(a)) for a in (a0, a1)]
            return min(math.hypot(x - ex, y - ey) for ex, ey in ends) - width / 2
        self.shape(dist, color, (cx - r - width, cy - r - width, cx + r + width, cy + r + width),
                   opacity)

    def polygon(self, points, color, opacity=1.0):
        def dist(x, y):
            inside = False
            best = float("inf")
            n = len(points)
            for i in range(n):
                ax, ay = points[i]
                bx, by = points[(i + 1) % n]
                if (ay > y) != (by > y) and x < (bx - ax) * (y - ay) / (by - ay) + ax:
                    inside = not inside
                dx, dy = bx - ax, by - ay
                t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
                best = min(best, math.hypot(x - ax - t * dx, y - ay - t * dy))
            return -best if inside else best
        xs = [p[0] for p in points]
        ys = [p[1] for p in points]
        self.shape(dist, color, (min(xs) - 1, min(ys) - 1, max(xs) + 1, max(ys) + 1), opacity)

    def vertical_gradient(self, top, bottom):
        for y in range(self.h):
            t = y / max(1, self.h - 1)
            c = [round(top[i] + (bottom[i] - top[i]) * t) for i in range(3)]
            for x in range(self.w):
                self.px[y][x] = list(c)

    def save_bmp(self, path):
        row_bytes = (self.w * 3 + 3) & ~3
        data = bytearray()
        for y in range(self.h - 1, -1, -1):  # bottom-up rows
            row = bytearray()
            for r, g, b in self.px[y]:
                row += bytes((b, g, r))
            row += b"\0" * (row_bytes - len(row))
            data += row
        header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(data), 0, 0, 14 + 40)
        info = struct.pack("<IiiHHIIiiII", 40, self.w, self.h, 1, 24, 0, len(data),
                           2835, 2835, 0, 0)
        with open(path, "wb") as f:
            f.write(header + info + data)


SAGE = (96, 160, 120)
TEAL = (64, 150, 160)
AMBER = (226, 168, 64)
SOFT_RED = (204, 92, 84)
SLATE = (110, 120, 135)
PALE = (222, 226, 232)
INK = (70, 78, 92)


def signal_picture(bars_lit, color, crossed=False, dim=False):
    """Four rising bars beside a small sensor dot; 64 x 28."""
    c = Canvas(64, 28)
    c.circle(9, 14, 5, (color if not dim else PALE))
    c.ring(9, 14, 8, 1.4, (color if not dim else PALE), 0.6)
    for i in range(4):
        x0 = 24 + i * 9
        top = 20 - i * 5
        lit = i < bars_lit
        c.rect(x0, top, x0 + 6, 24, color if lit else PALE, radius=1.5)
    if crossed:
        c.line(23, 6, 57, 25, 2.2, SOFT_RED)
    return c


def status_picture(kind):
    """19 x 21 session-state pictures."""
    c = Canvas(19, 21)
    if kind == "white":
        return c
    if kind == "play":
        c.circle(9.5, 10.5, 9, SAGE)
        c.polygon([(7, 6), (7, 15), (14.5, 10.5)], WHITE)
    elif kind == "pause":
        c.circle(9.5, 10.5, 9, AMBER)
        c.rect(6, 6, 8.5, 15, WHITE, radius=0.8)
        c.rect(10.5, 6, 13, 15, WHITE, radius=0.8)
    elif kind == "stop":
        c.circle(9.5, 10.5, 9, SLATE)
        c.rect(6, 7, 13, 14, WHITE, radius=1.2)
    elif kind == "no_signal":
        c.circle(9.5, 10.5, 9, SOFT_RED)
        c.line(5, 11, 8, 8, 1.4, WHITE)
        c.line(8, 8, 11, 13, 1.4, WHITE)
        c.line(11, 13, 14, 10, 1.4, WHITE)
        c.line(4.5, 16, 14.5, 5, 1.6, WHITE)
    return c


def headset_base(c, band_color, accent):
    """A headband seen from the front: the arc, the forehead sensor arm and the ear clip."""
    c.vertical_gradient((250, 251, 253), (236, 241, 246))
    c.arc(50, 78, 38, 9, 10, 170, band_color)           # headband
    c.rect(6, 74, 20, 104, band_color, radius=5)        # left pod (electronics)
    c.rect(80, 74, 94, 104, band_color, radius=5)       # right pod
    c.circle(13, 89, 3, accent)                         # power light
    c.line(18, 60, 44, 48, 3, band_color)                # sensor arm
    c.circle(46, 47, 5, (190, 196, 204))                # forehead sensor
    c.circle(46, 47, 2.5, (150, 158, 168))
    c.line(87, 104, 87, 122, 2, band_color)             # clip cable
    c.rect(80, 122, 94, 136, (190, 196, 204), radius=3) # ear clip
    c.circle(84, 129, 1.8, (150, 158, 168))
    c.circle(90, 129, 1.8, (150, 158, 168))


def headset_picture(band_color, accent, badge):
    c = Canvas(100, 165)
    headset_base(c, band_color, accent)
    # model badge: one or two dots under the headset
    for i in range(badge):
        c.circle(50 + (i - (badge - 1) / 2) * 12, 152, 4, accent)
    return c


def clean_contacts_picture():
    c = Canvas(100, 165)
    headset_base(c, SLATE, SOFT_RED)
    for cx, cy in ((46, 47), (84, 129), (90, 129)):
        c.ring(cx, cy, 9 if cy < 100 else 6, 1.6, TEAL, 0.9)
    # a small wipe pad with sparkles
    c.rect(24, 138, 60, 156, (240, 244, 248), radius=3)
    c.rect(24, 138, 60, 156, TEAL, radius=3, opacity=0.25)
    for sx, sy, s in ((66, 140, 4), (74, 150, 3), (56, 28, 4)):
        c.line(sx - s, sy, sx + s, sy, 1.2, TEAL)
        c.line(sx, sy - s, sx, sy + s, 1.2, TEAL)
    return c


def check_battery_picture():
    c = Canvas(100, 165)
    c.vertical_gradient((250, 251, 253), (236, 241, 246))
    # battery body with a low charge
    c.rect(28, 40, 72, 126, INK, radius=6)
    c.rect(32, 44, 68, 122, (250, 251, 253), radius=4)
    c.rect(40, 32, 60, 41, INK, radius=2)
    c.rect(36, 106, 64, 118, SOFT_RED, radius=2)
    # radio waves under the battery
    for r, o in ((8, 0.9), (14, 0.6), (20, 0.35)):
        c.arc(50, 150, r, 2, 45, 135, TEAL, o)
    c.circle(50, 150, 2.5, TEAL)
    return c


# The program icon on a 64-unit square: a pale disc, three teal rings fading outwards, a purple centre.
ICON_DISC = (32, 32, 30, (236, 242, 246))
ICON_RINGS = ((26, 0.25), (19, 0.45), (12, 0.7))
ICON_RING_WIDTH = 2.2
ICON_CENTRE = (32, 32, 5, (128, 0, 128))
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)


def icon_picture():
    c = Canvas(64, 64)
    cx, cy, r, color = ICON_DISC
    c.circle(cx, cy, r, color)
    for r, o in ICON_RINGS:
        c.ring(32, 32, r, ICON_RING_WIDTH, TEAL, o)
    cx, cy, r, color = ICON_CENTRE
    c.circle(cx, cy, r, color)
    return c


def icon_svg():
    def hex_color(color):
        return "#%02x%02x%02x" % color
    cx, cy, r, color = ICON_DISC
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">',
             '  <circle cx="%g" cy="%g" r="%g" fill="%s"/>' % (cx, cy, r, hex_color(color))]
    for r, o in ICON_RINGS:
        lines.append('  <circle cx="32" cy="32" r="%g" fill="none" stroke="%s" stroke-width="%g" '
                     'stroke-opacity="%g"/>' % (r, hex_color(TEAL), ICON_RING_WIDTH, o))
    cx, cy, r, color = ICON_CENTRE
    lines.append('  <circle cx="%g" cy="%g" r="%g" fill="%s"/>' % (cx, cy, r, hex_color(color)))
    lines.append("</svg>")
    return "\n".join(lines) + "\n"


def icon_rgba(size):
    """The icon at size x size pixels, transparent outside the disc: rows of (r, g, b, a) floats 0..1."""
    scale = size / 64.0
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            # the pixel's centre in icon units; coverage from the distance in pixels to each edge
            ux, uy = (x + 0.5) / scale, (y + 0.5) / scale
            rgb, alpha = [0.0, 0.0, 0.0], 0.0

            def over(color, coverage, opacity=1.0):
                nonlocal alpha
                coverage = opacity * max(0.0, min(coverage, 1.0))
                if coverage <= 0:
                    return
                out_alpha = coverage + alpha * (1 - coverage)
                for i in range(3):
                    rgb[i] = (color[i] / 255.0 * coverage + rgb[i] * alpha * (1 - coverage)) / out_alpha
                alpha = out_alpha

            dist = math.hypot(ux - 32, uy - 32)
            cx, cy, r, color = ICON_DISC
            over(color, 0.5 - (dist - r) * scale)
            for r, o in ICON_RINGS:
                over(TEAL, 0.5 - (abs(dist - r) - ICON_RING_WIDTH / 2) * scale, o)
            cx, cy, r, color = ICON_CENTRE
            over(color, 0.5 - (dist - r) * scale)
            row.append((rgb[0], rgb[1], rgb[2], alpha))
        rows.append(row)
    return rows


def save_png(path, rows):
    """8-bit RGBA PNG, no filtering; the same bytes on every run."""
    raw = bytearray()
    for row in rows:
        raw.append(0)
        for r, g, b, a in row:
            raw += bytes(round(v * 255) for v in (r, g, b, a))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    header = struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def make_icons(folder):
    scalable = os.path.join(folder, "hicolor", "scalable", "apps")
    os.makedirs(scalable, exist_ok=True)
    with open(os.path.join(scalable, "stillpoint.svg"), "w", encoding="utf-8", newline="\n") as f:
        f.write(icon_svg())
    for size in ICON_SIZES:
        apps = os.path.join(folder, "hicolor", "%dx%d" % (size, size), "apps")
        os.makedirs(apps, exist_ok=True)
        save_png(os.path.join(apps, "stillpoint.png"), icon_rgba(size))


def make_images(folder):
    os.makedirs(folder, exist_ok=True)
    pictures = {
        "connect_nosignal0": signal_picture(0, SLATE, crossed=True, dim=True),
        "connect_nosignal1": signal_picture(0, SOFT_RED, crossed=True),
        "connect_2dots3": signal_picture(2, AMBER),
        "connect_3dots4": signal_picture(3, TEAL),
        "connect_ok5": signal_picture(4, SAGE),
        "play": status_picture("play"),
        "pause": status_picture("pause"),
        "stop": status_picture("stop"),
        "no_signal": status_picture("no_signal"),
        "white19x21": status_picture("white"),
        "nmd": headset_picture((84, 96, 112), SAGE, 1),
        "mmd": headset_picture((120, 104, 150), TEAL, 2),
        "clean_the_contacts": clean_contacts_picture(),
        "check_the_battery": check_battery_picture(),
        "stillpoint": icon_picture(),
    }
    for name, canvas in pictures.items():
        canvas.save_bmp(os.path.join(folder, name + ".bmp"))


# ---------------------------------------------------------------------------------------------
# Sounds

RATE = 22050


def save_wav(path, samples):
    frames = bytearray()
    for s in samples:
        frames += struct.pack("<h", max(-32767, min(32767, int(round(s * 32767)))))
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(bytes(frames))


def note(freq, seconds, partials=((1, 1.0),), decay=3.0, attack=0.01, gain=0.3):
    """A struck note: partials (ratio, weight), a short attack and an exponential decay."""
    n = int(seconds * RATE)
    total = sum(w for _, w in partials)
    out = []
    for i in range(n):
        t = i / RATE
        env = min(1.0, t / attack) * math.exp(-decay * t)
        fade = min(1.0, (n - i) / (0.01 * RATE))
        v = sum(w * math.sin(2 * math.pi * freq * r * t) for r, w in partials) / total
        out.append(gain * env * fade * v)
    return out


def mix(length_seconds, events):
    """Places (start seconds, samples) events into one buffer."""
    buf = [0.0] * int(length_seconds * RATE)
    for start, samples in events:
        o = int(start * RATE)
        for i, s in enumerate(samples):
            if o + i < len(buf):
                buf[o + i] += s
    return buf


BELL = ((1, 1.0), (2.0, 0.5), (2.76, 0.35), (5.4, 0.15))
MALLET = ((1, 1.0), (3.9, 0.25), (9.2, 0.08))


def make_sounds(folder):
    os.makedirs(folder, exist_ok=True)
    # Threshold tone: 1 s of 220 Hz with a soft octave, a whole number of periods so it loops
    # without a click.
    tone = [0.28 * (0.8 * math.sin(2 * math.pi * 220 * i / RATE)
                    + 0.2 * math.sin(2 * math.pi * 440 * i / RATE)) for i in range(RATE)]
    save_wav(os.path.join(folder, "ton.wav"), tone)

    # White noise, 2 s, fixed seed; its loop seam is inaudible by nature.
    rnd = random.Random(19)
    save_wav(os.path.join(folder, "noise.wav"), [0.18 * rnd.uniform(-1, 1) for _ in range(2 * RATE)])

    # Session begin: two rising notes.
    save_wav(os.path.join(folder, "connect.wav"),
             mix(0.9, [(0.0, note(523.25, 0.5, BELL, decay=6)),
                       (0.18, note(783.99, 0.7, BELL, decay=5))]))

    # Level 200: a short rising mallet arpeggio.
    scale = (523.25, 659.25, 783.99, 1046.5)
    save_wav(os.path.join(folder, "xylophone.wav"),
             mix(1.0, [(0.1 * k, note(f, 0.6, MALLET, decay=9, gain=0.25))
                       for k, f in enumerate(scale)]))

    # End of a timed session: two soft bells.
    save_wav(os.path.join(folder, "bells.wav"),
             mix(3.0, [(0.0, note(392.0, 2.6, BELL, decay=1.6, gain=0.28)),
                       (0.45, note(587.33, 2.5, BELL, decay=1.8, gain=0.22))]))

    # End by the stop-session rule: a calm falling third.
    save_wav(os.path.join(folder, "stopsession.wav"),
             mix(1.8, [(0.0, note(659.25, 1.0, BELL, decay=3, gain=0.26)),
                       (0.3, note(523.25, 1.4, BELL, decay=2.5, gain=0.26))]))

    # Lost signal: two gentle alternating tones, repeated.
    save_wav(os.path.join(folder, "signallost.wav"),
             mix(1.3, [(0.0, note(880.0, 0.3, MALLET, decay=6, gain=0.3)),
                       (0.3, note(698.46, 0.3, MALLET, decay=6, gain=0.3)),
                       (0.6, note(880.0, 0.3, MALLET, decay=6, gain=0.3)),
                       (0.9, note(698.46, 0.4, MALLET, decay=5, gain=0.3))]))


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets")
    make_images(os.path.join(root, "images"))
    make_icons(os.path.join(root, "icons"))
    make_sounds(os.path.join(root, "sounds"))


if __name__ == "__main__":
    main()
