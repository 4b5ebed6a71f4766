#!/usr/bin/python3
"""Draws the models to PNG pictures for a look without the game: a small software renderer
(numpy) with a sun, sky light and a z-buffer. Assembled views place each model on its carriers
through the prefab's hierarchy, as the game will; the paint takes the carrier's colour.

    python3 tools/art/preview.py OUT_DIR            # tractor, truck, tools and a sheet of props
"""

import math
import os
import struct
import sys
import zlib

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_models as mm  # noqa: E402
import meshkit as mk  # noqa: E402

SUN = np.array([0.45, 0.8, 0.4])
SUN /= np.linalg.norm(SUN)


def write_png(path, rgb):
    h, w, _ = rgb.shape
    raw = b"".join(b"\x00" + rgb[y].tobytes() for y in range(h))

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


class Canvas:
    def __init__(self, w, h, eye, target, fov=35.0):
        self.w, self.h = w, h
        self.color = np.zeros((h, w, 3))
        sky = np.linspace(0, 1, h)[:, None]
        self.color[:] = (np.array([0.62, 0.76, 0.9]) * (1 - sky) + np.array([0.85, 0.88, 0.86]) * sky)[:, None, :]
        self.depth = np.full((h, w), np.inf)
        eye, target = np.array(eye, float), np.array(target, float)
        f = target - eye
        f /= np.linalg.norm(f)
        r = np.cross(f, [0, 1, 0])
        r /= np.linalg.norm(r)
        u = np.cross(r, f)
        self.eye, self.f, self.r, self.u = eye, f, r, u
        self.scale = (h / 2) / math.tan(math.radians(fov / 2))
        self.tris = []  # (screen xy z, colour per triangle) gathered, drawn back to front by z-buffer

    def project(self, p):
        d = p - self.eye
        z = d @ self.f
        x = d @ self.r
        y = d @ self.u
        return np.stack([self.w / 2 + self.scale * x / z, self.h / 2 - self.scale * y / z, z], axis=-1)

    def ground(self, size=8.0, y=0.0):
        # A plain ground square with a soft shadow-less tint.
        g = mk.Mesh()
        a = g.vert((-size, y, -size), (0, 1, 0))
        b = g.vert((size, y, -size), (0, 1, 0))
        c = g.vert((size, y, size), (0, 1, 0))
        d = g.vert((-size, y, size), (0, 1, 0))
        g.quad(a, d, c, b)
        self.draw(g, (0.45, 0.55, 0.32, 1.0), np.eye(4))

    def draw(self, mesh, rgba, m):
        if not mesh.i:
            return
        p = np.array(mesh.p, float)
        n = np.array(mesh.n, float)
        p = p @ m[:3, :3].T + m[:3, 3]
        nm = np.linalg.inv(m[:3, :3]).T
        n = n @ nm.T
        n /= np.maximum(np.linalg.norm(n, axis=1, keepdims=True), 1e-12)
        idx = np.array(mesh.i).reshape(-1, 3)
        s = self.project(p)
        base = np.array(rgba[:3])
        # Sun, sky and ground bounce, so no face goes black.
        lam = np.clip(n @ SUN, 0, 1)
        sky = 0.5 + 0.5 * n[:, 1]
        light = 0.28 + 0.22 * sky + 0.75 * lam
        view = self.eye - p
        view /= np.linalg.norm(view, axis=1, keepdims=True)
        half = SUN + view
        half /= np.linalg.norm(half, axis=1, keepdims=True)
        shine = np.clip(np.sum(n * half, axis=1), 0, 1) ** 40 * 0.35
        col = np.clip(base[None, :] * light[:, None] + shine[:, None], 0, 1)
        alpha = rgba[3]
        for t in idx:
            self._tri(s[t], col[t], alpha)

    def _tri(self, v, c, alpha):
        if np.any(v[:, 2] <= 0.05):
            return
        x0, x1 = int(max(0, math.floor(v[:, 0].min()))), int(min(self.w - 1, math.ceil(v[:, 0].max())))
        y0, y1 = int(max(0, math.floor(v[:, 1].min()))), int(min(self.h - 1, math.ceil(v[:, 1].max())))
        if x0 > x1 or y0 > y1:
            return
        (ax, ay, az), (bx, by, bz), (cx, cy, cz) = v
        area = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax)
        if abs(area) < 1e-9:
            return
        xs, ys = np.meshgrid(np.arange(x0, x1 + 1) + 0.5, np.arange(y0, y1 + 1) + 0.5)
        w0 = ((bx - xs) * (cy - ys) - (by - ys) * (cx - xs)) / area
        w1 = ((cx - xs) * (ay - ys) - (cy - ys) * (ax - xs)) / area
        w2 = 1 - w0 - w1
        inside = (w0 >= 0) & (w1 >= 0) & (w2 >= 0)
        if not inside.any():
            return
        z = w0 * az + w1 * bz + w2 * cz
        region = self.depth[y0:y1 + 1, x0:x1 + 1]
        closer = inside & (z < region)
        if not closer.any():
            return
        col = w0[..., None] * c[0] + w1[..., None] * c[1] + w2[..., None] * c[2]
        target = self.color[y0:y1 + 1, x0:x1 + 1]
        if alpha < 1:
            target[closer] = target[closer] * (1 - alpha) + col[closer] * alpha
        else:
            target[closer] = col[closer]
            region[closer] = z[closer]

    def draw_model(self, model, m, paint=(1, 1, 1, 1)):
        # Opaque parts first, see-through ones after.
        for opaque in (True, False):
            for mat, mesh in sorted(model.parts.items()):
                rgba, _, _ = mk.MATERIALS[mat]
                if (rgba[3] >= 1) != opaque:
                    continue
                if mat.startswith("paint"):
                    rgba = tuple(a * b for a, b in zip(rgba, paint))
                self.draw(mesh, rgba, m)

    def save(self, path):
        write_png(path, (np.clip(self.color, 0, 1) * 255).astype(np.uint8))


