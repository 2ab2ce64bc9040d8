#!/usr/bin/env python3
"""Writes the project folder of the world benchmark: an object whose step
event adds one to x, and an 8 x 8 object that counts its collisions with
its own kind.

    world_project.py <folder>
"""
import importlib.machinery
import json
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
gp = importlib.machinery.SourceFileLoader(
    "gamepack", os.path.join(here, "..", "tools", "gamepack", "gamepack")).load_module()


def main(folder):
    os.makedirs(folder, exist_ok=True)
    image = gp.Image(8, 8)
    for at in range(0, 8 * 8 * 4, 4):
        image.rgba[at:at + 4] = bytes((255, 255, 255, 255))
    with open(os.path.join(folder, "block.png"), "wb") as f:
        f.write(gp.encode_png(image))
    project = {
        "name": "WorldBench",
        "sprites": [{"name": "spr_block", "frames": ["block.png"], "bbox_mode": 1}],
        "objects": [
            {"name": "obj_counter", "events": [
                {"type": "create", "code": "x = 0;"},
                {"type": "step", "code": "x += 1;"}]},
            {"name": "obj_mover", "sprite": "spr_block", "events": [
                {"type": "create", "code": "hits = 0;"},
                {"type": "collision", "subtype": "obj_mover", "code": "hits += 1;"}]},
        ],
        "rooms": [{"name": "rm_bench", "width": 1600, "height": 1600}],
    }
    with open(os.path.join(folder, "project.json"), "w") as f:
        json.dump(project, f)


if __name__ == "__main__":
    main(sys.argv[1])
