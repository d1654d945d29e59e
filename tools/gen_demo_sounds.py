#!/usr/bin/env python3
"""Makes the demo's sounds in samples/demo/sound: music with an intro (bgm_a.ogg) and a loop part (bgm_b.ogg) cut
from one piece at a beat, a chime effect (chime.wav) and a spoken voice line (voice_welcome.ogg).

Needs oggenc (vorbis-tools) and espeak-ng; run from anywhere: /usr/bin/python3 tools/gen_demo_sounds.py
Every note ends inside its own beat, so the loop part joins its own start without a click."""
import math
import os
import struct
import subprocess
import tempfile
import wave

RATE = 44100
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'samples', 'demo', 'sound')
BEAT = 0.5  # seconds


def note(freq, seconds, volume):
    n = int(seconds * RATE)
    out = []
    for i in range(n):
        t = i / RATE
        attack = min(1.0, t / 0.01)
        decay = max(0.0, 1.0 - t / seconds) ** 2
        s = math.sin(2 * math.pi * freq * t) + 0.3 * math.sin(4 * math.pi * freq * t)
        out.append(volume * attack * decay * s)
    return out


def mix_into(buf, start, samples):
    for i, s in enumerate(samples):
        if start + i < len(buf):
            buf[start + i] += s


def hz(midi):
    return 440.0 * 2 ** ((midi - 69) / 12)


def write_wav(path, left, right, rate=RATE):
    with wave.open(path, 'wb') as w:
        w.setnchannels(2 if right is not None else 1)
        w.setsampwidth(2)
        w.setframerate(rate)
        frames = bytearray()
        for i in range(len(left)):
            for ch in ((left, right) if right is not None else (left,)):
                frames += struct.pack('<h', max(-32768, min(32767, int(ch[i] * 32767))))
        w.writeframes(bytes(frames))


def music(tmp):
    # Four beats of intro (a rising arpeggio), then eight beats of loop (two bars of melody over a bass line).
    intro = [60, 64, 67, 72]
    melody = [72, 71, 67, 64, 65, 67, 69, 67]
    bass = [48, 48, 43, 43, 41, 41, 43, 43]
    beats = len(intro) + len(melody)
    left = [0.0] * int(beats * BEAT * RATE)
    right = [0.0] * len(left)
    for b, m in enumerate(intro):
        mix_into(left, int(b * BEAT * RATE), note(hz(m), BEAT, 0.35))
        mix_into(right, int(b * BEAT * RATE), note(hz(m + 7), BEAT, 0.2))
    for b, (m, low) in enumerate(zip(melody, bass)):
        at = int((len(intro) + b) * BEAT * RATE)
        mix_into(left, at, note(hz(m), BEAT, 0.3))
        mix_into(right, at, note(hz(m), BEAT, 0.25))
        mix_into(left, at, note(hz(low), BEAT, 0.3))
        mix_into(right, at, note(hz(low), BEAT, 0.35))
    cut = int(len(intro) * BEAT * RATE)
    for name, a, b in (('bgm_a', 0, cut), ('bgm_b', cut, len(left))):
        wav = os.path.join(tmp, name + '.wav')
        write_wav(wav, left[a:b], right[a:b])
        subprocess.run(['oggenc', '-Q', '-q', '1', '-o', os.path.join(OUT, name + '.ogg'), wav], check=True)


def chime():
    left = [0.0] * int(0.5 * 22050)
    for k, m in enumerate([84, 88, 91]):
        n = note(hz(m), 0.35, 0.25)
        start = int(k * 0.05 * 22050)
        for i in range(0, len(n), 2):  # the note at 44.1 kHz taken every other sample: 22.05 kHz
            if start + i // 2 < len(left):
                left[start + i // 2] += n[i]
    write_wav(os.path.join(OUT, 'chime.wav'), left, None, 22050)


def voice(tmp):
    wav = os.path.join(tmp, 'voice.wav')
    subprocess.run(['espeak-ng', '-v', 'en', '-s', '150', '-w', wav, 'Welcome to the Orvinta demo.'], check=True)
    subprocess.run(['oggenc', '-Q', '-q', '0', '-o', os.path.join(OUT, 'voice_welcome.ogg'), wav], check=True)


def main():
    os.makedirs(OUT, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        music(tmp)
        chime()
        voice(tmp)


if __name__ == '__main__':
    main()
