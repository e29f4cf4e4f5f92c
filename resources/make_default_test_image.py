#!/usr/bin/env python3
"""Writes the test print's default image: an uncompressed 24-bit RGB TIFF at
300 dpi with colour and grey ramps, so a test print shows how the media takes
every hue and tone. Usage: make_default_test_image.py OUTPUT"""
import struct
import sys

WIDTH, HEIGHT, DPI = 600, 450, 300


def pixel(x, y):
    band = y * 6 // HEIGHT
    t = x / (WIDTH - 1)
    level = int(round(255 * t))
    if band == 5:  # grey ramp
        return level, level, level
    # Hue bands: red, yellow, green, cyan, blue, each from white to full colour
    # to black across the row.
    hues = [(255, 0, 0), (255, 255, 0), (0, 255, 0), (0, 255, 255), (0, 0, 255)]
    hue = hues[band]
    if t < 0.5:
        s = t * 2
        return tuple(int(round(255 + (c - 255) * s)) for c in hue)
    s = (t - 0.5) * 2
    return tuple(int(round(c * (1 - s))) for c in hue)


def main():
    rows = bytearray()
    for y in range(HEIGHT):
        for x in range(WIDTH):
            rows.extend(pixel(x, y))
    entries = []
    # Offsets: header 8, IFD, then the extra values, then the strip.
    count = 12
    ifd_size = 2 + count * 12 + 4
    extra = 8 + ifd_size
    bits_offset = extra
    resolution_offset = bits_offset + 6
    strip_offset = resolution_offset + 16

    def entry(tag, kind, n, value):
        entries.append(struct.pack('<HHII', tag, kind, n, value))

    entry(256, 4, 1, WIDTH)
    entry(257, 4, 1, HEIGHT)
    entry(258, 3, 3, bits_offset)
    entry(259, 3, 1, 1)  # no compression
    entry(262, 3, 1, 2)  # RGB
    entry(273, 4, 1, strip_offset)
    entry(277, 3, 1, 3)
    entry(278, 4, 1, HEIGHT)
    entry(279, 4, 1, len(rows))
    entry(282, 5, 1, resolution_offset)
    entry(283, 5, 1, resolution_offset + 8)
    entry(296, 3, 1, 2)  # inches
    data = bytearray(b'II*\x00' + struct.pack('<I', 8))
    data += struct.pack('<H', count) + b''.join(entries) + struct.pack('<I', 0)
    data += struct.pack('<HHH', 8, 8, 8)
    data += struct.pack('<IIII', DPI, 1, DPI, 1)
    data += rows
    with open(sys.argv[1], 'wb') as out:
        out.write(data)


if __name__ == '__main__':
    main()
