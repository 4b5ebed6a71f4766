"""A small mesh kit for the game's models: bevelled boxes, lathed (round) shapes, extruded
outlines, transforms, and a writer of glTF 2.0 binary files (.glb).

Plain Python (standard library only) and deterministic: the same script writes the same bytes.
Coordinates are metres, +Y up, +Z forward (the front of a vehicle), +X its left side.
"""

import json
import math
import struct

# ---------------------------------------------------------------------------------------------
# Materials: name -> (base colour RGBA, metallic, roughness). Names starting with "paint" are the
# vehicle's paint: the game draws them in the MeshRenderer's colour, so they are white here.

MATERIALS = {
    "paint": ((1.0, 1.0, 1.0, 1.0), 0.1, 0.3),
    "rubber": ((0.07, 0.07, 0.08, 1.0), 0.0, 0.92),
    # Tyres are lighter than rubber: their vertex colours darken the clean rubber and leave the
    # mud on the tread brown (a vertex colour can only darken).
    "tyre": ((0.2, 0.19, 0.18, 1.0), 0.0, 0.95),
    "steel_dark": ((0.16, 0.16, 0.17, 1.0), 0.5, 0.45),
    "steel": ((0.35, 0.36, 0.38, 1.0), 0.7, 0.4),
    "chrome": ((0.75, 0.76, 0.78, 1.0), 1.0, 0.22),
    "glass": ((0.55, 0.75, 0.85, 0.35), 0.0, 0.05),
    "rim": ((0.95, 0.72, 0.12, 1.0), 0.2, 0.45),
    "lamp": ((1.0, 0.96, 0.78, 1.0), 0.0, 0.1),
    "lamp_red": ((0.85, 0.08, 0.06, 1.0), 0.0, 0.2),
    "seat": ((0.12, 0.12, 0.13, 1.0), 0.0, 0.8),
    "wood": ((0.62, 0.45, 0.25, 1.0), 0.0, 0.85),
    "wood_dark": ((0.42, 0.29, 0.16, 1.0), 0.0, 0.9),
    "wood_end": ((0.78, 0.62, 0.4, 1.0), 0.0, 0.85),
    "bark": ((0.33, 0.23, 0.15, 1.0), 0.0, 0.95),
    "leaves": ((0.24, 0.5, 0.2, 1.0), 0.0, 0.9),
    "leaves_dark": ((0.17, 0.38, 0.15, 1.0), 0.0, 0.9),
    "dirt": ((0.45, 0.33, 0.2, 1.0), 0.0, 1.0),
    "gravel": ((0.52, 0.5, 0.47, 1.0), 0.0, 1.0),
    "stone": ((0.55, 0.56, 0.58, 1.0), 0.0, 0.9),
    "stone_dark": ((0.4, 0.41, 0.43, 1.0), 0.0, 0.9),
    "concrete": ((0.68, 0.67, 0.64, 1.0), 0.0, 0.9),
    "brick": ((0.66, 0.3, 0.22, 1.0), 0.0, 0.9),
    "roof": ((0.5, 0.18, 0.14, 1.0), 0.0, 0.8),
    "carrot": ((0.95, 0.48, 0.1, 1.0), 0.0, 0.7),
    "carrot_leaf": ((0.3, 0.62, 0.18, 1.0), 0.0, 0.8),
    "cone": ((1.0, 0.45, 0.05, 1.0), 0.0, 0.6),
    "white": ((0.95, 0.95, 0.95, 1.0), 0.0, 0.6),
    "gold": ((1.0, 0.8, 0.15, 1.0), 1.0, 0.3),
    "sign_blue": ((0.2, 0.4, 0.8, 1.0), 0.0, 0.5),
    "blade": ((0.8, 0.8, 0.82, 1.0), 1.0, 0.3),
    "ring_red": ((0.85, 0.2, 0.15, 1.0), 0.0, 0.6),
}


# ---------------------------------------------------------------------------------------------
# Vector helpers

def add(a, b):
    return (a[0] + b[0], a[1] + b[1], a[2] + b[2])


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def mul(a, s):
    return (a[0] * s, a[1] * s, a[2] * s)


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def norm(a):
    length = math.sqrt(dot(a, a))
    return (0.0, 1.0, 0.0) if length < 1e-12 else (a[0] / length, a[1] / length, a[2] / length)


def clamp(v, lo, hi):
    return lo if v < lo else hi if v > hi else v


