#!/usr/bin/env python3
"""Draws the garden demo's pictures (PNG with transparency) from simple figures.

Run by hand when a picture changes; the PNG files are kept beside the project text.
"""
import math
import struct
import zlib


def png(path, pixels):
    height, width = len(pixels), len(pixels[0])
    raw = b''.join(b'\x00' + bytes(c for px in row for c in px) for row in pixels)

    def chunk(tag, data):
        return struct.pack('>I', len(data)) + tag + data + struct.pack('>I', zlib.crc32(tag + data) & 0xFFFFFFFF)

    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n')
        f.write(chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0)))
        f.write(chunk(b'IDAT', zlib.compress(raw, 9)))
        f.write(chunk(b'IEND', b''))


def canvas(w, h):
    return [[(0, 0, 0, 0) for _ in range(w)] for _ in range(h)]


def ellipse(px, cx, cy, rx, ry, colour, angle=0.0):
    a = math.radians(angle)
    for y in range(len(px)):
        for x in range(len(px[0])):
            dx, dy = x + 0.5 - cx, y + 0.5 - cy
            u = dx * math.cos(a) + dy * math.sin(a)
            v = -dx * math.sin(a) + dy * math.cos(a)
            if (u / rx) ** 2 + (v / ry) ** 2 <= 1:
                px[y][x] = colour + (255,)


def rect(px, x0, y0, x1, y1, colour):
    for y in range(y0, y1):
        for x in range(x0, x1):
            px[y][x] = colour + (255,)


def flower(petal):
    px = canvas(40, 40)
    rect(px, 19, 20, 21, 40, (46, 125, 50))
    ellipse(px, 27, 31, 6, 2.5, (76, 175, 80), -30)
    for k in range(6):
        a = math.radians(k * 60)
        ellipse(px, 20 + 8 * math.cos(a), 14 + 8 * math.sin(a), 6, 4, petal, k * 60)
    ellipse(px, 20, 14, 4.5, 4.5, (255, 193, 7))
    return px


def bee(wings_up):
    px = canvas(32, 32)
    wing = (225, 245, 254)
    if wings_up:
        ellipse(px, 12, 8, 4, 7, wing, -20)
        ellipse(px, 20, 8, 4, 7, wing, 20)
    else:
        ellipse(px, 9, 14, 7, 3.5, wing, -10)
        ellipse(px, 23, 14, 7, 3.5, wing, 10)
    ellipse(px, 16, 18, 7, 10, (255, 202, 40))
    for y in (15, 20, 25):
        for x in range(9, 24):
            if px[y][x][3] and px[y + 1][x][3]:
                px[y][x] = px[y + 1][x] = (33, 33, 33, 255)
    ellipse(px, 16, 7, 4, 4, (33, 33, 33))
    return px


def fish(body, fin):
    px = canvas(40, 24)
    ellipse(px, 17, 12, 13, 8, body)
    for y in range(24):
        for x in range(28, 40):
            if abs(y - 12) <= (x - 28) * 0.8 and x < 39:
                px[y][x] = fin + (255,)
    ellipse(px, 9, 10, 2, 2, (255, 255, 255))
    ellipse(px, 9, 10, 1, 1, (0, 0, 0))
    return px


def mirrored(px):
    return [list(reversed(row)) for row in px]


def sun(rays):
    px = canvas(36, 36)
    for k in range(rays):
        a = math.radians(k * 360 / rays)
        for r in range(11, 17):
            x, y = int(18 + r * math.cos(a)), int(18 + r * math.sin(a))
            px[y][x] = (255, 160, 0, 255)
    ellipse(px, 18, 18, 10, 10, (255, 213, 79))
    return px


png('flower_red.png', flower((229, 57, 53)))
png('flower_blue.png', flower((30, 136, 229)))
png('flower_violet.png', flower((142, 36, 170)))
png('bee_up.png', bee(True))
png('bee_down.png', bee(False))
png('fish.png', fish((255, 112, 67), (244, 81, 30)))
png('fish_blue.png', fish((79, 195, 247), (3, 155, 229)))
png('fish_right.png', mirrored(fish((255, 112, 67), (244, 81, 30))))
png('fish_blue_right.png', mirrored(fish((79, 195, 247), (3, 155, 229))))
png('sun.png', sun(12))
png('sun_hot.png', sun(24))
