#!/usr/bin/env python3
"""Turns a small text drawing into a Windows cursor (.cur), icon (.ico) or PNG image.

A drawing file holds lines of the form
    size <width> <height>
    hotspot <x> <y>            (cursors only; default 0 0)
    colour <char> <#rrggbb>    ("." is always transparent)
followed by a line "pixels" and one text row per pixel row. Short rows and missing rows are
transparent. Usage: make_image.py <drawing.txt> <output.cur|.ico|.png>
"""
import struct
import sys
import zlib


def read_drawing(path):
    width = height = 0
    hotspot = (0, 0)
    colours = {".": (0, 0, 0, 0)}
    rows = []
    in_pixels = False
    with open(path, encoding="utf-8") as f:
        for raw in f:
            line = raw.rstrip("\n")
            if in_pixels:
                rows.append(line)
                continue
            words = line.split()
            if not words or words[0].startswith("#"):
                continue
            if words[0] == "size":
                width, height = int(words[1]), int(words[2])
            elif words[0] == "hotspot":
                hotspot = (int(words[1]), int(words[2]))
            elif words[0] == "colour":
                value = words[2].lstrip("#")
                colours[words[1]] = tuple(int(value[i:i + 2], 16) for i in (0, 2, 4)) + (255,)
            elif words[0] == "pixels":
                in_pixels = True
            else:
                raise SystemExit(f"{path}: unknown line: {line}")
    if not (0 < width <= 256 and 0 < height <= 256):
        raise SystemExit(f"{path}: size must be 1..256")
    if len(rows) > height or any(len(r) > width for r in rows):
        raise SystemExit(f"{path}: the pixels do not fit the size")
    pixels = []
    for y in range(height):
        row = rows[y] if y < len(rows) else ""
        line = []
        for x in range(width):
            char = row[x] if x < len(row) else "."
            if char not in colours:
                raise SystemExit(f"{path}: no colour for '{char}' at {x},{y}")
            line.append(colours[char])
        pixels.append(line)
    return width, height, hotspot, pixels


def windows_image(width, height, hotspot, pixels, is_cursor):
    """An .ico/.cur file with one 32-bit image (BGRA colours plus the AND mask)."""
    colour = bytearray()
    for row in reversed(pixels):  # device-independent bitmaps run bottom-up
        for r, g, b, a in row:
            colour += bytes((b, g, r, a))
    mask_stride = ((width + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(pixels):
        line = bytearray(mask_stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                line[x // 8] |= 0x80 >> (x % 8)
        mask += line
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 32, 0,
                         len(colour) + len(mask), 0, 0, 0, 0)
    image = header + colour + mask
    planes_or_x, bits_or_y = (hotspot if is_cursor else (1, 32))
    directory = struct.pack("<HHH", 0, 2 if is_cursor else 1, 1)
    entry = struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, planes_or_x, bits_or_y,
                        len(image), 6 + 16)
    return directory + entry + image


def png_image(width, height, pixels):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    raw = bytearray()
    for row in pixels:
        raw.append(0)  # no filter
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))
    return (b"\x89PNG\r\n\x1a\n" +
            chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    source, target = sys.argv[1], sys.argv[2]
    width, height, hotspot, pixels = read_drawing(source)
    kind = target.lower().rsplit(".", 1)[-1]
    if kind in ("cur", "ico"):
        data = windows_image(width, height, hotspot, pixels, kind == "cur")
    elif kind == "png":
        data = png_image(width, height, pixels)
    else:
        raise SystemExit(f"unknown output kind: {target}")
    with open(target, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