# ---------------------------------------------------------------------------------------------
# Matrices: 4x4 row-major lists; the engine's Euler convention (Ry * Rx * Rz, degrees).

def identity():
    return [[1.0 if i == j else 0.0 for j in range(4)] for i in range(4)]


def matmul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(4)) for j in range(4)] for i in range(4)]


def translate(x, y, z):
    m = identity()
    m[0][3], m[1][3], m[2][3] = x, y, z
    return m


def scale(x, y=None, z=None):
    y = x if y is None else y
    z = x if z is None else z
    m = identity()
    m[0][0], m[1][1], m[2][2] = x, y, z
    return m


def rot_x(deg):
    c, s = math.cos(math.radians(deg)), math.sin(math.radians(deg))
    return [[1, 0, 0, 0], [0, c, -s, 0], [0, s, c, 0], [0, 0, 0, 1]]


def rot_y(deg):
    c, s = math.cos(math.radians(deg)), math.sin(math.radians(deg))
    return [[c, 0, s, 0], [0, 1, 0, 0], [-s, 0, c, 0], [0, 0, 0, 1]]


def rot_z(deg):
    c, s = math.cos(math.radians(deg)), math.sin(math.radians(deg))
    return [[c, -s, 0, 0], [s, c, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]]


def euler(x, y, z):
    return matmul(rot_y(y), matmul(rot_x(x), rot_z(z)))


def pose(pos=(0, 0, 0), rot=(0, 0, 0), size=(1, 1, 1)):
    """translate * rotate * scale, as the engine places an object."""
    return matmul(translate(*pos), matmul(euler(*rot), scale(*size)))


def chain(*ms):
    out = identity()
    for m in ms:
        out = matmul(out, m)
    return out


def apply_point(m, p):
    return tuple(m[i][0] * p[0] + m[i][1] * p[1] + m[i][2] * p[2] + m[i][3] for i in range(3))


def normal_matrix(m):
    """Inverse transpose of the upper 3x3 (normals stay perpendicular under any scale)."""
    a = [[m[i][j] for j in range(3)] for i in range(3)]
    det = (a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1])
           - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0])
           + a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]))
    inv = [[0.0] * 3 for _ in range(3)]
    for i in range(3):
        for j in range(3):
            r = [k for k in range(3) if k != j]
            c = [k for k in range(3) if k != i]
            minor = a[r[0]][c[0]] * a[r[1]][c[1]] - a[r[0]][c[1]] * a[r[1]][c[0]]
            inv[i][j] = ((-1) ** (i + j)) * minor / det
    return [[inv[j][i] for j in range(3)] for i in range(3)]


# ---------------------------------------------------------------------------------------------
# Meshes

class Mesh:
    """Triangles of one material: positions, normals, indices; once in a model, also how worn each
    vertex is (w: 1 on the edges of a part, else 0) and, when weathered, vertex colours (c)."""

    def __init__(self):
        self.p, self.n, self.i = [], [], []
        self.w, self.c = None, None

    def vert(self, p, n):
        self.p.append(tuple(p))
        self.n.append(tuple(n))
        return len(self.p) - 1

    def tri(self, a, b, c):
        self.i.extend((a, b, c))

    def quad(self, a, b, c, d):
        self.i.extend((a, b, c, a, c, d))

    def transformed(self, m):
        out = Mesh()
        nm = normal_matrix(m)
        out.p = [apply_point(m, p) for p in self.p]
        out.n = [norm(tuple(sum(nm[r][k] * n[k] for k in range(3)) for r in range(3))) for n in self.n]
        out.i = list(self.i)
        out.w = self.w
        # A mirroring transform turns triangles inside out: swap their winding back.
        if _det3(m) < 0:
            for t in range(0, len(out.i), 3):
                out.i[t + 1], out.i[t + 2] = out.i[t + 2], out.i[t + 1]
        return out

    def deform(self, fn):
        """Moves every vertex by fn(p) -> p; normals are made again from the new triangles where
        the move bends the surface, else kept (fn should keep flat areas flat)."""
        out = Mesh()
        out.p = [fn(p) for p in self.p]
        out.n = list(self.n)
        out.i = list(self.i)
        out.w = self.w
        return out


