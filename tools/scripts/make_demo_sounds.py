#!/usr/bin/env python3
"""Makes the demo game's sounds: two short pieces of music that loop, a click
and a chime, synthesised here from sine tones, and two voice lines spoken by
espeak-ng. Each is encoded as Ogg Vorbis by ffmpeg (libvorbis), mono at
22050 Hz, so the demo ships no sound from anywhere else.

Usage: make_demo_sounds.py [OUTPUT_FOLDER]
Needs ffmpeg; the voice lines also need espeak-ng (they are skipped, with a
note, when it is missing).
"""
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import wave

RATE = 22050


def note(name):
    """Frequency of a note name such as A4, C#5 or Bb3."""
    steps = {"C": -9, "D": -7, "E": -5, "F": -4, "G": -2, "A": 0, "B": 2}[name[0]]
    rest = name[1:]
    if rest[0] == "#":
        steps, rest = steps + 1, rest[1:]
    elif rest[0] == "b":
        steps, rest = steps - 1, rest[1:]
    return 440.0 * 2 ** ((steps + 12 * (int(rest) - 4)) / 12)


def add_tone(buf, start, length, freq, gain, decay, harmonics=(1.0, 0.35, 0.12)):
    """Adds a plucked tone: a few harmonics under an exponential decay with a
    short attack, so notes do not click."""
    first = int(start * RATE)
    for i in range(int(length * RATE)):
        n = first + i
        if n >= len(buf):
            break
        t = i / RATE
        env = min(1.0, t / 0.01) * math.exp(-t * decay) * min(1.0, (length - t) / 0.05)
        v = sum(h * math.sin(2 * math.pi * freq * (k + 1) * t) for k, h in enumerate(harmonics))
        buf[n] += gain * env * v


def write_wav(path, buf):
    peak = max(1e-9, max(abs(v) for v in buf))
    scale = 0.8 * 32767 / peak
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", int(v * scale)) for v in buf))


def music(chords, seconds_per_chord, step, pad_gain):
    """An arpeggio over each chord with a soft low pad; the last chord leads
    back into the first, so the piece loops without a seam."""
    total = len(chords) * seconds_per_chord
    buf = [0.0] * int(total * RATE)
    for c, chord in enumerate(chords):
        start = c * seconds_per_chord
        notes = [note(n) for n in chord]
        pattern = notes + notes[-2:0:-1]
        for k in range(int(seconds_per_chord / step)):
            add_tone(buf, start + k * step, step * 3, pattern[k % len(pattern)] * 2, 0.30, 3.0)
        add_tone(buf, start, seconds_per_chord, notes[0] / 2, pad_gain, 0.6, (1.0, 0.2))
    return buf


def effects(folder):
    click = [0.0] * int(0.09 * RATE)
    add_tone(click, 0, 0.09, 1320, 1.0, 45.0, (1.0, 0.2))
    write_wav(os.path.join(folder, "click.wav"), click)
    chime = [0.0] * int(1.2 * RATE)
    add_tone(chime, 0.0, 1.2, note("E6"), 0.7, 4.0, (1.0, 0.3, 0.1))
    add_tone(chime, 0.12, 1.08, note("B6"), 0.6, 4.0, (1.0, 0.3, 0.1))
    write_wav(os.path.join(folder, "chime.wav"), chime)


VOICES = {
    # file: (words in kana, espeak-ng pitch)
    "voice_title": ("くおーゔぇるへ、ようこそ。", 60),
    "voice_mina": ("おそいよ、はる。ずっと、まってたんだから。", 75),
}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../../examples/demo/sound")
    os.makedirs(out, exist_ok=True)
    if not shutil.which("ffmpeg"):
        sys.exit("ffmpeg is needed to encode the sounds")
    with tempfile.TemporaryDirectory() as tmp:
        write_wav(os.path.join(tmp, "title.wav"),
                  music([("C4", "E4", "G4", "B4"), ("A3", "C4", "E4", "G4"), ("F3", "A3", "C4", "E4"),
                         ("G3", "B3", "D4", "F4")], 2.0, 0.25, 0.18))
        write_wav(os.path.join(tmp, "scene.wav"),
                  music([("D4", "F4", "A4", "C5"), ("Bb3", "D4", "F4", "A4"), ("F3", "A3", "C4", "E4"),
                         ("C4", "E4", "G4", "Bb4")], 2.4, 0.4, 0.25))
        effects(tmp)
        if shutil.which("espeak-ng"):
            for name, (words, pitch) in VOICES.items():
                subprocess.run(["espeak-ng", "-v", "ja", "-p", str(pitch), "-s", "140", "-w",
                                os.path.join(tmp, name + ".wav"), words], check=True, stderr=subprocess.DEVNULL)
        else:
            print("espeak-ng is not installed: the voice lines are left as they are")
        for wav in sorted(os.listdir(tmp)):
            target = os.path.join(out, wav[:-4] + ".ogg")
            subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", os.path.join(tmp, wav), "-ac", "1", "-ar",
                            str(RATE), "-c:a", "libvorbis", "-q:a", "1", "-map_metadata", "-1", "-fflags",
                            "+bitexact", target], check=True)
            print(target, os.path.getsize(target), "bytes")


if __name__ == "__main__":
    main()
