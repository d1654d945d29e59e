#!/usr/bin/env python3
# Makes the damaged JPEGs of this folder from small images encoded by cjpeg (run in this folder).
import random
import subprocess


def ppm(path, w, h, pixel):
    with open(path, 'wb') as f:
        f.write(b'P6\n%d %d\n255\n' % (w, h) + bytes(pixel(x, y, c) for y in range(h) for x in range(w) for c in range(3)))


def cjpeg(src, *options):
    return subprocess.run(['cjpeg', *options, src], check=True, capture_output=True).stdout


def claim_size(jpeg, side):
    # Width and height of the first baseline or progressive frame header.
    data = bytearray(jpeg)
    i = next(i for i in range(2, len(data) - 9) if data[i] == 0xFF and data[i + 1] in (0xC0, 0xC2))
    for k in (i + 5, i + 7):
        data[k:k + 2] = side.to_bytes(2, 'big')
    return bytes(data)


random.seed(7)
noise = [random.randrange(256) for _ in range(16 * 16 * 3)]
ppm('/tmp/noise.ppm', 16, 16, lambda x, y, c: noise[(y * 16 + x) * 3 + c])
ppm('/tmp/pattern.ppm', 64, 48, lambda x, y, c: ((x * 4 + y * 3) ^ (x * y)) & 255)
small = cjpeg('/tmp/noise.ppm', '-quality', '50')
open('claims-16000-ends-at-marker.jpg', 'wb').write(claim_size(small, 16000))
open('progressive-claims-16000.jpg', 'wb').write(claim_size(cjpeg('/tmp/noise.ppm', '-quality', '50', '-progressive'), 16000))
whole = cjpeg('/tmp/pattern.ppm', '-quality', '90')
sos = whole.index(b'\xff\xda')
scan = sos + 2 + int.from_bytes(whole[sos + 2:sos + 4], 'big')
cut = scan + (len(whole) - scan) // 3
open('cut-in-scan.jpg', 'wb').write(whole[:cut])
open('cut-then-end-marker.jpg', 'wb').write(whole[:cut] + b'\xff\xd9')
