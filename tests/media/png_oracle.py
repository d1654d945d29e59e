#!/usr/bin/python3
# Second PNG decoder for the tests: decodes each input with pypng and writes <out>/<name>.bin holding
# "format width height\n" and the pixels in the engine's layout (grey; B,G,R,255; B,G,R,A), 16-bit samples cut
# to their high byte and low grey depths scaled to 8 bits. The header line ends with the row filter types used
# (comma-separated; meaningless for interlaced files).
import os, sys, zlib, png

def convert(path):
    reader = png.Reader(filename=path)
    width, height, rows, info = reader.read()
    planes, depth = info['planes'], info['bitdepth']
    rows = [list(r) for r in rows]
    def eight(v):
        if depth == 16:
            return v >> 8
        if depth < 8 and not info.get('palette'):
            return v * 255 // ((1 << depth) - 1)
        return v
    out = bytearray()
    if info.get('palette'):
        pal = info['palette']
        has_alpha = any(len(e) == 4 for e in pal)
        fmt = 2 if has_alpha else 1
        for r in rows:
            for i in r:
                e = pal[i] if i < len(pal) else (0, 0, 0)
                a = e[3] if len(e) == 4 else 255
                out += bytes((e[2], e[1], e[0], a))
    elif info['greyscale'] and not info['alpha']:
        fmt = 0
        for r in rows:
            out += bytes(eight(v) for v in r)
    else:
        fmt = 1 if planes == 3 else 2
        for r in rows:
            for x in range(width):
                px = [eight(v) for v in r[x * planes:(x + 1) * planes]]
                if planes == 2:
                    px = [px[0], px[0], px[0], px[1]]
                b = bytes((px[2], px[1], px[0], px[3] if len(px) == 4 else 255))
                out += b
    return fmt, width, height, bytes(out)

def filters(path):
    data = open(path, 'rb').read()
    pos, idat, hdr = 8, b'', None
    while pos < len(data):
        n = int.from_bytes(data[pos:pos + 4], 'big')
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + n]
        if kind == b'IHDR':
            hdr = body
        if kind == b'IDAT':
            idat += body
        pos += 12 + n
    raw = zlib.decompress(idat)
    w, h, depth, ctype = int.from_bytes(hdr[0:4], 'big'), int.from_bytes(hdr[4:8], 'big'), hdr[8], hdr[9]
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[ctype]
    stride = 1 + (w * channels * depth + 7) // 8
    return sorted({raw[i * stride] for i in range(h)})

out_dir = sys.argv[1]
for path in sys.argv[2:]:
    name = os.path.basename(path)
    fmt, w, h, pixels = convert(path)
    with open(os.path.join(out_dir, name + '.bin'), 'wb') as f:
        f.write(b'%d %d %d %s\n' % (fmt, w, h, ','.join(map(str, filters(path))).encode()) + pixels)
