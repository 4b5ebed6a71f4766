#!/usr/bin/python3
"""Writes the game's models into content/models/ (glTF 2.0 binary).

Each model is built in metres in the local frame of the object meant to carry it. For a carrier
that exists in a prefab or scene, the model is divided by that object's local scale (read from the
file), so the object's scale brings it back to size: it sits exactly where the unit shape sits
today. The table at the end names each model's carriers; README.md beside this file lists them.

    python3 tools/art/make_models.py            # writes every model
    python3 tools/art/make_models.py --check    # fails when a committed model differs
"""

import argparse
import json
import math
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import meshkit as mk  # noqa: E402
from meshkit import Model, cylinder, extrude_x, lathe, pose, rbox, sphere, torus  # noqa: E402

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
CONTENT = os.path.join(ROOT, "content")


class Rng:
    """A small fixed random sequence (the same numbers on every run and machine)."""

    def __init__(self, seed):
        self.s = seed & 0xFFFFFFFF

    def next(self):
        self.s = (1664525 * self.s + 1013904223) & 0xFFFFFFFF
        return self.s / 4294967296.0

    def range(self, lo, hi):
        return lo + (hi - lo) * self.next()


def along_x(m=None):
    """Turns a shape made along Y to lie along X."""
    return mk.chain(m or mk.identity(), mk.rot_z(-90))


def along_z(m=None):
    return mk.chain(m or mk.identity(), mk.rot_x(90))


def noisy(mesh, amp, freq, seed):
    """Moves vertices along their normals by a smooth fixed noise (rocks, heaps)."""
    r = Rng(seed)
    waves = [(r.range(-1, 1), r.range(-1, 1), r.range(-1, 1), r.range(0, 6.28)) for _ in range(6)]

    def f(p):
        return sum(math.sin(freq * (a * p[0] + b * p[1] + c * p[2]) + ph) for a, b, c, ph in waves) / 6.0

    out = mk.Mesh()
    out.i = list(mesh.i)
    out.p = [mk.add(p, mk.mul(n, amp * f(p))) for p, n in zip(mesh.p, mesh.n)]
    out.n = list(mesh.n)
    _renormal(out)
    return out


def _renormal(mesh):
    """Smooth normals made again from the triangles, welding vertices at the same place."""
    acc = {}
    key = [tuple(round(c, 5) for c in p) for p in mesh.p]
    for t in range(0, len(mesh.i), 3):
        a, b, c = mesh.i[t:t + 3]
        fn = mk.cross(mk.sub(mesh.p[b], mesh.p[a]), mk.sub(mesh.p[c], mesh.p[a]))
        for v in (a, b, c):
            acc[key[v]] = mk.add(acc.get(key[v], (0.0, 0.0, 0.0)), fn)
    mesh.n = [mk.norm(acc[k]) for k in key]


def taper(mesh, axis, start, end, factor, axes):
    """Scales the coordinates `axes` towards 0 as `axis` goes from start to end, down to factor."""
    def f(p):
        t = mk.clamp((p[axis] - start) / (end - start), 0.0, 1.0)
        s = 1.0 + (factor - 1.0) * t
        q = list(p)
        for a in axes:
            q[a] *= s
        return tuple(q)
    out = mesh.deform(f)
    return out


def ring_bolts(model, radius, count, y, r=0.018, h=0.02, mat="chrome"):
    for k in range(count):
        a = 2 * math.pi * k / count
        model.add(cylinder(r, h, 8), mat, pose((radius * math.cos(a), y, radius * math.sin(a))))


# =============================================================================================
# Tractor

def tractor_body():
    m = Model()
    m.add(rbox(1.6, 0.72, 1.9, 0.06), "paint", pose((0, -0.12, -0.75)))        # rear block under the cab
    m.add(rbox(2.0, 0.12, 1.95, 0.04), "paint", pose((0, 0.42, -0.72)))        # cab platform
    m.add(rbox(1.12, 0.62, 1.8, 0.06), "paint", pose((0, -0.16, 0.78)))        # engine frame
    m.add(rbox(1.3, 0.32, 0.16, 0.04), "steel_dark", pose((0, -0.32, 1.6)))    # front bumper
    m.add(rbox(0.9, 0.12, 1.4, 0.03), "steel_dark", pose((0, -0.5, 0.2)))      # belly pan
    # Rear mudguards: quarter shells over the big wheels, on their axle.
    guard = [(0.86, -0.32), (0.95, -0.32), (0.95, 0.32), (0.86, 0.32), (0.86, -0.32)]
    for side in (1, -1):
        axle = (side * 1.15, -0.53, -1.15)
        m.add(lathe(guard, 28, start=-75, sweep=150, hard=(1, 2, 3)), "paint",
              mk.chain(pose(axle), mk.rot_z(90)))
        # Front mudguards, narrower, over the steered wheels.
        fguard = [(0.6, -0.25), (0.66, -0.25), (0.66, 0.25), (0.6, 0.25), (0.6, -0.25)]
        m.add(lathe(fguard, 20, start=-55, sweep=110, hard=(1, 2, 3)), "paint",
              mk.chain(pose((side * 1.05, -0.78, 1.25)), mk.rot_z(90)))
        m.add(rbox(0.5, 0.04, 0.36, 0.01), "steel_dark", pose((side * 0.92, -0.3, -0.05)))    # step
        m.add(rbox(0.08, 0.3, 0.06, 0.01), "steel_dark", pose((side * 0.92, -0.17, 0.1)))
        m.add(rbox(0.16, 0.1, 0.04, 0.015), "lamp_red", pose((side * 0.62, 0.2, -1.71)))  # tail light
    return m


def tractor_hood():
    m = Model()
    shell = rbox(1.3, 0.66, 1.4, 0.14, seg=4)
    shell = shell.deform(lambda p: (p[0] * (1 - 0.12 * mk.clamp((p[1] + 0.33) / 0.66, 0, 1)), p[1], p[2]))
    m.add(shell, "paint", pose((0, -0.02, 0)))
    for side in (1, -1):
        for k in range(4):
            m.add(rbox(0.02, 0.05, 0.5, 0.01), "steel_dark", pose((side * 0.63, 0.12 - 0.1 * k, 0.05)))
        # Headlights in chrome rings on the nose.
        m.add(cylinder(0.1, 0.05, 20, 0.01), "chrome", along_z(pose((side * 0.42, 0.12, 0.69))))
        m.add(cylinder(0.08, 0.03, 20, 0.01), "lamp", along_z(pose((side * 0.42, 0.12, 0.71))))
    m.add(rbox(0.5, 0.04, 0.14, 0.015), "chrome", pose((0, 0.31, 0.5)))  # badge on the nose
    return m


def tractor_chassis():
    m = Model()
    # Grille: a frame with horizontal bars.
    g = (0, 0.45, 1.78)
    m.add(rbox(1.3, 0.06, 0.08, 0.02), "steel_dark", pose((0, g[1] + 0.27, g[2])))
    m.add(rbox(1.3, 0.06, 0.08, 0.02), "steel_dark", pose((0, g[1] - 0.27, g[2])))
    for side in (1, -1):
        m.add(rbox(0.06, 0.6, 0.08, 0.02), "steel_dark", pose((side * 0.62, g[1], g[2])))
    for k in range(6):
        m.add(rbox(1.2, 0.035, 0.05, 0.012), "chrome", pose((0, g[1] - 0.2 + 0.08 * k, g[2] + 0.01)))
    m.add(rbox(1.2, 0.5, 0.02, 0.0), "steel_dark", pose((0, g[1], g[2] - 0.03)))
    # Exhaust: pipe, heat shield and a curved outlet.
    e = (0.55, 1.5, 1.2)
    m.add(cylinder(0.06, 0.9, 16, 0.01), "steel_dark", pose(e))
    m.add(cylinder(0.075, 0.45, 16, 0.01), "chrome", pose((e[0], e[1] - 0.1, e[2])))
    m.add(torus(0.1, 0.05, 12, 8), "steel_dark",
          mk.chain(pose((e[0] - 0.1, e[1] + 0.45, e[2])), mk.rot_x(90)))
    # Counterweight: a rounded block with ribs and a tow hitch.
    c = (0, -0.1, -1.75)
    m.add(rbox(1.8, 0.7, 0.2, 0.06), "steel_dark", pose(c))
    for x in (-0.6, -0.2, 0.2, 0.6):
        m.add(rbox(0.08, 0.6, 0.06, 0.02), "steel", pose((x, c[1], c[2] - 0.12)))
    m.add(rbox(0.3, 0.1, 0.25, 0.02), "steel", pose((0, -0.42, -1.9)))
    m.add(cylinder(0.03, 0.2, 10, 0.005), "chrome", pose((0, -0.4, -1.96)))
    return m


