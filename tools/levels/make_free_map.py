#!/usr/bin/env python3
"""Writes the free-mode map: content/prefabs/FreeMap.json (roads, the river and its bridge, the hill,
trees, the windmill, the site worker, a pickup the player may drive) and content/prefabs/FreeCoins.json (the coins along the routes).

The yard in the middle of the map (heap, planks, pillars, fence, trucks, pond) and the first six
coins stay in the level scene; this map surrounds them. Run it from the repository root after a
change and commit its output:  python3 tools/levels/make_free_map.py
"""
import json
import math
import os

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
ROAD_W = 7.0


def plane(name, x, z, sx, sz, material, y=0.015, tile=4.0):
    o = {"name": name, "position": [x, y, z], "scale": [sx, 1, sz],
         "components": [{"type": "MeshRenderer", "shape": "Plane", "material": material,
                         "textureScale": [round(sx / tile, 2), round(sz / tile, 2)], "castShadows": False}]}
    if "asphalt" in material:
        # Wheels braking on a road throw no dust.
        o = {"name": name, "tag": "Paved", **{k: v for k, v in o.items() if k != "name"}}
    return o


def solid_box(name, pos, scale, color=None, material=None, rot=None, tile=4.0):
    r = {"type": "MeshRenderer", "shape": "Box"}
    if material:
        r["material"] = material
        r["textureScale"] = [round(scale[0] / tile, 2), round(scale[2] / tile, 2)]
    if color:
        r["color"] = color
    o = {"name": name, "position": pos, "scale": scale, "components": [r, {"type": "BoxVolume"}]}
    if rot:
        o["rotation"] = rot
    return o


def roads():
    asphalt = "materials/ground_asphalt.json"
    out = []
    # The ring around the yard, and the two links into it.
    out.append(plane("RingNorth", 0, 40, 90 + ROAD_W, ROAD_W, asphalt))
    out.append(plane("RingSouth", 0, -38, 90 + ROAD_W, ROAD_W, asphalt))
    out.append(plane("RingWest", -45, 1, ROAD_W, 78, asphalt))
    out.append(plane("RingEast", 45, 1, ROAD_W, 78, asphalt))
    out.append(plane("LinkSouth", 0, -29, ROAD_W, 15, asphalt))
    out.append(plane("LinkNorth", 0, 32, ROAD_W, 12, asphalt))
    # The spurs: east over the river to the meadow, west to the hill.
    out.append(plane("SpurEast", 53, 5, 16, ROAD_W, asphalt))
    out.append(plane("SpurEastFar", 84.5, 5, 21, ROAD_W, asphalt))
    out.append(plane("SpurWest", -55, 0, 13, ROAD_W, asphalt))
    # Centre lines: short white dashes along the ring.
    for i in range(-40, 41, 8):
        out.append(plane("DashN%d" % (i + 40), i, 40, 3, 0.2, "materials/ground_gravel.json", y=0.02))
        out.append(plane("DashS%d" % (i + 40), i, -38, 3, 0.2, "materials/ground_gravel.json", y=0.02))
    return out


def river():
    out = [plane("RiverBanks", 68, 0, 22, 196, "materials/ground_mud.json", y=0.02, tile=5)]
    water = {"name": "River", "position": [68, 0.03, 0], "scale": [12, 1, 196],
             "components": [{"type": "MeshRenderer", "shape": "Plane", "material": "materials/water.json",
                             "textureScale": [3, 49], "color": [0.16, 0.4, 0.64, 0.66], "castShadows": False},
                            {"type": "WaterSplash", "splash": "Splash"}, {"type": "TextureScroll"}],
             "children": [{"name": "Splash", "components": [
                 {"type": "ParticleSystem", "emitting": False, "lifetime": 0.9, "speed": 2.4, "spread": 1.2,
                  "radius": 0.8, "gravity": [0, -7, 0], "startSize": 0.3, "endSize": 0.7,
                  "startColor": [0.85, 0.93, 1, 0.8], "endColor": [0.85, 0.93, 1, 0], "maxParticles": 120}]}]}
    out.append(water)
    # The bridge: a low deck with a rail on each side; its ends are gentle enough to drive onto.
    out.append(solid_box("BridgeDeck", [68, 0.1, 5], [16, 0.2, 7.4], color=[0.55, 0.42, 0.3, 1]))
    for side, z in (("L", 8.9), ("R", 1.1)):
        out.append(solid_box("BridgeRail" + side, [68, 0.6, z], [16, 0.8, 0.25], color=[0.85, 0.2, 0.15, 1]))
    return out


