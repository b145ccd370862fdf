#!/usr/bin/env python3
"""Makes demo/phrase.wav, the bundled input of the command-line harmonizer.

A short sung-like phrase in C major: a glottal-pulse source (Rosenberg's
pulse shape, differentiated for the lips' radiation, with a breath of
aspiration noise) through a cascade of vowel formant resonators, with
vibrato that grows after each onset, quick moves between notes, and soft
onsets and offsets. Each note sings its own vowel, so the formants move as
a voice's would.

Standard library only, and deterministic: running it again gives the same
bytes, so the committed file can be checked against the script.

    python3 scripts/make-demo.py [OUTPUT]     (default demo/phrase.wav)
"""

import math
import os
import random
import struct
import sys
import wave

RATE = 48000
PEAK = 0.35  # about -9 dBFS: a vocal take with headroom for the harmony

# (MIDI note, seconds, vowel): C4 D4 E4 G4 E4 C4, "la li lo la le lu".
MELODY = [
    (60, 0.85, "a"),
    (62, 0.85, "i"),
    (64, 0.85, "o"),
    (67, 1.25, "a"),
    (64, 0.75, "e"),
    (60, 1.20, "u"),
]
LEAD_IN = 0.15  # silence before the first note
TAIL = 0.25  # silence after the last

# Formant frequencies and bandwidths (Hz) of a few vowels, roughly a tenor's.
VOWELS = {
    "a": ((730, 80), (1090, 90), (2440, 120), (3300, 180)),
    "e": ((530, 70), (1840, 100), (2480, 120), (3300, 180)),
    "i": ((290, 60), (2250, 100), (2950, 130), (3500, 200)),
    "o": ((570, 70), (840, 80), (2410, 120), (3300, 180)),
    "u": ((310, 60), (870, 80), (2250, 120), (3300, 180)),
}

VIBRATO_HZ = 5.3
VIBRATO_CENTS = 30.0
VIBRATO_DELAY = 0.25  # seconds after an onset before vibrato starts to grow
GLIDE = 0.008  # seconds to move to the next note; longer glides sound sung
# but make a tracker report the passing semitones
ATTACK = 0.06
RELEASE = 0.09
FORMANT_GLIDE = 0.06  # seconds for the vowel to change at a note change


def midi_to_hz(note):
    return 440.0 * 2.0 ** ((note - 69) / 12.0)


def rosenberg(phase, opening=0.5, closing=0.25):
    """Glottal flow over one period, phase in [0, 1). A long open phase, as in
    a relaxed sung voice, keeps the fundamental strong against the formants."""
    if phase < opening:
        return 0.5 * (1.0 - math.cos(math.pi * phase / opening))
    if phase < opening + closing:
        return math.cos(0.5 * math.pi * (phase - opening) / closing)
    return 0.0


def smooth_step(x):
    x = min(1.0, max(0.0, x))
    return x * x * (3.0 - 2.0 * x)


def note_at(t):
    """Index of the note sounding at time t (clamped to the melody)."""
    start = LEAD_IN
    for i, (_, length, _) in enumerate(MELODY):
        if t < start + length:
            return i, start
        start += length
    return len(MELODY) - 1, start - MELODY[-1][1]


def render():
    rng = random.Random(20240611)
    singing = sum(length for _, length, _ in MELODY)
    total = int(round((LEAD_IN + singing + TAIL) * RATE))
    end_of_song = LEAD_IN + singing

    out = [0.0] * total
    phase = 0.0
    previous_flow = 0.0
    # Four cascaded two-pole resonators: state y1, y2 for each.
    state = [[0.0, 0.0] for _ in range(4)]
    jitter = 0.0

    for n in range(total):
        t = n / RATE
        if t < LEAD_IN or t >= end_of_song:
            continue
        i, start = note_at(t)
        since = t - start
        note, length, vowel = MELODY[i]

        # Pitch: a glide from the previous note, then vibrato growing in.
        target = float(note)
        if i > 0 and since < GLIDE:
            target = MELODY[i - 1][0] + (note - MELODY[i - 1][0]) * smooth_step(since / GLIDE)
        depth = VIBRATO_CENTS * smooth_step((since - VIBRATO_DELAY) / 0.4)
        vibrato = depth / 100.0 * math.sin(2.0 * math.pi * VIBRATO_HZ * t)
        jitter = 0.999 * jitter + 0.001 * rng.uniform(-1.0, 1.0)
        frequency = midi_to_hz(target + vibrato + 2.0 * jitter)

        # Loudness: a soft onset for the first note and the last offset,
        # shallow dips between notes, as between sung syllables.
        envelope = 1.0
        if i == 0:
            envelope *= smooth_step(since / ATTACK)
        else:
            envelope *= 0.55 + 0.45 * smooth_step(since / ATTACK)
        if i == len(MELODY) - 1:
            envelope *= smooth_step((length - since) / (RELEASE * 2.5))
        else:
            envelope *= 0.55 + 0.45 * smooth_step((length - since) / RELEASE)
        envelope *= 0.9 + 0.1 * math.sin(2.0 * math.pi * 0.7 * t + 1.0)

        phase += frequency / RATE
        phase -= math.floor(phase)
        flow = rosenberg(phase)
        source = flow - previous_flow  # lip radiation: a first difference
        previous_flow = flow
        source += 0.02 * flow * rng.uniform(-1.0, 1.0)  # aspiration
        x = source * envelope

        # Formants: slide from the previous vowel's at a note change.
        mix = 1.0 if i == 0 else smooth_step(since / FORMANT_GLIDE)
        formants = VOWELS[vowel]
        before = VOWELS[MELODY[i - 1][2]] if i > 0 else formants
        for k in range(4):
            f = before[k][0] + (formants[k][0] - before[k][0]) * mix
            bw = before[k][1] + (formants[k][1] - before[k][1]) * mix
            r = math.exp(-math.pi * bw / RATE)
            a1 = 2.0 * r * math.cos(2.0 * math.pi * f / RATE)
            a2 = -r * r
            # Unit gain at the formant frequency, so vowels keep their level.
            gain = (1.0 - r) * math.sqrt(1.0 - 2.0 * r * math.cos(4.0 * math.pi * f / RATE) + r * r)
            y1, y2 = state[k]
            y = gain * x + a1 * y1 + a2 * y2
            state[k] = [y, y1]
            x = y
        out[n] = x

    peak = max(abs(v) for v in out) or 1.0
    return [v * PEAK / peak for v in out]


def write_wav(path, samples):
    frames = bytearray()
    for v in samples:
        frames += struct.pack("<h", max(-32768, min(32767, int(round(v * 32767.0)))))
    folder = os.path.dirname(os.path.abspath(path))
    os.makedirs(folder, exist_ok=True)
    temporary = path + ".partial"
    with wave.open(temporary, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(bytes(frames))
    os.replace(temporary, path)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "demo", "phrase.wav")
    samples = render()
    write_wav(path, samples)
    print(f"{path}: {len(samples) / RATE:.2f} s, {RATE} Hz mono 16-bit")


if __name__ == "__main__":
    main()