def tractor_cab_frame():
    m = Model()
    m.add(rbox(1.7, 0.2, 1.6, 0.04), "paint")                                      # floor
    m.add(rbox(1.5, 0.72, 1.45, 0.05), "paint", pose((0, -0.44, 0.0)))              # base down to the body
    for x in (0.8, -0.8):
        for z in (0.75, -0.75):
            m.add(rbox(0.08, 1.4, 0.08, 0.02), "steel_dark", pose((x, 0.72, z)))
    for z, sign in ((0.76, 1), (-0.76, -1)):
        m.add(rbox(1.5, 1.2, 0.025, 0.01), "glass", pose((0, 0.78, z)))
        m.add(rbox(1.5, 0.05, 0.05, 0.015), "steel_dark", pose((0, 0.16, z)))
    # Seat, dashboard, steering column and wheel.
    m.add(rbox(0.6, 0.16, 0.5, 0.06), "seat", pose((0, 0.18, -0.25)))
    m.add(rbox(0.56, 0.6, 0.12, 0.05), "seat", pose((0, 0.5, -0.48), (-10, 0, 0)))
    m.add(rbox(0.2, 0.2, 0.2, 0.02), "steel_dark", pose((0, 0.1, -0.25)))
    m.add(rbox(1.4, 0.35, 0.25, 0.04), "steel_dark", pose((0, 0.3, 0.6)))
    m.add(cylinder(0.03, 0.5, 10), "steel_dark", pose((0, 0.55, 0.45), (-50, 0, 0)))
    m.add(torus(0.16, 0.02, 24, 8), "rubber", pose((0, 0.75, 0.35), (-50, 0, 0)))
    m.add(rbox(0.3, 0.02, 0.03, 0.008), "steel_dark", pose((0, 0.75, 0.35), (-50, 0, 0)))
    return m


def tractor_cab_roof():
    m = Model()
    m.add(rbox(1.85, 0.12, 1.75, 0.05), "paint")
    m.add(rbox(1.6, 0.05, 1.5, 0.02), "paint", pose((0, 0.07, 0)))
    m.add(cylinder(0.07, 0.06, 16, 0.01), "steel_dark", pose((0.6, 0.1, -0.6)))
    m.add(cylinder(0.06, 0.12, 16, 0.03), "cone", pose((0.6, 0.19, -0.6)))  # beacon
    for x in (0.55, -0.55):
        m.add(rbox(0.18, 0.08, 0.06, 0.015), "steel_dark", pose((x, 0.0, 0.89)))
        m.add(rbox(0.14, 0.05, 0.01, 0.0), "lamp", pose((x, 0.0, 0.925)))  # work lights
    return m


def glazed_panel(sy, sz, bar=0.05):
    m = Model()
    m.add(rbox(0.03, sy - bar, sz - bar, 0.005), "glass")
    for y in (sy / 2 - bar / 2, -sy / 2 + bar / 2):
        m.add(rbox(0.045, bar, sz, 0.012), "steel_dark", pose((0, y, 0)))
    for z in (sz / 2 - bar / 2, -sz / 2 + bar / 2):
        m.add(rbox(0.045, sy, bar, 0.012), "steel_dark", pose((0, 0, z)))
    return m


def tractor_door():
    m = glazed_panel(1.25, 0.9)
    for x in (0.03, -0.03):
        m.add(rbox(0.03, 0.03, 0.14, 0.01), "chrome", pose((x, -0.05, -0.32)))
    return m


def tractor_window():
    m = glazed_panel(0.8, 0.5)
    m.add(rbox(0.06, 0.04, 0.04, 0.01), "chrome", pose((0, -0.2, 0.2)))
    return m


def tyre(radius, width, rim_radius, lugs, lug_h=0.05, road=False, rim="rim", far=False):
    """A wheel with its axle along Y: tyre with tread, a rim on both faces and a hub. `far`: the
    version for a distant view, as round and with the same tread and rims, but with shoulders in
    fewer steps and without the nuts and the road tyre's grooves, which are a pixel or two across
    there."""
    m = Model()
    body_r = radius - lug_h
    w = width / 2
    sh = 0.07 * width / 0.45
    steps = 2 if far else 6
    prof = [(rim_radius, -w + 0.02)]
    for k in range(steps + 1):
        a = math.radians(90.0 * k / steps)
        prof.append((body_r - sh + sh * math.sin(a), -w + sh - sh * math.cos(a)))
    for k in range(steps + 1):
        a = math.radians(90.0 * k / steps)
        prof.append((body_r - sh + sh * math.cos(a), w - sh + sh * math.sin(a)))
    prof.append((rim_radius, w - 0.02))
    m.add(lathe(prof, 48), "tyre")
    if road:
        # Road tyre: grooves cut as thin dark rings, and a flat tread face.
        m.add(lathe([(body_r, -w * 0.8), (radius, -w * 0.75), (radius, w * 0.75), (body_r, w * 0.8)], 48), "tyre")
        for y in () if far else (-w * 0.35, 0.0, w * 0.35):
            m.add(torus(radius - 0.005, 0.012, 48, 6), "steel_dark", pose((0, y, 0)))
    else:
        # Chevron lugs, two per pitch, angled from the middle out.
        for k in range(lugs):
            a = 360.0 * k / lugs
            for side in (1, -1):
                lug = rbox(0.09, lug_h + 0.02, w * 0.95, 0.015, seg=2)
                m.add(lug, "tyre", mk.chain(mk.rot_y(a + side * 360.0 / lugs / 4),
                                              pose((body_r + lug_h / 2 - 0.01, side * w * 0.5, 0)),
                                              mk.rot_x(90), mk.rot_z(side * 28)))
    # Rims: dished discs on both faces, a hub with nuts.
    for side in (1, -1):
        y = side * (w - 0.06)
        rim_prof = [(rim_radius + 0.01, 0.0), (rim_radius - 0.03, side * 0.02), (rim_radius * 0.55, side * -0.04),
                    (rim_radius * 0.3, side * -0.02), (0.0, side * -0.02)]
        m.add(lathe(rim_prof, 36), rim, pose((0, y, 0)))
        m.add(cylinder(rim_radius * 0.26, 0.08, 20, 0.0 if far else 0.015), "steel_dark", pose((0, y - side * 0.01, 0)))
        if not far:
            ring_bolts(m, rim_radius * 0.17, 6, y + side * 0.03, r=0.014, h=0.03)
        m.add(torus(rim_radius, 0.018, 36, 6), rim, pose((0, y + side * 0.01, 0)))
    # The barrel of the rim between the faces.
    m.add(lathe([(rim_radius, -w + 0.04), (rim_radius, w - 0.04)], 36), rim)
    return m


def hydraulic_barrel(far=False):
    # Unit model: a cylinder of diameter 1 and height 1 along Y, like the unit shape it replaces.
    # Far: the barrel an open tube, its ends hidden in the end rings as they are anyway.
    m = Model()
    if far:
        m.add(lathe([(0.42, -0.43), (0.42, 0.43)], 20), "steel_dark")
    else:
        m.add(cylinder(0.42, 0.86, 20, 0.03, y0=-0.43), "steel_dark")
    m.add(cylinder(0.5, 0.08, 20, 0.02, y0=0.42), "steel")
    m.add(cylinder(0.5, 0.08, 20, 0.02, y0=-0.5), "steel")
    return m


def hydraulic_rod():
    m = Model()
    m.add(cylinder(0.5, 0.94, 16, 0.04, y0=-0.44), "chrome")
    m.add(cylinder(0.44, 0.06, 16, 0.0, y0=-0.5), "steel_dark")
    return m


def loader_side():
    m = Model()
    m.add(rbox(0.22, 0.6, 0.5, 0.05), "paint")
    m.add(cylinder(0.09, 0.26, 16, 0.02), "steel_dark", along_x(pose((0, 0.22, 0.0))))
    m.add(cylinder(0.04, 0.3, 12, 0.01), "chrome", along_x(pose((0, 0.22, 0.0))))
    return m


def loader_arm():
    m = Model()
    outline = [(0.125, -0.1), (0.125, 1.9), (0.07, 2.85), (-0.07, 2.85), (-0.125, 2.15), (-0.125, -0.1)]
    for side in (1, -1):
        x = side * 0.95
        m.add(extrude_x(outline, x - 0.09, x + 0.09), "paint")
        for z in (0.0, 2.8):
            m.add(cylinder(0.1, 0.22, 16, 0.02), "paint", along_x(pose((x, 0, z))))
            m.add(cylinder(0.045, 0.26, 12, 0.01), "chrome", along_x(pose((x, 0, z))))
    m.add(rbox(2.0, 0.18, 0.18, 0.05), "paint", pose((0, 0, 2.2)))
    return m


def loader_plate():
    m = Model()
    m.add(rbox(1.9, 0.7, 0.06, 0.02), "steel")
    for x in (0.7, -0.7, 0.25, -0.25):
        m.add(rbox(0.08, 0.66, 0.1, 0.02), "steel_dark", pose((x, 0, -0.03)))
    m.add(rbox(1.8, 0.08, 0.12, 0.02), "steel_dark", pose((0, 0.3, 0.02)))
    m.add(rbox(1.8, 0.06, 0.1, 0.02), "steel_dark", pose((0, -0.31, 0.02)))
    return m