def hill():
    out = []
    rise, run = 3.5, 20.0
    angle = math.degrees(math.atan2(rise, run))
    length = math.hypot(rise, run) + 0.6
    thick = 0.5
    # The ramp climbs westward from x = -60 to the plateau at x = -80.
    cy = rise / 2 - (thick / 2) / math.cos(math.radians(angle))
    out.append(solid_box("Ramp", [-70, round(cy, 3), 0], [round(length, 3), thick, 8],
                         material="materials/ground_dirt.json", rot=[0, 0, round(-angle, 3)]))
    out.append(solid_box("Plateau", [-89, rise / 2, 0], [18, rise, 26], material="materials/ground_gravel.json"))
    # Low walls keep a tractor from rolling off the three open edges of the plateau.
    out.append(solid_box("WallNorth", [-89, rise + 0.3, 12.8], [18, 0.6, 0.4], color=[0.6, 0.58, 0.55, 1]))
    out.append(solid_box("WallSouth", [-89, rise + 0.3, -12.8], [18, 0.6, 0.4], color=[0.6, 0.58, 0.55, 1]))
    out.append(solid_box("WallWest", [-97.8, rise + 0.3, 0], [0.4, 0.6, 26], color=[0.6, 0.58, 0.55, 1]))
    for side, z in (("N", 7.5), ("S", -7.5)):
        out.append(solid_box("PlateauEdge" + side, [-80.2, rise + 0.3, z], [0.4, 0.6, 11], color=[0.6, 0.58, 0.55, 1]))
    return out


TREES = [(-30, 52), (-12, 50), (14, 51), (33, 53), (56, 46), (57, 28), (56, -20), (55, -45), (30, -50), (6, -48),
         (-18, -51), (-36, -49), (-56, -30), (-57, 20), (-58, 42), (-34, 26), (-32, -22), (34, -24), (84, 40),
         (90, -30), (78, -60), (-70, 40), (-72, -40), (-90, 40), (-88, -42), (10, 70), (-20, 75), (40, 72)]


def trees():
    out = []
    for i, (x, z) in enumerate(TREES):
        s = 0.9 + 0.25 * ((i * 37) % 5) / 4
        out.append({"name": "Tree%d" % i, "position": [x, 0, z], "rotation": [0, (i * 53) % 360, 0], "scale": [s, s, s],
                    "components": [{"type": "MeshRenderer", "model": "models/tree.glb"},
                                   {"type": "BoxVolume", "size": [0.7, 5, 0.7], "center": [0, 2.5, 0]}]})
    return out


def windmill():
    blades = []
    for k in range(3):
        a = k * 120
        blades.append({"name": "Blade%d" % k, "rotation": [0, 0, a], "children": [
            {"name": "Shape", "position": [0, 2.6, 0], "scale": [0.55, 5, 0.08],
             "components": [{"type": "MeshRenderer", "shape": "Box", "color": [0.95, 0.95, 0.92, 1]}]}]})
    return {"name": "Windmill", "position": [30, 0, 28], "rotation": [0, 200, 0], "children": [
        {"name": "Tower", "position": [0, 6, 0], "scale": [1, 12, 1],
         "components": [{"type": "MeshRenderer", "shape": "Cylinder", "color": [0.9, 0.9, 0.88, 1]},
                        {"type": "BoxVolume"}]},
        {"name": "Nacelle", "position": [0, 12.2, 0.3], "scale": [0.9, 0.9, 1.8],
         "components": [{"type": "MeshRenderer", "shape": "Box", "color": [0.85, 0.86, 0.85, 1]}]},
        {"name": "Rotor", "position": [0, 12.2, 1.35],
         "components": [{"type": "WheelMover", "turnSpeed": 1.2, "Z": True}],
         "children": blades + [{"name": "Hub", "scale": [0.6, 0.6, 0.6],
                                "components": [{"type": "MeshRenderer", "shape": "Sphere", "color": [0.85, 0.2, 0.15, 1]}]}]}]}


