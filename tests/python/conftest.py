"""Fixtures of the dotlume module's tests: the built renderer, the sources, and a PNG reader."""
import os
import struct
import subprocess
import zlib
from pathlib import Path

import numpy as np
import pytest

SOURCE = Path(os.environ.get("DOTLUME_SOURCE_DIR", Path(__file__).resolve().parents[2]))


@pytest.fixture
def render(tmp_path):
    """Runs the built dotlume-render with the arguments given; returns the completed run."""
    tool = os.environ.get("DOTLUME_RENDER")
    if not tool:
        pytest.skip("DOTLUME_RENDER names no dotlume-render")

    def run(*args):
        return subprocess.run([tool, *map(str, args)], capture_output=True, text=True, check=True, cwd=tmp_path)
    return run


@pytest.fixture
def demo():
    return SOURCE / "Main" / "Form1.json"


def read_png(path):
    """The pixels of an 8-bit RGB PNG, as (height, width, 3) uint8."""
    data = Path(path).read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat = 8, b""
    while pos < len(data):
        size, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + size]
        pos += 12 + size
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert (depth, colour, interlace) == (8, 2, 0)
        elif kind == b"IDAT":
            idat += body
    raw = np.frombuffer(zlib.decompress(idat), np.uint8).reshape(height, width * 3 + 1)
    out = np.zeros((height, width * 3), np.int32)
    prev = np.zeros(width * 3, np.int32)
    for y in range(height):
        kind, line = raw[y, 0], raw[y, 1:].astype(np.int32)
        if kind in (0, 2):
            row = (line + (prev if kind == 2 else 0)) & 255
        else:
            row = np.zeros_like(line)
            for i in range(width * 3):
                a = row[i - 3] if i >= 3 else 0
                b, c = prev[i], (prev[i - 3] if i >= 3 else 0)
                if kind == 1:
                    p = a
                elif kind == 3:
                    p = (a + b) // 2
                else:
                    e = a + b - c
                    p = a if abs(e - a) <= abs(e - b) and abs(e - a) <= abs(e - c) else b if abs(e - b) <= abs(e - c) else c
                row[i] = (line[i] + p) & 255
        out[y], prev = row, row
    return out.astype(np.uint8).reshape(height, width, 3)