def loader_link():
    m = Model()
    m.add(rbox(0.2, 0.12, 1.2, 0.03), "steel_dark")
    for z in (0.62, -0.62):
        m.add(cylinder(0.09, 0.22, 16, 0.02), "steel_dark", along_x(pose((0, 0, z))))
        m.add(cylinder(0.035, 0.26, 10, 0.01), "chrome", along_x(pose((0, 0, z))))
    return m


def loader_tower_beam():
    m = Model()
    m.add(rbox(1.7, 0.25, 0.3, 0.05), "steel_dark")
    for x in (0.5, -0.5):
        m.add(rbox(0.06, 0.3, 0.34, 0.02), "steel", pose((x, 0, 0)))
    return m


def loader_fork():
    m = Model()
    tine = rbox(0.12, 0.08, 1.2, 0.02)
    tine = tine.deform(lambda p: (p[0], p[1] * (1 - 0.7 * mk.clamp((p[2] - 0.2) / 0.4, 0, 1))
                                  - 0.02 * mk.clamp((p[2] - 0.2) / 0.4, 0, 1), p[2]))
    m.add(tine, "steel", pose((0, -0.05, 0.65)))
    m.add(rbox(0.12, 0.7, 0.08, 0.02), "steel", pose((0, 0.3, 0)))
    m.add(lathe([(0.0, -0.06), (0.1, -0.06), (0.1, 0.06), (0.0, 0.06)], 12, start=180, sweep=90, hard=(1, 2)),
          "steel", mk.chain(pose((0, 0.05, 0.05)), mk.rot_z(90), mk.rot_y(0)))
    m.add(rbox(0.16, 0.08, 0.1, 0.02), "steel_dark", pose((0, 0.6, -0.04)))  # hook on the carriage bar
    return m


def loader_fork_backrest():
    m = Model()
    for y in (0.42, -0.42, 0.0):
        m.add(rbox(1.3, 0.06, 0.06, 0.015), "steel_dark", pose((0, y, 0)))
    for k in range(7):
        x = -0.6 + 0.2 * k
        m.add(rbox(0.05, 0.9, 0.05, 0.012), "steel_dark", pose((x, 0, 0)))
    return m


def thick_curve(curve, thick):
    """Closed outline of a curve of (y, z) points thickened by `thick` to one side."""
    outer, inner = [], []
    for k, (y, z) in enumerate(curve):
        a = curve[max(k - 1, 0)]
        b = curve[min(k + 1, len(curve) - 1)]
        dy, dz = b[0] - a[0], b[1] - a[1]
        length = math.hypot(dy, dz) or 1.0
        ny, nz = -dz / length, dy / length
        outer.append((y, z))
        inner.append((y + ny * thick, z + nz * thick))
    return outer + list(reversed(inner))


def arc(cy, cz, r, a0, a1, n):
    return [(cy + r * math.sin(math.radians(a0 + (a1 - a0) * k / n)),
             cz + r * math.cos(math.radians(a0 + (a1 - a0) * k / n))) for k in range(n + 1)]


def loader_bucket():
    m = Model()
    # Profile seen from the side (y up, z forward): back plate, a rounded heel, the floor.
    curve = [(0.55, -0.13), (0.05, -0.05)] + arc(0.0, 0.12, 0.26, 200, 270, 6)[1:] + [(-0.29, 0.78)]
    curve = [(y, z) for (y, z) in curve]
    shell = thick_curve(curve, 0.05)
    m.add(extrude_x(shell, -1.1, 1.1, smooth=False), "steel")
    side = [(0.55, -0.16), (-0.05, -0.1), (-0.26, 0.05), (-0.3, 0.8), (0.08, 0.78)]
    for x in (1.1, -1.1):
        m.add(extrude_x(side, x - 0.03, x + 0.03), "steel")
    m.add(rbox(2.3, 0.05, 0.12, 0.015), "steel_dark", pose((0, -0.28, 0.8)))  # cutting edge
    m.add(rbox(2.2, 0.08, 0.08, 0.02), "steel_dark", pose((0, 0.55, -0.12)))  # top rail
    for x in (0.6, -0.6):
        m.add(rbox(0.06, 0.6, 0.08, 0.02), "steel_dark", pose((x, 0.25, -0.16), (-10, 0, 0)))
    return m


def tooth(length, width, thick):
    """A tapered ripper tooth pointing down -Y from the origin."""
    t = rbox(width, length, thick, 0.012)
    t = taper(t, 1, length * 0.1, -length / 2, 0.25, (0, 2))
    return t


def loader_teeth():
    m = Model()
    m.add(rbox(2.1, 0.15, 0.15, 0.04), "steel")
    for k in range(6):
        x = -0.9 + 0.36 * k
        m.add(tooth(0.6, 0.08, 0.1), "steel_dark", pose((x, -0.3, 0.15), (20, 0, 0)))
        m.add(rbox(0.12, 0.14, 0.14, 0.02), "steel_dark", pose((x, -0.02, 0.06)))
    return m


def rear_mount():
    m = Model()
    m.add(rbox(2.2, 0.5, 0.3, 0.05), "steel_dark")
    for x in (-0.9, -0.45, 0.45, 0.9):
        for y in (0.15, -0.15):
            m.add(cylinder(0.025, 0.03, 6), "chrome", along_z(pose((x, y, -0.16))))
    return m


def bevelled(sx, sy, sz, mat, r=0.04, pins=False):
    def build():
        m = Model()
        m.add(rbox(sx, sy, sz, r), mat)
        if pins:
            m.add(cylinder(0.035, sx + 0.06, 10, 0.01), "chrome", along_x(pose((0, 0, 0))))
        return m
    return build


def rear_stabiliser():
    m = Model()
    m.add(rbox(0.22, 0.75, 0.3, 0.04), "paint", pose((0, 0.17, 0)))
    m.add(rbox(0.16, 0.5, 0.22, 0.02), "chrome", pose((0, -0.3, 0)))
    m.add(rbox(0.34, 0.06, 0.4, 0.02), "steel_dark", pose((0, -0.52, 0.02)))
    return m


def rear_post():
    m = Model()
    m.add(rbox(0.5, 0.8, 0.4, 0.06), "steel_dark")
    for y in (0.42, -0.42):
        m.add(cylinder(0.12, 0.06, 16, 0.01), "chrome", pose((0, y, 0)))
    for x in (0.2, -0.2):
        m.add(rbox(0.06, 0.5, 0.35, 0.02), "steel", pose((x, 0.1, -0.15)))
    return m


def boom_beam(sx, sy, length, end_factor):
    def build():
        m = Model()
        b = rbox(sx, sy, length, 0.05, seg=3)
        b = taper(b, 2, -length / 2, length / 2, end_factor, (1,))
        m.add(b, "paint")
        for z, f in ((-length / 2 + 0.05, 1.0), (length / 2 - 0.05, end_factor)):
            m.add(cylinder(sy * f * 0.45, sx + 0.04, 16, 0.015), "paint", along_x(pose((0, 0, z))))
            m.add(cylinder(0.04, sx + 0.1, 10, 0.01), "chrome", along_x(pose((0, 0, z))))
        return m
    return build


def rear_hand_link():
    m = Model()
    for x in (0.12, -0.12):
        m.add(rbox(0.05, 0.2, 0.3, 0.03), "steel_dark", pose((x, 0, 0)))
    m.add(cylinder(0.035, 0.34, 10, 0.01), "chrome", along_x(pose((0, 0.05, 0.1))))
    m.add(cylinder(0.035, 0.34, 10, 0.01), "chrome", along_x(pose((0, -0.05, -0.1))))
    return m


def rear_digger():
    m = Model()
    # Shell: open towards +Z, a rounded back; the teeth on the lip.
    curve = [(0.27, 0.18), (0.27, -0.1)] + [(0.02 + 0.25 * math.cos(math.radians(a)), -0.1 - 0.15 * math.sin(math.radians(a)))
                                           for a in range(20, 181, 20)] + [(-0.27, 0.12)]
    m.add(extrude_x(thick_curve(curve, 0.04), -0.38, 0.38), "steel")
    side = [(0.29, 0.2), (0.29, -0.12), (0.1, -0.26), (-0.15, -0.26), (-0.29, -0.1), (-0.29, 0.14)]
    for x in (0.38, -0.38):
        m.add(extrude_x(side, x - 0.025, x + 0.025), "steel")
    m.add(rbox(0.8, 0.05, 0.1, 0.015), "steel_dark", pose((0, -0.29, 0.12)))
    for k in range(5):
        x = -0.32 + 0.16 * k
        t = tooth(0.24, 0.07, 0.06)
        m.add(t, "steel_dark", pose((x, -0.3, 0.18), (-90, 0, 0)))
    for x in (0.12, -0.12):
        m.add(rbox(0.04, 0.16, 0.3, 0.02), "steel_dark", pose((x, 0.33, 0.02)))
    m.add(cylinder(0.035, 0.34, 10, 0.01), "chrome", along_x(pose((0, 0.36, 0.1))))
    return m