def np_mat(m):
    return np.array(m, float)


def local(o):
    return np_mat(mk.pose(o.get("position", [0, 0, 0]), o.get("rotation", [0, 0, 0]), o.get("scale", [1, 1, 1])))


def assemble(canvas, rel, root, at=np.eye(4), show=()):
    """Draws every model on its carriers under `root` of the file `rel`, and the unit models on
    the hydraulic tubes. `show` names inactive objects to draw all the same."""
    carriers = {}
    for name, (_, cs) in mm.MODELS.items():
        if isinstance(cs, list):
            for r, path in cs:
                if r == rel:
                    carriers[path] = name
    cache = {}

    def model(name):
        if name not in cache:
            cache[name] = mm.build(name)
        return cache[name]

    def walk(o, path, m):
        if o.get("active", True) is False and o.get("name") not in show:
            return
        m = m @ local(o)
        colour = None
        for c in o.get("components", []):
            if c["type"] == "MeshRenderer":
                colour = tuple(c.get("color", [1, 1, 1, 1]))
        if path in carriers:
            canvas.draw_model(model(carriers[path]), m, colour or mm.mk.MATERIALS["rim"][0])
        elif o.get("name") == "Tube" and colour is not None:
            canvas.draw_model(model("hydraulic_rod" if colour[0] > 0.5 else "hydraulic_barrel"), m)
        for ch in o.get("children", []):
            walk(ch, path + "/" + ch["name"], m)

    doc = mm.read_content(rel)
    walk(doc, doc["name"], at)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "/tmp/backhoe-previews"
    os.makedirs(out, exist_ok=True)
    W, H = 960, 640

    c = Canvas(W, H, (7.5, 4.6, 7.0), (0, 1.4, -0.2))
    c.ground()
    assemble(c, mm.T, "Tractor")
    c.save(os.path.join(out, "tractor.png"))

    c = Canvas(W, H, (-7.0, 3.6, -6.5), (0, 1.5, -0.8))
    c.ground()
    assemble(c, mm.T, "Tractor", show=("Jaw",))
    c.save(os.path.join(out, "tractor_rear.png"))

    c = Canvas(W, H, (9.5, 5.0, 9.0), (0, 1.3, 0))
    c.ground(10)
    assemble(c, mm.K, "Truck")
    c.save(os.path.join(out, "truck.png"))

    # The front tools side by side, each on its own.
    c = Canvas(W, H, (3.2, 2.2, 4.6), (0, 0.1, 0))
    for k, name in enumerate(["loader_bucket", "loader_teeth", "rear_digger", "rear_drill"]):
        c.draw_model(mm.build(name), np_mat(mk.pose((-1.8 + 1.5 * k, 0.3, -0.6 * k))), (0.95, 0.72, 0.12, 1))
    c.save(os.path.join(out, "tools.png"))

    # A sheet of the props, each in metres at scale 1 (carried ones given back their scale).
    names = ["plank", "fence_carried", "bridge_deck", "name_plate_stand", "wood_block", "stone_block",
             "pillar", "pillar_socket", "heap", "gravel_mound", "carrot", "carrot_ring", "hut", "tree",
             "log", "wall", "wall_piece", "cone", "stone", "ledge", "cutter", "coin", "bridge_rail"]
    c = Canvas(1280, 800, (0, 14, 30), (0, 0.5, 0), fov=40)
    c.ground(30)
    cols = 6
    for k, name in enumerate(names):
        builder, carriers = mm.MODELS[name]
        model = builder()
        x = (k % cols - (cols - 1) / 2) * 5.0
        z = (k // cols - 1.5) * 5.5
        lift = 0.0
        if name in ("plank", "wood_block", "stone_block", "bridge_deck", "wall_piece"):
            lift = -model.bounds()[0][1]
        if name == "pillar":
            lift = 1.5
        if name == "coin":
            lift = 1.0
        if name == "heap":
            lift = 0.2
        m = np_mat(mk.pose((x, lift, z), (90 if name == "coin" else 0, 0, 0)))
        c.draw_model(model, m, (0.9, 0.7, 0.15, 1))
    c.save(os.path.join(out, "props.png"))
    print("previews in", out)


if __name__ == "__main__":
    main()
