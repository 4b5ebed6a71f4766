#!/usr/bin/env python3
"""Writes content/prefabs/TractorShow.json: the work tractor as it is drawn and nothing else.

The menus' backdrop and the garage show the tractor without driving it: this keeps the objects,
transforms and MeshRenderers of prefabs/Tractor.json (and the exhaust's smoke), and leaves out its
physics, controls, cameras, sounds and what it only shows while working (carried loads, the coin
sparkle, wheel dust). Run it again after changing the tractor.

    python3 tools/art/make_show_prefab.py          # writes the prefab
    python3 tools/art/make_show_prefab.py --check  # fails when the committed prefab differs
    python3 tools/art/make_show_prefab.py --paint  # lists the paths whose paint a scene may recolour
"""
import argparse
import json
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CONTENT = os.path.join(HERE, "..", "..", "content")
KEEP = {"MeshRenderer", "ParticleSystem"}
LEAVE_OUT = {"CoinSparkle", "Dust", "CarriedPlank", "CarriedFence", "CarriedBridge", "CarriedNamePlate"}


def read(rel):
    with open(os.path.join(CONTENT, rel)) as f:
        return json.loads(re.sub(r"^\s*//.*$", "", f.read(), flags=re.M))


def painted(model):
    with open(os.path.join(CONTENT, model), "rb") as f:
        return b'"name":"paint' in f.read()


def strip(o, path, paint):
    if o.get("name") in LEAVE_OUT:
        return None
    out = {k: o[k] for k in ("name", "active", "position", "rotation", "scale") if k in o}
    comps = [c for c in o.get("components", []) if c["type"] in KEEP]
    for c in comps:
        if c["type"] == "MeshRenderer" and "model" in c and painted(c["model"]):
            paint.append(path)
    kids = [k for k in (strip(ch, path + "/" + ch["name"] if path else ch["name"], paint) for ch in o.get("children", [])) if k]
    if not comps and not kids:
        return None
    if comps:
        out["components"] = comps
    if kids:
        out["children"] = kids
    return out


def build():
    paint = []
    tractor = read("prefabs/Tractor.json")
    show = strip(tractor, "", paint)
    show["name"] = "TractorShow"
    return show, paint


def text(show):
    def dump(o, ind):
        sp = " " * ind
        lines = [sp + "{"]
        items = []
        for k in ("name", "active", "position", "rotation", "scale"):
            if k in o:
                items.append(sp + " " + json.dumps(k) + ": " + json.dumps(o[k]))
        if "components" in o:
            comps = ",\n".join(sp + "  " + json.dumps(c) for c in o["components"])
            items.append(sp + ' "components": [\n' + comps + "\n" + sp + " ]")
        if "children" in o:
            kids = ",\n".join(dump(ch, ind + 2) for ch in o["children"])
            items.append(sp + ' "children": [\n' + kids + "\n" + sp + " ]")
        return sp + "{\n" + ",\n".join(items) + "\n" + sp + "}"

    head = ("// The work tractor as it is drawn, for the menus' backdrop and the garage: written by\n"
            "// tools/art/make_show_prefab.py from prefabs/Tractor.json; do not edit by hand.\n")
    return head + dump(show, 0) + "\n"


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--check", action="store_true")
    ap.add_argument("--paint", action="store_true")
    args = ap.parse_args()
    show, paint = build()
    if args.paint:
        print("\n".join(paint))
        return
    out = text(show)
    path = os.path.join(CONTENT, "prefabs", "TractorShow.json")
    if args.check:
        with open(path) as f:
            if f.read() != out:
                sys.exit("differs from the script: " + path)
        return
    with open(path, "w") as f:
        f.write(out)


if __name__ == "__main__":
    main()