def helix(r0, r1, y0, y1, turns, seg_per_turn=24, thick=0.012):
    mesh = mk.Mesh()
    n = int(turns * seg_per_turn)
    for side in (1, -1):
        base = len(mesh.p)
        for k in range(n + 1):
            t = k / n
            a = 2 * math.pi * turns * t
            y = y0 + (y1 - y0) * t + side * thick / 2
            for r in (r0, r1):
                mesh.vert((r * math.cos(a), y, r * math.sin(a)), (0.0, float(side), 0.0))
        for k in range(n):
            a = base + 2 * k
            mesh.quad(a, a + 1, a + 3, a + 2)
    return mesh


def rear_drill():
    m = Model()
    m.add(rbox(0.4, 0.3, 0.4, 0.05), "steel_dark")
    m.add(cylinder(0.12, 0.08, 16, 0.02), "steel", pose((0, -0.17, 0)))
    m.add(cylinder(0.04, 1.1, 12, 0.01, y0=-1.12), "chrome")
    m.add(helix(0.04, 0.125, -1.1, -0.12, 4.5), "steel")
    m.add(lathe([(0.0, -1.2), (0.09, -1.08), (0.0, -1.08)], 12, hard=(1,)), "steel_dark")
    return m


def rear_jaw():
    m = Model()
    m.add(rbox(0.7, 0.3, 0.45, 0.06), "steel", pose((0, -0.1, 0)))
    m.add(cylinder(0.05, 0.76, 12, 0.01), "chrome", along_x(pose((0, -0.25, 0.2))))
    # The fixed jaw: three fingers on a plate.
    m.add(rbox(0.65, 0.28, 0.06, 0.015), "steel_dark", pose((0, -0.39, -0.2)))
    for x in (-0.24, 0.0, 0.24):
        m.add(tooth(0.3, 0.12, 0.06), "steel_dark", pose((x, -0.58, -0.2)))
    return m


def rear_jaw_blade():
    m = Model()
    m.add(rbox(0.65, 0.25, 0.06, 0.015), "steel_dark", pose((0, 0.12, 0)))
    for x in (-0.24, 0.0, 0.24):
        m.add(tooth(0.27, 0.12, 0.06), "steel_dark", pose((x, -0.1, 0)))
    return m


def rear_sled():
    m = Model()
    m.add(rbox(0.9, 0.6, 0.3, 0.05), "steel_dark")
    for y in (0.25, -0.25):
        m.add(rbox(0.95, 0.06, 0.1, 0.02), "chrome", pose((0, y, 0.12)))
    return m


# =============================================================================================
# Carried items and props

def plank(length, w=0.5, h=0.2):
    def build():
        m = Model()
        m.add(rbox(w, h, length - 0.02, 0.015), "wood")
        for z in (length / 2 - 0.006, -length / 2 + 0.006):
            m.add(rbox(w - 0.02, h - 0.02, 0.012, 0.0), "wood_end", pose((0, 0, z)))
        for k in (-1, 1):  # grain lines on the top face
            m.add(rbox(0.006, 0.004, length * 0.9, 0.0), "wood_dark", pose((k * w * 0.18, h / 2, 0)))
        return m
    return build


def fence_section():
    # On the carried fence object: posts at x = +-1 (1 m tall), a rail at 0.2.
    m = Model()
    for x in (1.0, -1.0):
        post = rbox(0.12, 0.95, 0.12, 0.015)
        m.add(post, "wood", pose((x, -0.025, 0)))
        m.add(lathe([(0.085, 0.0), (0.0, 0.1)], 4, start=45), "wood", pose((x, 0.45, 0)))
    m.add(rbox(2.4, 0.12, 0.08, 0.02), "wood", pose((0, 0.2, 0)))
    m.add(rbox(2.1, 0.1, 0.06, 0.02), "wood_dark", pose((0, -0.2, 0.01)))
    return m


def fence_post():
    m = Model()
    m.add(rbox(0.15, 1.1, 0.15, 0.015), "wood", pose((0, -0.05, 0)))
    m.add(lathe([(0.106, 0.0), (0.0, 0.1)], 4, start=45), "wood", pose((0, 0.5, 0)))
    return m


def fence_rail():
    m = Model()
    m.add(rbox(6.2, 0.12, 0.08, 0.02), "wood")
    for x in (-3.0, -1.5, 0.0, 1.5, 3.0):
        m.add(cylinder(0.015, 0.1, 8), "steel_dark", along_z(pose((x, 0, 0.01))))
    return m


def bridge_deck():
    m = Model()
    n = 13
    for k in range(n):
        z = -1.3 + 2.6 * (k + 0.5) / n
        m.add(rbox(1.5, 0.06, 2.6 / n - 0.02, 0.01), "wood" if k % 2 else "wood_dark", pose((0, 0.045, z)))
    for x in (0.72, -0.72):
        m.add(rbox(0.16, 0.15, 2.6, 0.02), "wood_dark", pose((x, 0, 0)))
    m.add(rbox(1.3, 0.05, 2.5, 0.0), "wood_dark", pose((0, -0.04, 0)))
    return m


def bridge_rail():
    # A side railing for a bridge: posts every 0.65 m and a hand rail, 2.6 m long, foot at y = 0.
    m = Model()
    for k in range(5):
        z = -1.3 + 0.65 * k
        m.add(rbox(0.1, 0.9, 0.1, 0.015), "wood_dark", pose((0, 0.45, z)))
    m.add(rbox(0.12, 0.08, 2.7, 0.02), "wood", pose((0, 0.9, 0)))
    m.add(rbox(0.08, 0.06, 2.6, 0.015), "wood", pose((0, 0.5, 0)))
    return m


def name_plate():
    m = Model()
    m.add(rbox(1.4, 0.6, 0.06, 0.02), "sign_blue")
    for y in (0.26, -0.26):
        m.add(rbox(1.32, 0.025, 0.07, 0.0), "white", pose((0, y, 0)))
    for x in (0.66, -0.66):
        m.add(rbox(0.025, 0.54, 0.07, 0.0), "white", pose((x, 0, 0)))
    # Letters suggested by bars of a word.
    for k, (w, h) in enumerate([(0.06, 0.24), (0.14, 0.06), (0.06, 0.24), (0.1, 0.24), (0.06, 0.18), (0.12, 0.24)]):
        m.add(rbox(w, h, 0.07, 0.0), "white", pose((-0.42 + 0.17 * k, 0, 0)))
    return m


def name_plate_stand():
    # A name plate on two posts, standing on the ground (foot at y = 0).
    m = Model()
    m.extend(name_plate(), pose((0, 1.3, 0)))
    for x in (0.6, -0.6):
        m.add(rbox(0.08, 1.6, 0.08, 0.015), "wood_dark", pose((x, 0.8, -0.07)))
    return m


def wood_block():
    m = Model()
    m.add(rbox(0.78, 0.78, 0.78, 0.03), "wood")
    for y in (0.2, -0.2, 0.0):
        for z in (0.395, -0.395):
            m.add(rbox(0.7, 0.012, 0.01, 0.0), "wood_dark", pose((0, y, z)))
    for ax in range(3):
        for a in (0.36, -0.36):
            for b in (0.36, -0.36):
                p = [a, b]
                p.insert(ax, 0.0)
                size = [0.08, 0.08]
                size.insert(ax, 0.8)
                m.add(rbox(*size, 0.015), "wood_dark", pose(tuple(p)))
    return m


def stone_block():
    m = Model()
    m.add(noisy(rbox(1.0, 1.0, 1.0, 0.08, seg=4), 0.015, 6.0, 41), "concrete")
    return m


def pillar():
    # Unit cylinder carrier of 0.8 x 3 x 0.8: a column with a base ring and a capital.
    m = Model()
    prof = [(0.0, -1.5), (0.44, -1.5), (0.44, -1.38), (0.4, -1.34), (0.38, 1.3), (0.42, 1.36), (0.42, 1.5), (0.0, 1.5)]
    m.add(lathe(prof, 32, hard=(1, 2, 3, 4, 5, 6)), "concrete")
    for k in range(12):
        a = 360.0 * k / 12
        m.add(rbox(0.02, 2.5, 0.05, 0.008), "stone", mk.chain(mk.rot_y(a), pose((0.383, 0, 0))))
    return m


def pillar_socket():
    m = Model()
    m.add(rbox(1.2, 0.3, 1.2, 0.04), "concrete", pose((0, 0.15, 0)))
    m.add(torus(0.46, 0.05, 32, 8), "stone_dark", pose((0, 0.3, 0)))
    m.add(cylinder(0.41, 0.02, 32), "stone_dark", pose((0, 0.3, 0)))
    return m


