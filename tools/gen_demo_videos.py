#!/usr/bin/env python3
"""Makes the demo's videos in samples/demo/video: the opening movie (opening.mp4, ffmpeg's moving test pattern
with a short tune, MPEG-4 video and AAC sound) and a layer video with an alpha mask (orb.mja: a glowing orb that
pulses and drifts, JPEG colour frames with JPEG masks in the engine's .mja layout).

Needs ffmpeg and cjpeg (libjpeg-turbo-progs); run from anywhere: /usr/bin/python3 tools/gen_demo_videos.py"""
import math
import os
import struct
import subprocess
import tempfile

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'samples', 'demo', 'video')
SIZE = 128
FPS = 15
FRAMES = 30


def opening():
    # Three seconds of the test pattern at 320x240, 20 fps, with a rising three-note tune.
    expression = '0.4*sin(2*PI*(523.25+gt(t,1)*136.0+gt(t,2)*130.7)*t)*min(1,4*(1-mod(t,1)))'
    tune = 'aevalsrc=' + expression.replace(',', '\\,') + ':s=44100:d=3'  # commas escaped for the filter graph
    subprocess.run(['ffmpeg', '-v', 'error', '-y', '-f', 'lavfi', '-i', 'testsrc2=size=320x240:rate=20:duration=3',
                    '-f', 'lavfi', '-i', tune, '-c:v', 'mpeg4', '-q:v', '14', '-c:a', 'aac', '-b:a', '64k', '-ac', '2',
                    '-shortest', os.path.join(OUT, 'opening.mp4')], check=True)


def jpeg(pixels, grey, folder):
    src = os.path.join(folder, 'f.pnm')
    dst = os.path.join(folder, 'f.jpg')
    with open(src, 'wb') as f:
        f.write(b'%s\n%d %d\n255\n' % (b'P5' if grey else b'P6', SIZE, SIZE))
        f.write(bytes(pixels))
    subprocess.run(['cjpeg', '-quality', '85', '-outfile', dst, src], check=True)
    with open(dst, 'rb') as f:
        return f.read()


def orb():
    out = bytearray(b'MJA\x01' + struct.pack('<I', FPS))
    with tempfile.TemporaryDirectory() as folder:
        for i in range(FRAMES):
            phase = 2 * math.pi * i / FRAMES
            cx = SIZE / 2 + 18 * math.cos(phase)
            cy = SIZE / 2 + 10 * math.sin(2 * phase)
            radius = 34 + 8 * math.sin(phase)
            colour, mask = [], []
            for y in range(SIZE):
                for x in range(SIZE):
                    d = math.hypot(x - cx, y - cy) / radius
                    glow = max(0.0, 1.0 - d)
                    colour += [int(255 * min(1, 0.4 + glow)), int(200 * glow + 40), int(120 + 135 * glow)]
                    mask.append(int(255 * min(1.0, glow * 1.6)))
            c = jpeg(colour, False, folder)
            m = jpeg(mask, True, folder)
            out += struct.pack('<I', len(c)) + c + struct.pack('<I', len(m)) + m
    with open(os.path.join(OUT, 'orb.mja'), 'wb') as f:
        f.write(out)


if __name__ == '__main__':
    os.makedirs(OUT, exist_ok=True)
    opening()
    orb()
