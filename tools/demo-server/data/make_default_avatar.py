#!/usr/bin/env python3
"""Writes default_avatar.webp: the picture the GoToSocial dialect of the bundled
server serves for members without an uploaded avatar (GoToSocial's own defaults
are WebP too). A 96 x 96 round face, drawn here, encoded by cwebp from Debian's
`webp` package (1.2.4): ./make_default_avatar.py (in this folder)."""
import subprocess
import tempfile

SIZE = 96


def pixel(x, y):
    dx, dy = x - 47.5, y - 47.5
    if (dx * dx + dy * dy) ** 0.5 >= 34:
        return (124, 92, 196)
    eye = (x - 36) ** 2 + (y - 40) ** 2 < 25 or (x - 59) ** 2 + (y - 40) ** 2 < 25
    mouth = abs(y - 62) < 3 and abs(x - 47.5) < 14
    return (40, 30, 60) if eye or mouth else (235, 225, 245)


with tempfile.NamedTemporaryFile(suffix=".ppm") as ppm:
    ppm.write(b"P6\n%d %d\n255\n" % (SIZE, SIZE))
    ppm.write(bytes(c for y in range(SIZE) for x in range(SIZE) for c in pixel(x, y)))
    ppm.flush()
    subprocess.run(["cwebp", "-quiet", "-q", "80", ppm.name, "-o", "default_avatar.webp"],
                   check=True)