def clod(r, far):
    """A lump of earth: a small sphere, or far off eight faces, which look the same at a few pixels."""
    if not far:
        return sphere(r, 8, 5)
    m = mk.Mesh()
    dirs = [(1, 0, 0), (-1, 0, 0), (0, 1, 0), (0, -1, 0), (0, 0, 1), (0, 0, -1)]
    for d in dirs:
        m.vert(mk.mul(d, r), d)
    for a in (0, 1):
        for b in (4, 5):
            m.tri(a, 2, b)
            m.tri(a, b, 3)
    mk.fix_winding(m)
    return m


def heap(far=False):
    # Carrier: a unit sphere of 5 x 2.2 x 4.5 m, half in the ground.
    m = Model()
    s = sphere(1.0, 40, 20).transformed(mk.scale(2.5, 1.1, 2.25))
    m.add(noisy(s, 0.12, 2.5, 7), "dirt")
    r = Rng(11)
    for _ in range(40):
        a = r.range(0, 2 * math.pi)
        e = r.range(0.1, 1.2)
        p = (2.5 * math.cos(a) * math.cos(e), 1.1 * math.sin(e), 2.25 * math.sin(a) * math.cos(e))
        m.add(noisy(clod(r.range(0.1, 0.22), far), 0.03, 9, int(r.range(0, 999))), "dirt",
              pose(p))
    return m


def gravel_mound():
    m = Model()
    prof = [(1.6, 0.0)] + [(1.6 * math.cos(math.radians(90 * k / 10)), 0.85 * math.sin(math.radians(90 * k / 10)))
                           for k in range(1, 11)]
    m.add(noisy(lathe(prof, 36), 0.06, 4.0, 5), "gravel")
    r = Rng(23)
    for _ in range(60):
        a = r.range(0, 2 * math.pi)
        d = r.range(0.1, 1.5)
        h = 0.85 * math.sqrt(max(0.0, 1 - (d / 1.6) ** 2))
        s = r.range(0.05, 0.1)
        m.add(rbox(s, s * 0.7, s * 1.2, s * 0.3, seg=1), "stone" if r.next() < 0.5 else "stone_dark",
              pose((d * math.cos(a), h, d * math.sin(a)), (r.range(0, 90), r.range(0, 360), 0)))
    return m


def earth_load(far=False):
    # The earth dumped into a truck's bed: a low rounded load of 2 x 0.65 x 3.5 m with a few clods,
    # foot at y = 0.
    m = Model()
    prof = [(1.0, 0.0)] + [(math.cos(math.radians(90 * k / 8)), 0.65 * math.sin(math.radians(90 * k / 8)))
                           for k in range(1, 9)]
    m.add(noisy(lathe(prof, 28).transformed(mk.scale(1.0, 1.0, 1.75)), 0.05, 3.0, 13), "dirt")
    r = Rng(29)
    for _ in range(14):
        a = r.range(0, 2 * math.pi)
        d = r.range(0.1, 0.85)
        h = 0.65 * math.sqrt(max(0.0, 1 - d * d))
        m.add(noisy(clod(r.range(0.08, 0.16), far), 0.02, 9, int(r.range(0, 999))), "dirt",
              pose((d * math.cos(a), h, 1.75 * d * math.sin(a))))
    return m


def carrot():
    # Standing on its tip at the origin, 0.7 m of root and a tuft of leaves.
    m = Model()
    prof = [(0.0, 0.0), (0.03, 0.05), (0.08, 0.3), (0.12, 0.6), (0.11, 0.68), (0.0, 0.7)]
    m.add(lathe(prof, 20), "carrot")
    for k in range(7):
        m.add(rbox(0.03, 0.3, 0.01, 0.004), "carrot_leaf",
              mk.chain(mk.rot_y(360.0 * k / 7), pose((0.04, 0.82, 0), (0, 0, -18 - 6 * (k % 3)))))
    for k in range(5):
        m.add(torus(0.105 - 0.015 * k, 0.006, 20, 4), "wood_end", pose((0, 0.2 + 0.09 * k, 0)))
    return m


def carrot_ring():
    m = Model()
    m.add(torus(0.7, 0.07, 48, 12), "ring_red", pose((0, 0.07, 0)))
    for k in range(8):
        m.add(rbox(0.1, 0.15, 0.16, 0.02), "white", mk.chain(mk.rot_y(45.0 * k), pose((0.7, 0.07, 0))))
    return m


def hut():
    # A small wooden hut, 2.4 x 2.4 m, foot at y = 0, door on +Z.
    m = Model()
    for k in range(8):
        y = 0.14 + 0.27 * k
        for z in (1.15, -1.15):
            m.add(rbox(2.4, 0.26, 0.1, 0.03), "wood" if k % 2 else "wood_dark", pose((0, y, z)))
        for x in (1.15, -1.15):
            m.add(rbox(0.1, 0.26, 2.2, 0.03), "wood" if k % 2 == 0 else "wood_dark", pose((x, y, 0)))
    gable = [(2.2, -1.25), (2.2, 1.25), (3.2, 0.0)]
    m.add(extrude_x([(y, z) for y, z in gable], -1.15, 1.15), "wood_dark", mk.rot_y(90))
    for side in (1, -1):
        m.add(rbox(1.75, 0.08, 2.9, 0.02), "roof", pose((side * 0.68, 2.72, 0), (0, 0, -side * 39)))
    m.add(rbox(0.8, 1.6, 0.06, 0.02), "wood_dark", pose((0, 0.8, 1.22)))
    m.add(cylinder(0.03, 0.06, 8), "chrome", along_z(pose((0.28, 0.85, 1.26))))
    m.extend(glazed_panel(0.6, 0.6), pose((1.21, 1.3, 0)))
    return m


def tree():
    m = Model()
    m.add(lathe([(0.32, 0.0), (0.22, 0.3), (0.17, 2.0), (0.12, 3.2), (0.0, 3.4)], 14), "bark")
    for k, (y, r, mat) in enumerate([(2.4, 1.5, "leaves_dark"), (3.4, 1.25, "leaves"), (4.3, 0.85, "leaves")]):
        blob = sphere(r, 20, 10).transformed(mk.scale(1.0, 0.8, 1.0))
        m.add(noisy(blob, 0.14, 2.2, 31 + k), mat, pose((0.1 * (k - 1), y, -0.05 * k)))
    return m


def log():
    # A log lying along X, 2.5 m long, 0.5 m thick, centred.
    m = Model()
    body = noisy(cylinder(0.25, 2.4, 20, 0.0), 0.012, 10, 3)
    m.add(body, "bark", along_x())
    for x in (1.2, -1.2):
        m.add(cylinder(0.235, 0.02, 20), "wood_end", along_x(pose((x, 0, 0))))
        for k in range(3):
            m.add(torus(0.06 + 0.06 * k, 0.006, 20, 4), "wood", along_x(pose((x * 1.009, 0, 0))))
    return m


def wall():
    # A brick wall piece 2 m long, 1 m high, 0.3 m thick, foot at y = 0.
    m = Model()
    m.add(rbox(1.96, 0.98, 0.26, 0.0), "concrete", pose((0, 0.49, 0)))
    rows, bw, bh = 6, 0.25, 1.0 / 6
    for row in range(rows):
        off = 0 if row % 2 == 0 else bw / 2
        x = -1.0 + off
        while x < 1.0 - 1e-6:
            w = min(bw, 1.0 - x) if row % 2 else bw
            w = min(w, 1.0 - x)
            if x + w > 1.0:
                w = 1.0 - x
            start = max(x, -1.0)
            width = w if row % 2 == 0 or x > -1.0 else w
            m.add(rbox(width - 0.015, bh - 0.015, 0.3, 0.01), "brick", pose((start + width / 2, bh * (row + 0.5), 0)))
            x += w
    return m


def wall_piece():
    # A loose chunk of the wall: two bricks and their mortar, centred.
    m = Model()
    m.add(rbox(0.45, 0.15, 0.27, 0.0), "concrete")
    m.add(noisy(rbox(0.24, 0.16, 0.3, 0.015), 0.006, 20, 61), "brick", pose((-0.12, 0, 0)))
    m.add(noisy(rbox(0.2, 0.16, 0.3, 0.015), 0.006, 20, 62), "brick", pose((0.125, 0, 0)))
    return m


def cone():
    # The parking cone prefab's root (foot at y = 0): base, body with a white band, rounded tip.
    m = Model()
    m.add(rbox(0.7, 0.08, 0.7, 0.02), "rubber", pose((0, 0.04, 0)))
    r0, r1, h0, h1 = 0.27, 0.04, 0.08, 1.32

    def rad(y):
        return r0 + (r1 - r0) * (y - h0) / (h1 - h0)
    bands = [(h0, 0.62, "cone"), (0.62, 0.88, "white"), (0.88, 1.3, "cone")]
    for y0, y1, mat in bands:
        m.add(lathe([(rad(y0), y0), (rad(y1), y1)], 28), mat)
    m.add(lathe([(rad(1.3), 1.3), (0.03, 1.33), (0.0, 1.335)], 28), "cone")
    return m


