#!/usr/bin/env python3
"""Prints the user guide's harmony table as the plug-in plays it.

For a key and scale, sings each note of the scale's octave from the key note
(a steady buzz of harmonics, 0.6 s a note), renders voice 1 alone at each
harmony degree with lume-harmonize, and reads the note the voice sings with
the tool's own tracker (--notes-csv on the render). Nothing is computed here
from the music rules: the table is what comes out of the plug-in.

    python3 scripts/harmony-table.py [BUILD]     (default build/)
"""

import csv
import math
import os
import struct
import subprocess
import sys
import tempfile
import wave

RATE = 48000
NOTE_SECONDS = 0.6
NAMES = ["C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"]
DEGREES = ["+3rd", "+5th", "-3rd", "-4th", "+Octave"]
# (key, scale, the key note sung first, the scale's notes from it in semitones); every note
# sung and harmonized lies within the tracker's range (60 Hz to 1 kHz).
KEYS = [("C", "Major", 60, [0, 2, 4, 5, 7, 9, 11]), ("E", "Minor", 52, [0, 2, 3, 5, 7, 8, 10])]


def name(note):
    return NAMES[note % 12] + str(note // 12 - 1)


def write_tones(path, notes):
    frames = bytearray()
    for note in notes:
        f = 440.0 * 2 ** ((note - 69) / 12)
        n = int(NOTE_SECONDS * RATE)
        for i in range(n):
            t = i / RATE
            fade = min(1.0, i / 480, (n - i) / 480)
            x = sum(math.sin(2 * math.pi * f * k * t) / k for k in range(1, 9) if f * k < 8000)
            frames += struct.pack("<h", int(8000 * fade * x))
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(bytes(frames))


def held_notes(tool, path, folder, count):
    """The note held most of the time in each note's slot of `path`."""
    table = os.path.join(folder, "notes.csv")
    scratch = os.path.join(folder, "scratch.wav")
    subprocess.run([tool, path, scratch, "--notes-csv", table, "--set", "on1=Off", "--set", "on2=Off"],
                   check=True, stdout=subprocess.DEVNULL)
    slots = [dict() for _ in range(count)]
    with open(table) as f:
        for row in csv.DictReader(f):
            slot = int(float(row["time_s"]) / NOTE_SECONDS)
            if 0 <= slot < count and int(row["note"]) >= 0:
                slots[slot][int(row["note"])] = slots[slot].get(int(row["note"]), 0) + 1
    return [max(s, key=s.get) if s else -1 for s in slots]


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build")
    tool = os.path.join(build, "tools", "lume-harmonize", "lume-harmonize")
    with tempfile.TemporaryDirectory() as folder:
        for key, scale, tonic, steps in KEYS:
            sung = [tonic + s for s in steps]
            tones = os.path.join(folder, "sung.wav")
            write_tones(tones, sung)
            assert held_notes(tool, tones, folder, len(sung)) == sung, "the tracker does not hear the sung notes"
            columns = []
            for degree in DEGREES:
                voice = os.path.join(folder, "voice.wav")
                subprocess.run([tool, tones, voice, "--set", "key=" + key, "--set", "scale=" + scale,
                                "--set", "deg1=" + degree, "--set", "on2=Off", "--set", "dry=Off",
                                "--set", "humanize=0"], check=True, stdout=subprocess.DEVNULL)
                columns.append(held_notes(tool, voice, folder, len(sung)))
            print(f"{key} {scale.lower()}:\n")
            print("| sung | " + " | ".join(DEGREES) + " |")
            print("|---" * (len(DEGREES) + 1) + "|")
            for i, note in enumerate(sung):
                print(f"| {name(note)} | " + " | ".join(name(c[i]) if c[i] >= 0 else "?" for c in columns) + " |")
            print()


if __name__ == "__main__":
    main()
