#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora: realistic inputs of each kind.

  fuzz/seeds.py OUT_DIR

makes OUT_DIR/<target>/ for archive, figures, writers, history, cmdline,
reports and table: recordings of the three heading layouts (with markers,
values that are no number, a value past the flow axis, runs across midnight
and New Year), archives with their directories, .info files as the history
writes them, and command lines of orvik-export. The same seeds every time.
"""

import os
import random
import struct
import sys


def bcd(v):
    return ((v // 10) % 10) << 4 | (v % 10)


def heading(layout, day=14, month=12, hour=10, minute=0, period=60, qmax=50.0, fmt=0x10, year=26):
    b = bytearray(27)
    q = struct.pack("<f", qmax)
    if layout in (1, 2):
        b[8:11] = q[1:4]
        b[11] = fmt
        if layout == 1:
            b[12:16] = ("%-4d" % min(period, 9999)).encode()
            b[16], b[17], b[18], b[19] = bcd(minute), bcd(hour), bcd(day), bcd(month)
            b[20:26] = b"150   "
        else:
            b[12:14] = struct.pack("<H", period)
            b[14], b[15], b[16], b[17] = bcd(minute), bcd(hour), bcd(day), bcd(month)
            b[18:24] = b"100   "
            b[24:26] = struct.pack("<H", 12345)
    else:
        b[4] = 200  # a duration of 200 minutes never shortens the period
        b[8:12] = q
        b[12] = fmt
        b[13:15] = struct.pack("<H", period)
        b[15], b[16], b[17], b[18], b[19] = bcd(day), bcd(month), bcd(year), bcd(hour), bcd(minute)
        b[22:24] = struct.pack("<H", 100)
        b[25] = 7
    return bytes(b)


def value(layout, v):
    raw = struct.pack("<f", v)
    return raw if layout == 3 else raw[1:]


ABOVE = {1: b"\xFF\xFF\x7F", 2: b"\xFF\xFF\x7F", 3: b"\x00\xFF\xFF\x7F"}
BELOW = {1: b"\xFF\xFF\xFF", 2: b"\xFF\xFF\xFF", 3: b"\x00\xFF\xFF\xFF"}


def recordings(rng):
    out = []
    for layout in (1, 2, 3):
        for unit in range(4):
            for period in (1, 60, 600, 3600):
                fmt = unit << 6 | rng.randrange(4) << 4
                r = heading(layout, day=rng.randrange(1, 29), month=rng.randrange(1, 13), hour=rng.randrange(24),
                            minute=rng.randrange(60), period=period, fmt=fmt)
                for i in range(rng.randrange(0, 200)):
                    k = rng.randrange(40)
                    if k == 0:
                        r += ABOVE[layout]
                    elif k == 1:
                        r += BELOW[layout]
                    elif k == 2:
                        r += value(layout, float("nan"))
                    elif k == 3:
                        r += value(layout, rng.choice([1e30, -1e36, 3.4e38, 60.5, -60.0]))
                    else:
                        r += value(layout, rng.uniform(-5, 55))
                out.append(r)
    # Across midnight and New Year, and a start that is no date.
    out.append(heading(2, day=31, month=12, hour=23, minute=58) + b"".join(value(2, 5.0) for _ in range(8)))
    out.append(heading(3, day=31, month=12, hour=23, minute=30, period=600) +
               b"".join(value(3, 2.5) for _ in range(9)))
    out.append(heading(2, day=29, month=2, hour=1) + value(2, 1.0) * 3)
    out.append(heading(1, day=0, month=13, hour=25) + value(1, 1.0) * 3)
    out.append(heading(1) + b"\x12")  # a part that makes no record
    return out


def archives(rng, recs):
    out = []
    for speed_index, wide in ((1, False), (2, False), (2, True), (3, True)):
        base = 181 if speed_index == 1 else (203 if wide else 202)
        chosen = [rng.choice(recs) for _ in range(rng.randrange(1, 5))]
        width = 3 if wide and speed_index != 1 else 2
        directory_size = 50 * width
        addresses, at = [], base + directory_size
        for r in chosen:
            addresses.append(at)
            at += len(r)
        d = bytearray()
        for a in addresses:
            if speed_index == 1:
                d += bytes([(a >> 8) & 0xFF, a & 0xFF])
            else:
                d += bytes([a & 0xFF, (a >> 8) & 0xFF] + ([(a >> 16) & 0xFF] if width == 3 else []))
        d += b"\xFF" * width
        d = d.ljust(directory_size, b"\xFF")
        out.append(bytes(d) + b"".join(chosen))
    return out


def infos():
    meter = ("orvik-history 1\ntime 2026-03-05 10:20:30\ninstrument meter\nport 3\nspeed-index 2\nwide 0\n"
             "file 2026-03-05_10-20-30.dat 300\nhash 0123456789abcdef\nlayout 2\nrecordings 2\n"
             "object \\u2116 \\u0441\\u043A\\u0432. 7\nobject ...\n")
    lvtk = ("orvik-history 1\ntime 2026-03-05 10:20:30\ninstrument lvtk\nport 0\nspeed-index 3\nwide 0\n"
            "file 2026-03-05_10-20-30.os.lvtk 12\nfile 2026-03-05_10-20-30.s.lvtk 7\nhash fedcba9876543210\n")
    return [meter.encode(), lvtk.encode(), meter.replace("wide 0", "wide 1").encode(),
            meter.replace("file 2026", "file ../2026").encode(), b"orvik-history 1\n", b""]


def command_lines():
    lines = [
        ["text", "a.orv"], ["text", "a.orv", "out.txt", "--decimal-separator", ","],
        ["csv", "a.orv", "--separator", "tab"], ["csv", "a.orv", "-", "--excel"],
        ["stats", "a.orv", "--by", "hour", "--year", "2026"], ["stats", "a.orv", "s.csv", "--by", "day", "--excel"],
        ["xlsx", "a.orv", "b.xlsx", "--year", "9999"], ["summary", "bigtmp.dat", "--speed-index", "2", "--wide"],
        ["extract", "bigtmp.dat", "--speed-index", "3", "--recording", "7", "r.orv"],
        ["history", "--folder", "журнал"], ["history", "add", "a.dat", "--speed-index", "1", "--port", "0x10"],
        ["history", "add", "--lvtk", "os.lvtk", "s.lvtk"], ["--", "-x"], ["--help"], ["text", "--", "-a.orv"],
    ]
    return [b"\0".join(a.encode() for a in line) for line in lines]


def main():
    out = sys.argv[1]
    rng = random.Random(38)
    recs = recordings(rng)
    corpora = {
        "archive": recs + archives(rng, recs),
        "figures": recs,
        "writers": [r for r in recs if len(r) <= 4096],
        "history": infos(),
        "cmdline": command_lines(),
        # The driver's report records: code, cbData, length, payload.
        "reports": [struct.pack("<III", 1, 2, 2) + b"5\0", struct.pack("<III", 6, 50, 0),
                    struct.pack("<III", 7, 3, 3) + b"12\0", struct.pack("<III", 1, 4, 4) + b"abc\0"],
        # Propeller table files: 40 bytes.
        "table": [bytes(rng.randrange(256) for _ in range(40)) for _ in range(8)],
    }
    for name, seeds in corpora.items():
        folder = os.path.join(out, name)
        os.makedirs(folder, exist_ok=True)
        for i, seed in enumerate(seeds):
            with open(os.path.join(folder, "seed-%03d" % i), "wb") as f:
                f.write(seed)
    print("%d seeds in %s" % (sum(len(s) for s in corpora.values()), out))


if __name__ == "__main__":
    main()