def stone():
    m = Model()
    m.add(noisy(sphere(0.5, 20, 10).transformed(mk.scale(1.0, 0.75, 0.9)), 0.08, 3.5, 77), "stone")
    return m


def ledge():
    # A rock shelf 4 m wide, 1.5 m high, 2 m deep; its top at y = 1.5, foot at y = 0.
    m = Model()
    m.add(noisy(rbox(4.0, 1.5, 2.0, 0.25, seg=4), 0.07, 2.0, 91), "stone_dark", pose((0, 0.75, 0)))
    r = Rng(5)
    for _ in range(6):
        m.add(noisy(sphere(r.range(0.2, 0.4), 12, 6), 0.05, 4, int(r.range(0, 99))), "stone",
              pose((r.range(-1.8, 1.8), r.range(0.1, 0.3), r.range(0.9, 1.2))))
    return m


def cutter():
    # The wood-cutting machine: a frame with a table, a saw blade and its motor; 2.2 x 1.2 x 1 m,
    # foot at y = 0, the log goes along X over the table.
    m = Model()
    for x in (1.0, -1.0):
        for z in (0.45, -0.45):
            m.add(rbox(0.08, 0.9, 0.08, 0.015), "steel_dark", pose((x, 0.45, z)))
    m.add(rbox(2.2, 0.08, 1.0, 0.02), "steel", pose((0, 0.92, 0)))
    m.add(rbox(2.1, 0.06, 0.06, 0.015), "steel_dark", pose((0, 0.3, 0.45)))
    m.add(rbox(2.1, 0.06, 0.06, 0.015), "steel_dark", pose((0, 0.3, -0.45)))
    m.add(rbox(0.5, 0.45, 0.5, 0.05), "rim", pose((0, 0.6, -0.2)))       # motor housing
    blade = [(0.0, -0.004), (0.34, -0.004), (0.34, 0.004), (0.0, 0.004)]
    m.add(lathe(blade, 40, hard=(1, 2)), "blade", mk.chain(pose((0, 1.0, 0)), mk.rot_x(90)))
    for k in range(24):
        a = 360.0 * k / 24
        m.add(rbox(0.05, 0.012, 0.03, 0.0), "blade",
              mk.chain(pose((0, 1.0, 0)), mk.rot_z(a), pose((0.35, 0, 0)), mk.rot_z(20)))
    m.add(cylinder(0.06, 0.05, 16, 0.01), "steel_dark", along_z(pose((0, 1.0, 0))))
    # Guard over the blade and a hopper for the sawdust.
    m.add(lathe([(0.38, -0.05), (0.42, -0.05), (0.42, 0.05), (0.38, 0.05), (0.38, -0.05)], 24, start=200,
                sweep=140, hard=(1, 2, 3)), "rim", mk.chain(pose((0, 1.0, 0)), mk.rot_x(90)))
    m.add(lathe([(0.1, 0.0), (0.3, 0.3)], 4, start=45), "steel_dark", pose((0.7, 0.55, 0.2)))
    return m


def coin():
    # Carrier: a unit cylinder of 0.8 x 0.08 x 0.8 m turned to stand upright: the axis is Y.
    m = Model()
    prof = [(0.0, -0.03), (0.3, -0.03), (0.33, -0.036), (0.39, -0.04), (0.4, -0.03), (0.4, 0.03), (0.39, 0.04),
            (0.33, 0.036), (0.3, 0.03), (0.0, 0.03)]
    m.add(lathe(prof, 40, hard=(1, 2, 3, 6, 7, 8)), "gold")
    star = []
    for k in range(10):
        a = math.radians(90 + 36 * k)
        r = 0.2 if k % 2 == 0 else 0.085
        star.append((r * math.sin(a), r * math.cos(a)))
    for side in (1, -1):
        m.add(extrude_x(star, 0.0, 0.012), "gold", mk.chain(pose((0, side * 0.03, 0)), mk.rot_z(side * 90)))
    return m


# =============================================================================================
# Truck

def truck_cab():
    m = Model()
    shell = rbox(2.3, 2.0, 1.8, 0.16, seg=4)
    m.add(shell, "paint")
    for x in (1.155, -1.155):
        m.extend(glazed_panel(0.7, 0.9, 0.04), pose((x, 0.4, 0.2)))
    m.add(rbox(1.7, 0.6, 0.05, 0.02), "steel_dark", pose((0, -0.45, 0.91)))           # grille
    for k in range(5):
        m.add(rbox(1.6, 0.04, 0.03, 0.01), "chrome", pose((0, -0.69 + 0.12 * k, 0.94)))
    m.add(rbox(2.36, 0.3, 0.2, 0.06), "steel", pose((0, -0.85, 0.9)))                  # bumper
    for x in (0.9, -0.9):
        m.add(rbox(0.3, 0.16, 0.04, 0.03), "lamp", pose((x, -0.55, 0.915)))
        m.add(rbox(0.04, 0.3, 0.16, 0.02), "steel_dark", pose((x * 1.38, 0.5, 0.75)))     # mirrors
        m.add(rbox(0.3, 0.03, 0.03, 0.01), "steel_dark", pose((x * 1.22, 0.45, 0.75)))
    m.add(rbox(1.9, 0.1, 0.3, 0.04), "paint", pose((0, 1.02, 0.2)))                    # roof visor
    return m


def truck_windscreen():
    m = Model()
    m.add(rbox(1.9, 0.72, 0.03, 0.02), "glass")
    m.add(rbox(2.0, 0.05, 0.05, 0.015), "rubber", pose((0, 0.38, 0)))
    m.add(rbox(2.0, 0.05, 0.05, 0.015), "rubber", pose((0, -0.38, 0)))
    for x in (0.98, -0.98):
        m.add(rbox(0.05, 0.8, 0.05, 0.015), "rubber", pose((x, 0, 0)))
    m.add(rbox(0.6, 0.02, 0.02, 0.005), "steel_dark", pose((-0.3, -0.3, 0.03), (0, 0, 12)))  # wiper
    return m


def truck_chassis():
    m = Model()
    for x in (0.45, -0.45):
        m.add(rbox(0.16, 0.3, 6.2, 0.03), "steel_dark", pose((x, 0, 0)))
    for z in (-2.6, -1.2, 0.2, 1.6, 2.8):
        m.add(rbox(0.8, 0.16, 0.12, 0.02), "steel_dark", pose((0, 0, z)))
    for side in (1, -1):
        m.add(cylinder(0.22, 0.8, 20, 0.04), "chrome", along_z(pose((side * 0.82, -0.15, 0.4))))  # tanks
        m.add(rbox(0.04, 0.45, 0.4, 0.01), "rubber", pose((side * 0.95, -0.2, -2.15)))            # mud flaps
    m.add(rbox(2.1, 0.18, 0.12, 0.03), "steel", pose((0, -0.05, -3.05)))
    for x in (0.8, -0.8):
        m.add(rbox(0.2, 0.08, 0.03, 0.02), "lamp_red", pose((x, -0.05, -3.12)))
    return m


def truck_bed():
    # On the truck's Bed object: the floor, the sides, the back and front boards.
    m = Model()
    m.add(rbox(2.4, 0.15, 4.0, 0.03), "steel")
    for x in (1.17, -1.17):
        m.add(rbox(0.06, 1.0, 4.0, 0.02), "steel", pose((x, 0.55, 0)))
        m.add(rbox(0.1, 0.08, 4.04, 0.03), "steel_dark", pose((x, 1.05, 0)))
        for z in (-1.5, -0.75, 0.0, 0.75, 1.5):
            m.add(rbox(0.04, 0.96, 0.08, 0.015), "steel_dark", pose((x * 1.03, 0.55, z)))
    for z in (1.97, -1.97):
        m.add(rbox(2.4, 1.0, 0.06, 0.02), "steel", pose((0, 0.55, z)))
        m.add(rbox(2.44, 0.08, 0.1, 0.03), "steel_dark", pose((0, 1.05, z)))
    for x in (-0.8, 0.0, 0.8):
        m.add(rbox(0.08, 0.96, 0.04, 0.015), "steel_dark", pose((x, 0.55, -2.02)))
    m.add(rbox(2.3, 0.5, 0.1, 0.03), "steel", pose((0, 1.3, 2.0)))   # cab guard
    return m


# =============================================================================================
# The table: model name -> (builder, carriers). A carrier is (file, object path); the model is
# divided by that object's local scale. "unit" models are made in the unit shape's own space and
# suit any scale; "free" models are in metres for an object of scale 1 that no file holds yet.

T = "prefabs/Tractor.json"
K = "prefabs/Truck.json"
G = "scenes/GamePlay.json"
FL = "Tractor/FrontLoader"
AR = "Tractor/RearArm/Carriage/Arrow1/Arrow2/Arrow3"
TOOLS = FL + "/arm/plate/Tools"
LIFT = TOOLS + "/Forks/ForkL/Lifter"
YARD = "FreeModeRoot/Yard"  # the free map's yard props in the level scene

