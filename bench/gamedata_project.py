#!/usr/bin/env python3
"""Writes the project folder of the game-data load benchmark: 20 sprites of
10 frames (64 x 64 with a clear border, speckled, precise masks) on four 512-pixel pages.

    gamedata_project.py <folder>
"""
import importlib.machinery
import json
import os
import random
import sys

here = os.path.dirname(os.path.abspath(__file__))
gp = importlib.machinery.SourceFileLoader(
    "gamepack", os.path.join(here, "..", "tools", "gamepack", "gamepack")).load_module()


def main(folder):
    os.makedirs(os.path.join(folder, "img"), exist_ok=True)
    rng = random.Random(23)
    sprites = []
    for s in range(20):
        frames = []
        for f in range(10):
            image = gp.Image(64, 64)
            for y in range(2, 62):
                for x in range(2, 62):
                    if rng.random() < 0.8:
                        at = (y * 64 + x) * 4
                        image.rgba[at:at + 4] = bytes((rng.randrange(256), (x * 4) & 0xFF, (y * 4) & 0xFF, 255))
            name = "img/s%d_%d.png" % (s, f)
            with open(os.path.join(folder, name), "wb") as out:
                out.write(gp.encode_png(image))
            frames.append(name)
        sprites.append({"name": "spr_%d" % s, "frames": frames, "origin": [32, 32]})
    with open(os.path.join(folder, "project.json"), "w") as out:
        json.dump({"name": "bench", "texture_page_size": 512, "sprites": sprites}, out)


if __name__ == "__main__":
    main(sys.argv[1])