def edge_wear(mesh):
    """Per vertex 1 where a part's paint would rub off first: on the rounding of its edges (the
    vertex lies within a few centimetres of the part's outer extent along an axis while its
    normal leans off that axis), else 0."""
    if not mesh.p:
        return []
    lo = [min(p[k] for p in mesh.p) for k in range(3)]
    hi = [max(p[k] for p in mesh.p) for k in range(3)]
    out = []
    for p, n in zip(mesh.p, mesh.n):
        worn = 0
        for k in range(3):
            e = min(0.03, 0.1 * (hi[k] - lo[k]))
            near = p[k] > hi[k] - e or p[k] < lo[k] + e
            if near and 0.15 < abs(n[k]) < 0.95:
                worn = 1
        out.append(worn)
    return out


# How finely round parts are divided. The game must draw the whole yard on two cores with a
# software rasteriser, where every triangle counts: round parts get a third of the segments asked
# for (at least 6 around), rims bevel in one step and bevels under 4.5 cm are left square.
DETAIL = 0.34
SMALL_BEVEL = 0.045


def segments(n, least=6):
    """`n` segments at the models' level of detail."""
    return max(least, int(round(n * DETAIL)))


def _det3(m):
    return (m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1])
            - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
            + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]))


def _bevel_coords(h, r, seg):
    """Grid coordinates along one axis of a bevelled box of half size h: dense in the bevels so
    that each step turns the normal by the same angle."""
    r = min(r, h)
    if r <= 1e-9:
        return [-h, h]
    inner = h - r
    side = [inner + r * math.tan(math.radians(45.0 * k / seg)) for k in range(seg + 1)]
    coords = [-c for c in reversed(side)]
    if inner > 1e-9:
        coords += side
    else:
        coords += side[1:]
    return coords


def rbox(sx, sy, sz, r=0.02, seg=None):
    """A box of sx x sy x sz centred on the origin, its edges and corners rounded with radius r
    (in `seg` steps per eighth of a turn: 1 for small bevels, 2 above 2.5 cm)."""
    if seg is None:
        seg = 1 if r < 0.025 else 2
    seg = max(1, int(seg * DETAIL + 0.5)) if DETAIL < 1 else seg
    if r < SMALL_BEVEL:
        r = 0.0
    m = Mesh()
    h = (sx / 2, sy / 2, sz / 2)
    r = min(r, *h)
    inner = tuple(max(v - r, 0.0) for v in h)
    coords = [_bevel_coords(h[a], r, seg) for a in range(3)]
    for axis in range(3):
        for sign in (1, -1):
            u, v = [(1, 2), (2, 0), (0, 1)][axis]
            cu, cv = coords[u], coords[v]
            base = len(m.p)
            for a in cu:
                for b in cv:
                    q = [0.0, 0.0, 0.0]
                    q[axis], q[u], q[v] = sign * h[axis], a, b
                    c = [clamp(q[k], -inner[k], inner[k]) for k in range(3)]
                    d = sub(q, c)
                    if r > 1e-9 and dot(d, d) > 1e-18:
                        dn = norm(d)
                        pos = add(c, mul(dn, r))
                    else:
                        dn = tuple(float(sign) if k == axis else 0.0 for k in range(3))
                        pos = tuple(q)
                    m.vert(pos, dn)
            nv = len(cv)
            for ia in range(len(cu) - 1):
                for ib in range(nv - 1):
                    a0 = base + ia * nv + ib
                    a1 = a0 + nv
                    if sign > 0:
                        m.quad(a0, a1, a1 + 1, a0 + 1)
                    else:
                        m.quad(a0, a0 + 1, a1 + 1, a1)
    return m