# Versions with less detail for a distant view (the game draws them where the model is small on
# screen, and casts the model's shadow with them): model -> builder.
FAR = {
    "tractor_wheel_front": lambda: tyre(0.55, 0.45, 0.33, 16, far=True),
    "tractor_wheel_rear": lambda: tyre(0.8, 0.6, 0.48, 20, 0.06, far=True),
    "truck_wheel": lambda: tyre(0.5, 0.4, 0.3, 0, road=True, rim="white", far=True),
    "hydraulic_barrel": lambda: hydraulic_barrel(far=True),
    "heap": lambda: heap(far=True),
    "earth_load": lambda: earth_load(far=True),
}

MODELS = {
    "tractor_body": (tractor_body, [(T, "Tractor/Body")]),
    "tractor_hood": (tractor_hood, [(T, "Tractor/Hood")]),
    "tractor_chassis": (tractor_chassis, [(T, "Tractor/Chassis/Frame")]),
    "tractor_cab": (tractor_cab_frame, [(T, "Tractor/Cabin/Frame")]),
    "tractor_cab_roof": (tractor_cab_roof, [(T, "Tractor/Cabin/Roof")]),
    "tractor_door": (tractor_door, [(T, "Tractor/Cabin/DoorLeft/Pane"), (T, "Tractor/Cabin/DoorRight/Pane")]),
    "tractor_window": (tractor_window, [(T, "Tractor/Cabin/WindowLeft/Pane"), (T, "Tractor/Cabin/WindowRight/Pane")]),
    "tractor_wheel_front": (lambda: tyre(0.55, 0.45, 0.33, 16),
                            [(T, "Tractor/Wheels/WheelFL/Tyre"), (T, "Tractor/Wheels/WheelFR/Tyre")]),
    "tractor_wheel_rear": (lambda: tyre(0.8, 0.6, 0.48, 20, 0.06),
                           [(T, "Tractor/Wheels/WheelRL/Tyre"), (T, "Tractor/Wheels/WheelRR/Tyre")]),
    "hydraulic_barrel": (hydraulic_barrel, "unit"),
    "hydraulic_rod": (hydraulic_rod, "unit"),
    "loader_side": (loader_side, [(T, FL + "/ArmL"), (T, FL + "/ArmR")]),
    "loader_tower_beam": (loader_tower_beam, [(T, FL + "/TowerBeam")]),
    "loader_arm": (loader_arm, [(T, FL + "/arm")]),
    "loader_link": (loader_link, [(T, FL + "/arm/Det/Link")]),
    "loader_plate": (loader_plate, [(T, FL + "/arm/plate/PlateFace")]),
    "loader_fork": (loader_fork, [(T, TOOLS + "/Forks/ForkL"), (T, TOOLS + "/Forks/ForkR")]),
    "loader_fork_backrest": (loader_fork_backrest, [(T, TOOLS + "/Forks/Backrest")]),
    "loader_bucket": (loader_bucket, [(T, TOOLS + "/Bucket/BucketShell")]),
    "loader_teeth": (loader_teeth, [(T, TOOLS + "/TicksTool/TicksFrame")]),
    "rear_mount": (rear_mount, [(T, "Tractor/RearArm/Mount")]),
    "rear_boom_bracket": (bevelled(0.7, 0.2, 0.3, "paint", 0.05, pins=True), [(T, "Tractor/RearArm/Boom")]),
    "rear_stick_bracket": (bevelled(0.3, 0.25, 0.2, "paint", 0.05, pins=True), [(T, "Tractor/RearArm/Stick")]),
    "rear_stabiliser": (rear_stabiliser, [(T, "Tractor/RearArm/StabiliserL"), (T, "Tractor/RearArm/StabiliserR")]),
    "rear_sled": (rear_sled, [(T, "Tractor/RearArm/Carriage/Sled")]),
    "rear_post": (rear_post, [(T, "Tractor/RearArm/Carriage/Arrow1/Post")]),
    "rear_boom": (boom_beam(0.3, 0.35, 2.6, 0.75), [(T, "Tractor/RearArm/Carriage/Arrow1/Arrow2/BoomBeam")]),
    "rear_stick": (boom_beam(0.25, 0.3, 1.7088, 0.7), [(T, AR + "/StickBeam")]),
    "rear_stick_inner": (boom_beam(0.2, 0.22, 0.9, 0.85), [(T, AR + "/arrow5/StickInner")]),
    "rear_hand_link": (rear_hand_link, [(T, AR + "/arrow5/Arrow4/HandLink")]),
    "rear_digger": (rear_digger, [(T, AR + "/arrow5/Arrow4/DiggerPivot/DiggerBucket")]),
    "rear_drill": (rear_drill, [(T, AR + "/arrow5/Arrow4/Driller")]),
    "rear_jaw": (rear_jaw, [(T, AR + "/arrow5/Jaw")]),
    "rear_jaw_blade": (rear_jaw_blade, [(T, AR + "/arrow5/Jaw/JawTooth/Blade")]),
    "plank_carried": (plank(3.0), [(T, LIFT + "/CarriedPlank/Board")]),
    "fence_carried": (fence_section, [(T, LIFT + "/CarriedFence")]),
    "bridge_deck": (bridge_deck, [(T, LIFT + "/CarriedBridge/Deck")]),
    "name_plate": (name_plate, [(T, LIFT + "/CarriedNamePlate/Sign")]),
    "truck_cab": (truck_cab, [(K, "Truck/Cab")]),
    "truck_windscreen": (truck_windscreen, [(K, "Truck/Windscreen")]),
    "truck_chassis": (truck_chassis, [(K, "Truck/Chassis")]),
    "truck_bed": (truck_bed, [(K, "Truck/Bed")]),
    "truck_wheel": (lambda: tyre(0.5, 0.4, 0.3, 0, road=True, rim="white"),
                    [(K, "Truck/WheelFL/Tyre"), (K, "Truck/WheelFR/Tyre"), (K, "Truck/WheelRL/Tyre"),
                     (K, "Truck/WheelRR/Tyre")]),
    "cone": (cone, [("prefabs/Cone.json", "Cone")]),
    "plank": (plank(4.0), [(G, YARD + "/Planks/Plank%d" % k) for k in range(3)]),
    "pillar": (pillar, [(G, YARD + "/Pillars/Pillar%d" % k) for k in range(3)]),
    "fence_post": (fence_post, [(G, YARD + "/Fence/Post%d" % k) for k in range(5)]),
    "fence_rail": (fence_rail, [(G, YARD + "/Fence/Rail")]),
    "heap": (heap, [(G, YARD + "/Heap")]),
    "coin": (coin, [(G, "FreeModeRoot/Coins/Coin%d/Face" % k) for k in range(6)]),
    "pillar_socket": (pillar_socket, "free"),
    "bridge_rail": (bridge_rail, "free"),
    "name_plate_stand": (name_plate_stand, "free"),
    "wood_block": (wood_block, "free"),
    "stone_block": (stone_block, "free"),
    "gravel_mound": (gravel_mound, "free"),
    "carrot": (carrot, "free"),
    "carrot_ring": (carrot_ring, "free"),
    "hut": (hut, "free"),
    "tree": (tree, "free"),
    "log": (log, "free"),
    "wall": (wall, "free"),
    "wall_piece": (wall_piece, "free"),
    "stone": (stone, "free"),
    "ledge": (ledge, "free"),
    "cutter": (cutter, "free"),
    "earth_load": (earth_load, "free"),
}


# The unit shapes that a model takes the place of, besides its carrier's own shape (when it has
# one): paths below the carrier's parent. Every path is checked to exist.
REPLACES = {
    "tractor_chassis": ["Frame/Grille", "Frame/Exhaust", "Frame/Counterweight"],
    "tractor_cab": ["PillarFL", "PillarFR", "PillarRL", "PillarRR", "Windscreen", "RearScreen", "Seat", "Wheel"],
    "tractor_wheel_front": ["Tyre/Hub"],
    "tractor_wheel_rear": ["Tyre/Hub"],
    "loader_arm": ["arm/BeamL", "arm/BeamR", "arm/CrossBeam"],
    "loader_fork": ["ForkL/Tine", "ForkL/Upright", "ForkR/Tine", "ForkR/Upright"],
    "loader_bucket": ["BucketShell/" + n for n in ("Back", "Floor", "SideL", "SideR", "Edge")],
    "loader_teeth": ["TicksFrame/Bar"] + ["TicksFrame/Tooth%d" % k for k in range(6)],
    "rear_digger": ["DiggerBucket/Shell", "DiggerBucket/Teeth"],
    "rear_drill": ["Driller/Auger", "Driller/Motor"],
    "rear_jaw": ["Jaw/JawShell", "Jaw/JawFixed"],
    "fence_carried": ["CarriedFence/Rail", "CarriedFence/PostL", "CarriedFence/PostR"],
    "truck_bed": ["Bed/" + n for n in ("Floor", "SideL", "SideR", "Back", "Front")],
    "cone": ["Base", "Lower", "Stripe", "Tip"],
}

