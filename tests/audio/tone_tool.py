#!/usr/bin/env python3
"""Test tones for the audio tests (standard library, and oggenc for Ogg).

  tone_tool.py wav OUT RATE CHANNELS SECONDS FREQ AMPLITUDE
  tone_tool.py ogg OUT RATE CHANNELS SECONDS FREQ AMPLITUDE

A sine of FREQ Hz at AMPLITUDE (0..32767) as 16-bit PCM; every channel holds
the same signal. The Ogg form is the WAV encoded by oggenc at quality 6.
"""
import math
import os
import struct
import subprocess
import sys
import tempfile
import wave


def write_wav(path, rate, channels, seconds, freq, amplitude):
    frames = int(round(rate * seconds))
    data = bytearray()
    for i in range(frames):
        v = int(round(amplitude * math.sin(2 * math.pi * freq * i / rate)))
        data += struct.pack("<h", v) * channels
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(data))


def main(argv):
    kind, out = argv[1], argv[2]
    rate, channels = int(argv[3]), int(argv[4])
    seconds, freq, amplitude = float(argv[5]), float(argv[6]), float(argv[7])
    if kind == "wav":
        write_wav(out, rate, channels, seconds, freq, amplitude)
        return 0
    fd, tmp = tempfile.mkstemp(suffix=".wav")
    os.close(fd)
    try:
        write_wav(tmp, rate, channels, seconds, freq, amplitude)
        subprocess.run(["oggenc", "-Q", "-q", "6", "-o", out, tmp], check=True)
    finally:
        os.unlink(tmp)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