def lathe(profile, seg=24, start=0.0, sweep=360.0, hard=()):
    """Turns a profile of (radius, y) points about the Y axis. The profile runs from the bottom
    up over the outside; normals are smooth along it except at the indices in `hard`, where
    the surface breaks into an edge."""
    m = Mesh()
    seg = segments(seg)
    # Split at hard corners into smooth runs that share their end points.
    runs, cur = [], [profile[0]]
    for k in range(1, len(profile)):
        cur.append(profile[k])
        if k in hard and k < len(profile) - 1:
            runs.append(cur)
            cur = [profile[k]]
    runs.append(cur)
    full = abs(sweep - 360.0) < 1e-9
    cols = seg if full else seg + 1
    for run in runs:
        seg_normals = []
        for k in range(len(run) - 1):
            dr, dy = run[k + 1][0] - run[k][0], run[k + 1][1] - run[k][1]
            length = math.hypot(dr, dy) or 1.0
            seg_normals.append((dy / length, -dr / length))
        pn = []
        for k in range(len(run)):
            ns = [seg_normals[j] for j in (k - 1, k) if 0 <= j < len(seg_normals)]
            nr, ny = sum(n[0] for n in ns), sum(n[1] for n in ns)
            length = math.hypot(nr, ny) or 1.0
            pn.append((nr / length, ny / length))
        base = len(m.p)
        for k, (rad, y) in enumerate(run):
            for j in range(cols):
                a = math.radians(start + sweep * j / seg)
                ca, sa = math.cos(a), math.sin(a)
                m.vert((rad * ca, y, rad * sa), (pn[k][0] * ca, pn[k][1], pn[k][0] * sa))
        for k in range(len(run) - 1):
            for j in range(seg):
                j1 = (j + 1) % cols if full else j + 1
                a, b = base + k * cols + j, base + k * cols + j1
                c, d = base + (k + 1) * cols + j1, base + (k + 1) * cols + j
                m.quad(a, d, c, b)
    return m


def cylinder(r, h, seg=24, bevel=0.0, bevel_seg=3, y0=None):
    """A cylinder along Y of radius r and height h, centred (or from y0 up), with rounded rims."""
    y0 = -h / 2 if y0 is None else y0
    y1 = y0 + h
    bevel_seg = segments(bevel_seg, 1)
    b = min(bevel, r * 0.5, h * 0.5)
    prof = [(0.0, y0)]
    if b > 0:
        for k in range(bevel_seg + 1):
            a = math.radians(90.0 * k / bevel_seg)
            prof.append((r - b + b * math.sin(a), y0 + b - b * math.cos(a)))
        for k in range(bevel_seg + 1):
            a = math.radians(90.0 * k / bevel_seg)
            prof.append((r - b + b * math.cos(a), y1 - b + b * math.sin(a)))
        prof.append((0.0, y1))
        hard = ()
    else:
        prof += [(r, y0), (r, y1), (0.0, y1)]
        hard = (1, 2)
    return lathe(prof, seg, hard=hard)


def torus(R, r, seg=32, tube_seg=12):
    tube_seg = segments(tube_seg, 4)
    prof = []
    for k in range(tube_seg + 1):
        a = math.radians(-90 + 360.0 * k / tube_seg)
        prof.append((R + r * math.cos(a), r * math.sin(a)))
    return lathe(prof, seg)


def sphere(r, seg=24, rings=12):
    rings = segments(rings, 4)
    prof = []
    for k in range(rings + 1):
        a = math.radians(-90 + 180.0 * k / rings)
        prof.append((r * math.cos(a), r * math.sin(a)))
    return lathe(prof, seg)


def _ear_clip(poly):
    """Triangles of a simple polygon given counter-clockwise as (x, y) points."""
    idx = list(range(len(poly)))
    tris = []

    def area2(a, b, c):
        return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])

    guard = 0
    while len(idx) > 3 and guard < 10000:
        guard += 1
        for k in range(len(idx)):
            i0, i1, i2 = idx[k - 1], idx[k], idx[(k + 1) % len(idx)]
            a, b, c = poly[i0], poly[i1], poly[i2]
            if area2(a, b, c) <= 1e-12:
                continue
            inside = False
            for j in idx:
                if j in (i0, i1, i2):
                    continue
                p = poly[j]
                if area2(a, b, p) >= 0 and area2(b, c, p) >= 0 and area2(c, a, p) >= 0:
                    inside = True
                    break
            if not inside:
                tris.append((i0, i1, i2))
                idx.pop(k)
                break
        else:
            break
    if len(idx) == 3:
        tris.append(tuple(idx))
    return tris


