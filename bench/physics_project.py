#!/usr/bin/env python3
"""Writes the project folder of the physics benchmark: a room with a physics
world (scale 0.1, gravity 10), a static ground and 2,000 boxes of 8 x 8
pixels in a 50 x 40 grid above it, which collide with each other and the
ground (empty collision events make them partners).

    physics_project.py <folder>
"""
import importlib.machinery
import json
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
gp = importlib.machinery.SourceFileLoader(
    "gamepack", os.path.join(here, "..", "tools", "gamepack", "gamepack")).load_module()

BOX = {"shape": 1, "density": 1, "friction": 0.3, "restitution": 0.1, "linear_damping": 0,
       "angular_damping": 0, "points": [[0, 0], [8, 0], [8, 8], [0, 8]]}
GROUND = {"shape": 1, "density": 0, "friction": 0.3, "restitution": 0.1, "linear_damping": 0,
          "angular_damping": 0, "points": [[0, 0], [1600, 0], [1600, 16], [0, 16]]}


def main(folder):
    os.makedirs(folder, exist_ok=True)
    image = gp.Image(8, 8)
    for at in range(0, 8 * 8 * 4, 4):
        image.rgba[at:at + 4] = bytes((255, 255, 255, 255))
    with open(os.path.join(folder, "block.png"), "wb") as f:
        f.write(gp.encode_png(image))
    instances = [{"x": 0, "y": 1200, "object": "obj_ground"}]
    for row in range(40):
        for column in range(50):
            instances.append({"x": 500 + column * 12, "y": 600 + row * 12, "object": "obj_box"})
    project = {
        "name": "PhysicsBench",
        "sprites": [{"name": "spr_block", "frames": ["block.png"], "bbox_mode": 1}],
        "objects": [
            {"name": "obj_ground", "sprite": "spr_block", "physics": GROUND},
            {"name": "obj_box", "sprite": "spr_block", "physics": BOX, "events": [
                {"type": "collision", "subtype": "obj_box", "code": ""},
                {"type": "collision", "subtype": "obj_ground", "code": ""}]},
        ],
        "rooms": [{"name": "rm_bench", "width": 1600, "height": 1300, "speed": 30,
                   "physics": {"world": True, "gravity": [0, 10], "scale": 0.1},
                   "instances": instances}],
    }
    with open(os.path.join(folder, "project.json"), "w") as f:
        json.dump(project, f)


if __name__ == "__main__":
    main(sys.argv[1])