FREE_USE = {
    "hydraulic_barrel": "every hydraulic cylinder's `Tube` drawn dark (the barrels), at any scale",
    "hydraulic_rod": "every hydraulic cylinder's `Tube` drawn light (the rods), at any scale",
    "pillar_socket": "the socket a pillar is set into; foot at y = 0",
    "bridge_rail": "a bridge's side railing, 2.6 m; foot at y = 0",
    "name_plate_stand": "a bridge's name plate on its posts; foot at y = 0",
    "wood_block": "a carried wooden block, 0.8 m cube, centred",
    "stone_block": "a block of 1 m, centred",
    "gravel_mound": "a gravel mound of 3.2 m across; foot at y = 0",
    "carrot": "a carrot standing on its tip at the origin",
    "carrot_ring": "a carrot ring of 1.5 m across, on the ground",
    "hut": "the hut a block is dropped at, 2.4 m square; foot at y = 0, door towards +Z",
    "tree": "a tree of 5 m; foot at y = 0",
    "log": "a log of 2.5 m along X, centred",
    "wall": "a wall piece of 2 x 1 x 0.3 m; foot at y = 0",
    "wall_piece": "a broken-off chunk of wall, centred",
    "stone": "a falling stone of 1 m, centred",
    "ledge": "the ledge stones fall from, 4 x 1.5 x 2 m; foot at y = 0",
    "cutter": "the wood-cutting machine, 2.2 x 1.2 x 1 m; foot at y = 0, the log along X",
    "earth_load": "the earth dumped into a truck's bed, 2 x 0.65 x 3.5 m; foot at y = 0",
}


def table():
    """The README's table: each model, where it goes and what it replaces."""
    rows = ["| model | carrier (file: object) | unit shapes it replaces |", "|---|---|---|"]
    for name in sorted(MODELS):
        _, carriers = MODELS[name]
        if not isinstance(carriers, list):
            rows.append("| `%s.glb` | %s | |" % (name, FREE_USE[name]))
            continue
        where = "<br>".join("%s: `%s`" % (rel, path) for rel, path in carriers)
        own = [path for rel, path in carriers if any(c["type"] == "MeshRenderer"
                                                      for c in find_object(rel, path).get("components", []))]
        replaced = ["its own shape"] if own else []
        for rel, path in carriers[:1]:
            parent = path.rsplit("/", 1)[0]
            for sub in REPLACES.get(name, []):
                find_object(rel, parent + "/" + sub)
            replaced += ["`%s`" % sub for sub in REPLACES.get(name, [])]
        rows.append("| `%s.glb` | %s | %s |" % (name, where, ", ".join(replaced)))
    return "\n".join(rows)


def read_content(rel):
    with open(os.path.join(CONTENT, rel)) as f:
        text = re.sub(r"^\s*//.*$", "", f.read(), flags=re.M)
    return json.loads(text)


def find_object(rel, path):
    doc = read_content(rel)
    roots = doc["objects"] if "objects" in doc else [doc]
    names = path.split("/")
    level = roots
    node = None
    for name in names:
        node = next((o for o in level if o.get("name") == name), None)
        if node is None:
            raise SystemExit("%s: no object %s" % (rel, path))
        level = node.get("children", [])
    return node


def carrier_scale(carriers):
    scales = {tuple(find_object(rel, path).get("scale", [1, 1, 1])) for rel, path in carriers}
    if len(scales) != 1:
        raise SystemExit("carriers %s differ in scale: %s" % (carriers, scales))
    return scales.pop()


# =============================================================================================
# Weathering: vertex colours the game multiplies into the materials' colours. A working machine is
# a shade duller than new all over, keeps its lighter colour where edges are rubbed bright, and
# gathers brown mud from the bottom up (on wheels: toward the tread, since they turn).

MUD = (0.62, 0.48, 0.32)
# Materials left as they are: lamps and glass stay clean, and chrome is kept bright.
CLEAN = {"glass", "lamp", "lamp_red", "chrome"}
# model -> (how mud lies: "bottom" or "tread", how much mud at the worst place, 0..1). Only the
# machines are weathered; the props keep their plain materials.
WEATHER = {
    "tractor_body": ("bottom", 0.75), "tractor_hood": ("bottom", 0.3), "tractor_chassis": ("bottom", 0.6),
    "tractor_cab": ("bottom", 0.35), "tractor_cab_roof": ("bottom", 0.0), "tractor_door": ("bottom", 0.3),
    "tractor_window": ("bottom", 0.2),
    "tractor_wheel_front": ("tread", 0.9), "tractor_wheel_rear": ("tread", 0.9), "truck_wheel": ("tread", 0.7),
    "loader_side": ("bottom", 0.3), "loader_tower_beam": ("bottom", 0.4), "loader_arm": ("bottom", 0.45),
    "loader_link": ("bottom", 0.3), "loader_plate": ("bottom", 0.4), "loader_fork": ("bottom", 0.5),
    "loader_fork_backrest": ("bottom", 0.3), "loader_bucket": ("bottom", 0.85), "loader_teeth": ("bottom", 0.7),
    "rear_mount": ("bottom", 0.4), "rear_boom_bracket": ("bottom", 0.2), "rear_stick_bracket": ("bottom", 0.2),
    "rear_stabiliser": ("bottom", 0.7), "rear_sled": ("bottom", 0.4), "rear_post": ("bottom", 0.3),
    "rear_boom": ("bottom", 0.2), "rear_stick": ("bottom", 0.3), "rear_stick_inner": ("bottom", 0.3),
    "rear_hand_link": ("bottom", 0.3), "rear_digger": ("bottom", 0.85), "rear_drill": ("bottom", 0.6),
    "rear_jaw": ("bottom", 0.6), "rear_jaw_blade": ("bottom", 0.4),
    "hydraulic_barrel": ("bottom", 0.2),
    "truck_cab": ("bottom", 0.5), "truck_chassis": ("bottom", 0.7), "truck_bed": ("bottom", 0.5),
    "truck_windscreen": ("bottom", 0.2),
}
GRIME = 0.86  # the dullness of everything but the worn edges
TYRE_CLEAN = 0.4  # tyre rubber off the tread: dark


def weather(model, how, mud):
    lo, hi = model.bounds()
    height = max(hi[1] - lo[1], 1e-6)
    reach = max(math.hypot(p[0], p[2]) for mesh in model.parts.values() for p in mesh.p)
    for mat, mesh in model.parts.items():
        if mat in CLEAN:
            continue
        cols = []
        for p, w in zip(mesh.p, mesh.w):
            if how == "tread":
                t = mk.clamp((math.hypot(p[0], p[2]) / reach - 0.72) / 0.24, 0.0, 1.0)
            else:
                t = mk.clamp(1.0 - (p[1] - lo[1]) / (0.55 * height), 0.0, 1.0) ** 1.3
            t *= mud
            shade = 1.0 if w else GRIME
            if mat == "tyre":
                # Clean rubber is dark; mud on it reads lighter and brown.
                c = [TYRE_CLEAN + (m - TYRE_CLEAN) * mk.clamp(t * 1.4, 0, 1) for m in (1.0, 0.82, 0.6)]
            else:
                c = [shade * (1.0 - t * (1.0 - m)) for m in MUD]
            cols.append(tuple(round(mk.clamp(v, 0.0, 1.0), 3) for v in c) + (1.0,))
        mesh.c = cols


def build(name, builder=None):
    default, carriers = MODELS[name]
    model = (builder or default)()
    if name in WEATHER:
        weather(model, *WEATHER[name])
    if isinstance(carriers, list):
        model = model.for_carrier(carrier_scale(carriers))
    return model


def build_far(name):
    """The model's far version, made and fitted as the model is, or None."""
    return build(name, FAR[name]) if name in FAR else None


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--check", action="store_true", help="compare with the committed files, write nothing")
    ap.add_argument("--out", default=os.path.join(CONTENT, "models"))
    ap.add_argument("--table", action="store_true", help="print the README's table of models and carriers")
    ap.add_argument("names", nargs="*", help="only these models")
    args = ap.parse_args()
    if args.table:
        print(table())
        return
    names = args.names or sorted(MODELS)
    os.makedirs(args.out, exist_ok=True)
    stale = []
    for name in names:
        model = build(name)
        far = build_far(name)
        path = os.path.join(args.out, name + ".glb")
        if args.check:
            tmp = path + ".tmp"
            mk.write_glb(model, tmp, name, far)
            with open(tmp, "rb") as a:
                new = a.read()
            os.remove(tmp)
            old = open(path, "rb").read() if os.path.exists(path) else b""
            if new != old:
                stale.append(name)
        else:
            mk.write_glb(model, path, name, far)
            tris = sum(len(m.i) // 3 for m in model.parts.values())
            far_tris = " (far %d)" % sum(len(m.i) // 3 for m in far.parts.values()) if far else ""
            print("%-22s %6d triangles%s" % (name, tris, far_tris))
    if stale:
        raise SystemExit("models that differ from the script: " + ", ".join(stale))


if __name__ == "__main__":
    main()