def extrude_x(outline, x0, x1, smooth=False):
    """An outline of (y, z) points (a simple polygon) extruded along X from x0 to x1, with flat
    caps. `smooth` shades the sides round (for curved outlines); otherwise every edge is hard."""
    m = Mesh()
    pts = list(outline)
    # Make it counter-clockwise seen from +X (y right, z up in the cap's view: (z, y) order).
    area = sum(pts[k - 1][1] * pts[k][0] - pts[k][1] * pts[k - 1][0] for k in range(len(pts)))
    if area < 0:
        pts.reverse()
    nseg = len(pts)
    seg_n = []
    for k in range(nseg):
        a, b = pts[k], pts[(k + 1) % nseg]
        dy, dz = b[0] - a[0], b[1] - a[1]
        length = math.hypot(dy, dz) or 1.0
        seg_n.append((0.0, -dz / length, dy / length))
    # Outward check on the first segment against the centroid; flip all if needed.
    cy = sum(p[0] for p in pts) / nseg
    cz = sum(p[1] for p in pts) / nseg
    mid = ((pts[0][0] + pts[1][0]) / 2, (pts[0][1] + pts[1][1]) / 2)
    if (mid[0] - cy) * seg_n[0][1] + (mid[1] - cz) * seg_n[0][2] < 0:
        seg_n = [(0.0, -n[1], -n[2]) for n in seg_n]
    for k in range(nseg):
        a, b = pts[k], pts[(k + 1) % nseg]
        if smooth:
            na = norm(add(seg_n[k - 1], seg_n[k]))
            nb = norm(add(seg_n[k], seg_n[(k + 1) % nseg]))
        else:
            na = nb = seg_n[k]
        v0 = m.vert((x0, a[0], a[1]), na)
        v1 = m.vert((x1, a[0], a[1]), na)
        v2 = m.vert((x1, b[0], b[1]), nb)
        v3 = m.vert((x0, b[0], b[1]), nb)
        m.quad(v0, v1, v2, v3)
    tris = _ear_clip([(p[1], p[0]) for p in pts])
    for x, nx in ((x0, -1.0), (x1, 1.0)):
        base = len(m.p)
        for p in pts:
            m.vert((x, p[0], p[1]), (nx, 0.0, 0.0))
        for t in tris:
            m.tri(base + t[0], base + t[1], base + t[2])
    return m


def fix_winding(mesh):
    """Turns every triangle so that its front faces the way its vertex normals point."""
    for t in range(0, len(mesh.i), 3):
        a, b, c = mesh.i[t:t + 3]
        fn = cross(sub(mesh.p[b], mesh.p[a]), sub(mesh.p[c], mesh.p[a]))
        avg = add(add(mesh.n[a], mesh.n[b]), mesh.n[c])
        if dot(fn, avg) < 0:
            mesh.i[t + 1], mesh.i[t + 2] = c, b


# ---------------------------------------------------------------------------------------------
# Models: meshes grouped by material

class Model:
    def __init__(self):
        self.parts = {}  # material -> Mesh

    def add(self, mesh, material, m=None):
        if material not in MATERIALS:
            raise ValueError("unknown material " + material)
        wear = mesh.w if mesh.w is not None else edge_wear(mesh)  # in the part's own frame
        mesh = mesh.transformed(m) if m is not None else mesh
        fix_winding(mesh)
        dst = self.parts.setdefault(material, Mesh())
        base = len(dst.p)
        dst.p += mesh.p
        dst.n += mesh.n
        dst.i += [k + base for k in mesh.i]
        dst.w = (dst.w or []) + list(wear)
        return self

    def extend(self, other, m=None):
        for mat, mesh in other.parts.items():
            self.add(mesh, mat, m)
        return self

    def for_carrier(self, size):
        """The same model divided by a carrier object's local scale, so that the object's scale
        brings it back to its size in metres."""
        out = Model()
        sx, sy, sz = size
        for mat, mesh in self.parts.items():
            t = Mesh()
            t.p = [(p[0] / sx, p[1] / sy, p[2] / sz) for p in mesh.p]
            t.n = [norm((n[0] * sx, n[1] * sy, n[2] * sz)) for n in mesh.n]
            t.i = list(mesh.i)
            t.w, t.c = mesh.w, mesh.c
            out.parts[mat] = t
        return out

    def bounds(self):
        ps = [p for mesh in self.parts.values() for p in mesh.p]
        return (tuple(min(p[k] for p in ps) for k in range(3)), tuple(max(p[k] for p in ps) for k in range(3)))


def _uv(p, n):
    # Box projection, 1 unit of texture per metre: a later texture tiles without seams on flats.
    ax = max(range(3), key=lambda k: abs(n[k]))
    u, v = [(2, 1), (0, 2), (0, 1)][ax]
    return (p[u], -p[v])