def button(name, text, op, color):
    return {"name": name, "active": False, "components": [
        {"type": "UiRect", "anchoredPosition": [0, 150], "size": [380, 64], "anchorMin": [0.5, 0], "anchorMax": [0.5, 0],
         "pivot": [0.5, 0]},
        {"type": "Image", "color": color},
        {"type": "Button", "onClick": [{"target": "/FreeMap/Pickup", "type": "VehicleSwap", "op": op}]}],
        "children": [{"name": "Label", "components": [
            {"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]},
            {"type": "Text", "text": text, "fontSize": 28, "color": [0, 0, 0, 1]}]}]}


def pickup():
    """A pickup parked by the south link: drive the tractor up to it and the player may take it for
    a spin, then come back to the tractor wherever the pickup is."""
    return {"prefab": "Car", "name": "Pickup", "position": [9, 0.7, -26], "rotation": [0, 180, 0],
            "components": [{"type": "VehicleSwap", "car": ".", "carCamera": "Camera",
                            "enterButton": "/FreeMap/PickupButtons/Enter", "leaveButton": "/FreeMap/PickupButtons/Leave"},
                           {"type": "CoinsCollect", "colletParticle": "Sparkle"}],
            "overrides": [{"path": "", "set": {"CarControllerEX": {"enabled": False}}}],
            "children": [{"name": "Sparkle", "active": False, "position": [0, 2, 0], "components": [
                {"type": "AudioSource", "clip": "sounds/coin.wav", "volume": 0.8}, {"type": "SoundOnShow"},
                {"type": "ParticleSystem", "emitting": False, "burst": 40, "lifetime": 1.0, "speed": 1.5, "spread": 2.2,
                 "radius": 0.4, "gravity": [0, -2.5, 0], "drag": 0.6, "startSize": 0.22, "endSize": 0.05,
                 "startColor": [1.0, 0.92, 0.45, 1], "endColor": [1.0, 0.75, 0.1, 0], "maxParticles": 60}]},
                         {"name": "Camera", "active": False, "components": [
                {"type": "Camera", "depth": 1, "fieldOfView": 55},
                {"type": "CameraOrbitEx", "target_Car": "..", "distance": 8, "yMinLi": 8, "yMaxLi": 70}]}]}


def pickup_buttons():
    return {"name": "PickupButtons", "components": [{"type": "Canvas", "styled": True, "sortingOrder": 12}],
            "children": [button("Enter", "DRIVE THE PICKUP", "Enter", [0.35, 0.8, 0.4, 1]),
                         button("Leave", "BACK TO THE TRACTOR", "Leave", [0.95, 0.7, 0.1, 1])]}


def free_map():
    children = roads() + river() + hill() + trees() + [windmill(), pickup(), pickup_buttons()]
    # A worker waits at the foot of the hill and walks up to the vehicle when it comes near.
    children.append({"prefab": "Worker", "name": "Worker", "position": [-54, 0.95, -7]})
    children.append(plane("Meadow", 86, -10, 22, 60, "materials/ground_grass.json", y=0.01, tile=3))
    return {"name": "FreeMap", "children": children}


# Coins along the routes, worth driving: the ring, the links, over the bridge, up the hill.
COINS = ([(x, 40) for x in (-40, -25, -10, 10, 25, 40)] +
         [(x, -38) for x in (-40, -25, -10, 10, 25, 40)] +
         [(-45, z) for z in (-25, -10, 12, 26)] +
         [(45, z) for z in (-25, -10, 18, 30)] +
         [(0, -30), (0, 32), (26, -2), (-30, 10), (-8, -27)] +
         [(52, 5), (59, 5), (68, 5), (78, 5), (88, 5), (86, 20), (88, -20), (84, -35)] +
         [(-55, 0)])
HILL_COINS = [(-66, 0), (-74, 0), (-86, 0), (-90, 7), (-90, -7)]


def coin(name, x, y, z):
    return {"name": name, "tag": "Coins", "position": [x, y, z],
            "components": [{"type": "BoxVolume", "isTrigger": True, "size": [1.4, 1.4, 1.4]},
                           {"type": "Spinner", "degreesPerSecond": 120},
                           {"type": "ParticleSystem", "rate": 4, "lifetime": 1.2, "speed": 0.5, "spread": 0.25,
                            "radius": 0.45, "startSize": 0.16, "endSize": 0.02, "startColor": [1, 0.95, 0.6, 0.9],
                            "endColor": [1, 0.8, 0.2, 0], "maxParticles": 12}],
            "children": [{"name": "Face", "rotation": [90, 0, 0], "scale": [0.8, 0.08, 0.8],
                          "components": [{"type": "MeshRenderer", "model": "models/coin.glb", "castShadows": False,
                                          "shape": "Cylinder", "color": [1, 0.82, 0.1, 1]}]}]}


def hill_height(x):
    if x <= -80:
        return 3.5
    if x < -60:
        return 3.5 * (-60 - x) / 20
    return 0


def free_coins():
    children = []
    n = 6  # Coin0 to Coin5 are the yard's, in the level scene
    for x, z in COINS + HILL_COINS:
        children.append(coin("Coin%d" % n, x, round(1 + hill_height(x), 2), z))
        n += 1
    return {"name": "Route", "children": children}


def write(name, header, obj):
    path = os.path.join(ROOT, "content", "prefabs", name + ".json")
    with open(path, "w") as f:
        f.write(header + json.dumps(obj, indent=1) + "\n")


if __name__ == "__main__":
    write("FreeMap", "// The free-mode map around the yard. Made by tools/levels/make_free_map.py: edit that, not this.\n",
          free_map())
    write("FreeCoins", "// The free-mode coins along the routes. Made by tools/levels/make_free_map.py.\n", free_coins())
    print("free map: %d coins on the routes" % (len(COINS) + len(HILL_COINS)))
