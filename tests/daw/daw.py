#!/usr/bin/env python3
"""The file work of scripts/test-daw.sh: the phrase's region written into an
Ardour session, and the exports checked against the input and the tool.

    daw.py place SESSION_DIR NAME WAV POSITION LENGTH
        copies WAV (mono) into the session's audio folder and writes a source,
        a region of it at POSITION samples on the track "phrase" (no fades, so
        that no sample of it is changed) and a session range of LENGTH samples.
    daw.py pad WAV POSITION OUT
        OUT is WAV after POSITION samples of silence: the input the tool renders.
    daw.py aligned EXPORT WAV POSITION LATENCY
        the export is the input at POSITION, one gain per channel: Ardour
        compensated the latency (the export would be LATENCY samples late if not).
    daw.py same EXPORT REFERENCE TOLERANCE
        the export matches the reference sample by sample within TOLERANCE.

Standard library only. Every failure is one line on stderr and exit status 1.
"""

import array
import math
import os
import shutil
import struct
import sys
import wave
import xml.etree.ElementTree as ET

# Ardour 7 counts session time in superclock ticks, 282240000 per second.
SUPERCLOCK_RATE = 282240000


class Failure(Exception):
    pass


def read_wav(path):
    """The channels of a PCM (16, 24 or 32-bit) or 32-bit float WAV, as floats."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as e:
        raise Failure("cannot read %s: %s" % (path, e.strerror))
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise Failure("%s is no WAV file" % path)
    pos, fmt, body = 12, None, None
    while pos + 8 <= len(data):
        cid, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        chunk = data[pos + 8:pos + 8 + size]
        if cid == b"fmt ":
            tag, channels, rate = struct.unpack_from("<HHI", chunk)
            bits = struct.unpack_from("<H", chunk, 14)[0]
            if tag == 0xFFFE:
                tag = struct.unpack_from("<H", chunk, 24)[0]
            fmt = (tag, channels, rate, bits)
        elif cid == b"data":
            body = chunk
        pos += 8 + size + (size & 1)
    if fmt is None or body is None:
        raise Failure("%s has no fmt or data chunk" % path)
    tag, channels, rate, bits = fmt
    width = bits // 8
    body = body[:len(body) - len(body) % (width * channels)]
    if tag == 3 and bits == 32:
        samples = array.array("f", body)
    elif tag == 1 and bits == 16:
        samples = [v / 32768.0 for v in array.array("h", body)]
    elif tag == 1 and bits == 24:
        samples = [int.from_bytes(body[i:i + 3], "little", signed=True) / 8388608.0
                   for i in range(0, len(body), 3)]
    elif tag == 1 and bits == 32:
        samples = [v / 2147483648.0 for v in array.array("i", body)]
    else:
        raise Failure("%s: unsupported WAV format %r" % (path, fmt))
    return rate, [list(samples[c::channels]) for c in range(channels)]


def place(session_dir, name, wav, position, length):
    with wave.open(wav) as w:
        if w.getnchannels() != 1:
            raise Failure("%s is not mono" % wav)
        frames, rate = w.getnframes(), w.getframerate()
    path = os.path.join(session_dir, name + ".ardour")
    tree = ET.parse(path)
    root = tree.getroot()
    if int(root.get("sample-rate")) != rate:
        raise Failure("the session runs at %s Hz, %s at %d Hz" % (root.get("sample-rate"), wav, rate))
    if SUPERCLOCK_RATE % rate:
        raise Failure("%d Hz is no whole number of superclock ticks" % rate)
    tick = SUPERCLOCK_RATE // rate

    # Ardour names the folder after the session's folder, not the session.
    folders = os.listdir(os.path.join(session_dir, "interchange"))
    if len(folders) != 1:
        raise Failure("%s/interchange holds %d folders, not one" % (session_dir, len(folders)))
    shutil.copyfile(wav, os.path.join(session_dir, "interchange", folders[0], "audiofiles", "phrase.wav"))

    counter = int(root.get("id-counter"))
    source_id, whole_id, region_id, range_id = (str(counter + i) for i in range(4))
    root.set("id-counter", str(counter + 4))

    ET.SubElement(root.find("Sources"), "Source", {
        "name": "phrase.wav", "type": "audio", "flags": "", "id": source_id, "captured-for": "",
        "channel": "0", "origin": "", "gain": "1"})

    region = {
        "muted": "0", "opaque": "1", "locked": "0", "video-locked": "0", "import": "0", "external": "0",
        "sync-marked": "0", "left-of-split": "0", "right-of-split": "0", "hidden": "0",
        "position-locked": "0", "valid-transients": "0", "start": "a0", "sync-position": "a0",
        "ancestral-start": "a0", "ancestral-length": "a0@a0", "stretch": "1", "shift": "1",
        "layering-index": "0", "tags": "", "contents": "0", "envelope-active": "0",
        "default-fade-in": "0", "default-fade-out": "0", "fade-in-active": "0", "fade-out-active": "0",
        "scale-amplitude": "1", "type": "audio", "first-edit": "nothing", "source-0": source_id,
        "master-source-0": source_id, "channels": "1"}
    ET.SubElement(root.find("Regions"), "Region", dict(
        region, name="phrase", automatic="1", id=whole_id, length="a%d@a0" % (frames * tick),
        **{"whole-file": "1"}))

    track = [r for r in root.find("Routes") if r.get("name") == "phrase"]
    if len(track) != 1:
        raise Failure("the session has no track 'phrase'")
    playlist = [p for p in root.find("Playlists") if p.get("id") == track[0].get("audio-playlist")]
    if len(playlist) != 1:
        raise Failure("the track 'phrase' has no playlist")
    ET.SubElement(playlist[0], "Region", dict(
        region, name="phrase.1", automatic="0", id=region_id,
        length="a%d@a%d" % (frames * tick, position * tick), **{"whole-file": "0"}))

    locations = root.find("Locations")
    for old in [l for l in locations if "IsSessionRange" in l.get("flags", "")]:
        locations.remove(old)
    ET.SubElement(locations, "Location", {
        "id": range_id, "name": "session", "start": "a0", "end": "a%d" % (length * tick),
        "flags": "IsSessionRange", "locked": "0", "timestamp": "0", "cue": "0"})
    tree.write(path, encoding="UTF-8", xml_declaration=True)


def pad(wav, position, out):
    with wave.open(wav) as w:
        params, frames = w.getparams(), w.readframes(w.getnframes())
    with wave.open(out, "wb") as w:
        w.setparams(params)
        w.writeframes(bytes(position * params.sampwidth * params.nchannels) + frames)


def onset(samples, threshold):
    return next((i for i, v in enumerate(samples) if abs(v) > threshold), None)


def aligned(export, wav, position, latency):
    _, out = read_wav(export)
    _, (x,) = read_wav(wav)
    if len(out) != 2:
        raise Failure("%s has %d channels, not 2" % (export, len(out)))
    if len(out[0]) < position + len(x):
        raise Failure("%s is %d samples long, shorter than the phrase's end at %d"
                      % (export, len(out[0]), position + len(x)))
    energy = math.fsum(v * v for v in x)
    for c, y in enumerate(out):
        gain = math.fsum(a * b for a, b in zip(y[position:], x)) / energy
        residual = max(abs(y[position + i] - gain * v) for i, v in enumerate(x))
        outside = max((abs(v) for v in y[:position] + y[position + len(x):]), default=0.0)
        peak = max(abs(v) for v in x) * abs(gain)
        if gain < 0.1 or residual > 1e-4 * peak or outside > 1e-4 * peak:
            threshold = 0.1 * max(abs(v) for v in x)
            start_in, start_out = onset(x, threshold), onset(y, abs(gain) * threshold if gain > 0.1 else threshold)
            lag = None if start_out is None else start_out - position - start_in
            hint = ""
            if lag is not None and latency and abs(lag - latency) <= 64:
                hint = ": late by about the plug-in's latency (%d), which Ardour did not compensate" % latency
            raise Failure("channel %d is not the phrase lined up at %d (gain %.4f, residual %.3g, outside %.3g, "
                          "onset off by %s samples%s)" % (c + 1, position, gain, residual, outside, lag, hint))
        print("channel %d: the phrase at sample %d, gain %.6f, largest difference %.3g" % (c + 1, position, gain,
                                                                                           residual))


def same(export, reference, tolerance):
    rate_a, a = read_wav(export)
    rate_b, b = read_wav(reference)
    if rate_a != rate_b or len(a) != len(b):
        raise Failure("%s (%d Hz, %d channels) and %s (%d Hz, %d channels) differ in form"
                      % (export, rate_a, len(a), reference, rate_b, len(b)))
    n = min(len(a[0]), len(b[0]))
    if abs(len(a[0]) - len(b[0])) > 0 and max(abs(v) for ch in a + b for v in ch[n:]) > tolerance:
        raise Failure("%s has %d samples and %s %d, and the longer one holds sound past the shorter's end"
                      % (export, len(a[0]), reference, len(b[0])))
    worst, where, peak = 0.0, (0, 0), 0.0
    for c in range(len(a)):
        for i in range(n):
            d = abs(a[c][i] - b[c][i])
            if d > worst:
                worst, where = d, (c, i)
            peak = max(peak, abs(b[c][i]))
    if peak < 0.01:
        raise Failure("%s is (nearly) silent: peak %.3g" % (reference, peak))
    if worst > tolerance:
        raise Failure("%s differs from %s by up to %.3g (channel %d, sample %d; tolerance %.3g, peak %.3f)"
                      % (export, reference, worst, where[0] + 1, where[1], tolerance, peak))
    print("%s matches %s: largest difference %.3g (tolerance %.3g, peak %.3f)"
          % (os.path.basename(export), os.path.basename(reference), worst, tolerance, peak))


def main(argv):
    commands = {
        "place": (lambda d, n, w, p, l: place(d, n, w, int(p), int(l))),
        "pad": (lambda w, p, o: pad(w, int(p), o)),
        "aligned": (lambda e, w, p, l: aligned(e, w, int(p), int(l))),
        "same": (lambda e, r, t: same(e, r, float(t))),
    }
    if len(argv) < 2 or argv[1] not in commands:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        commands[argv[1]](*argv[2:])
    except Failure as e:
        print("daw.py %s: %s" % (argv[1], e), file=sys.stderr)
        return 1
    except (TypeError, ValueError) as e:
        print("daw.py %s: bad arguments: %s" % (argv[1], e), file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