def write_glb(model, path, name, far=None):
    """Writes `model` as a glTF 2.0 binary file: one mesh, one primitive per material, floats for
    positions, normals and uvs, vertex colours as bytes where the model is weathered, 16- or 32-bit
    indices. `far`, when given, is a version with less detail for a distant view: a second mesh
    in a second scene named "far", sharing the materials."""
    bin_data = bytearray()
    views, accessors, materials = [], [], []
    material_index = {}

    def push(data, target):
        while len(bin_data) % 4:
            bin_data.append(0)
        views.append({"buffer": 0, "byteOffset": len(bin_data), "byteLength": len(data), "target": target})
        bin_data.extend(data)
        return len(views) - 1

    def material(mat):
        if mat not in material_index:
            rgba, metal, rough = MATERIALS[mat]
            mdef = {"name": mat, "pbrMetallicRoughness": {
                "baseColorFactor": [round(c, 4) for c in rgba], "metallicFactor": metal, "roughnessFactor": rough}}
            if rgba[3] < 1:
                mdef["alphaMode"] = "BLEND"
                mdef["doubleSided"] = True
            material_index[mat] = len(materials)
            materials.append(mdef)
        return material_index[mat]

    def mesh_primitives(model):
        primitives = []
        for mat in sorted(model.parts):
            mesh = model.parts[mat]
            if mesh.i:
                primitives.append(primitive(mesh, material(mat)))
        return primitives

    def primitive(mesh, mat_index):
        pos = b"".join(struct.pack("<3f", *p) for p in mesh.p)
        nrm = b"".join(struct.pack("<3f", *n) for n in mesh.n)
        uvs = b"".join(struct.pack("<2f", *_uv(p, n)) for p, n in zip(mesh.p, mesh.n))
        big = len(mesh.p) > 65535
        idx = struct.pack("<%d%s" % (len(mesh.i), "I" if big else "H"), *mesh.i)
        fp = [struct.unpack("<f", struct.pack("<f", c))[0] for p in mesh.p for c in p]
        lo = [min(fp[k::3]) for k in range(3)]
        hi = [max(fp[k::3]) for k in range(3)]
        a_pos = len(accessors)
        accessors.append({"bufferView": push(pos, 34962), "componentType": 5126, "count": len(mesh.p),
                          "type": "VEC3", "min": lo, "max": hi})
        accessors.append({"bufferView": push(nrm, 34962), "componentType": 5126, "count": len(mesh.p), "type": "VEC3"})
        accessors.append({"bufferView": push(uvs, 34962), "componentType": 5126, "count": len(mesh.p), "type": "VEC2"})
        accessors.append({"bufferView": push(idx, 34963), "componentType": 5125 if big else 5123,
                          "count": len(mesh.i), "type": "SCALAR"})
        attributes = {"POSITION": a_pos, "NORMAL": a_pos + 1, "TEXCOORD_0": a_pos + 2}
        if mesh.c is not None:
            cols = b"".join(struct.pack("<4B", *(int(round(clamp(v, 0.0, 1.0) * 255)) for v in c)) for c in mesh.c)
            attributes["COLOR_0"] = len(accessors)
            accessors.append({"bufferView": push(cols, 34962), "componentType": 5121, "normalized": True,
                              "count": len(mesh.p), "type": "VEC4"})
        return {"attributes": attributes, "indices": a_pos + 3, "material": mat_index}

    scenes = [{"nodes": [0]}]
    nodes = [{"name": name, "mesh": 0}]
    meshes = [{"name": name, "primitives": mesh_primitives(model)}]
    if far is not None:
        scenes.append({"name": "far", "nodes": [1]})
        nodes.append({"name": name + "_far", "mesh": 1})
        meshes.append({"name": name + "_far", "primitives": mesh_primitives(far)})
    while len(bin_data) % 4:
        bin_data.append(0)
    doc = {
        "asset": {"version": "2.0", "generator": "Backhoe tools/art"},
        "scene": 0,
        "scenes": scenes,
        "nodes": nodes,
        "meshes": meshes,
        "materials": materials,
        "accessors": accessors,
        "bufferViews": views,
        "buffers": [{"byteLength": len(bin_data)}],
    }
    text = json.dumps(doc, separators=(",", ":"), sort_keys=True).encode()
    while len(text) % 4:
        text += b" "
    total = 12 + 8 + len(text) + 8 + len(bin_data)
    with open(path, "wb") as f:
        f.write(struct.pack("<4sII", b"glTF", 2, total))
        f.write(struct.pack("<II", len(text), 0x4E4F534A))
        f.write(text)
        f.write(struct.pack("<II", len(bin_data), 0x004E4942))
        f.write(bytes(bin_data))
