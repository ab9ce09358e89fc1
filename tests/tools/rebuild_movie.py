#!/usr/bin/env python3
"""Rebuilds a playable movie from a movie file cut short (no 'moov') and its
crash-recovery file: copies the media data as it is (the records hold absolute
offsets) and appends a 'moov' whose sample descriptions are the recorded
bytes. Usage: rebuild_movie.py TRUNCATED.mov RECOVERY.bif OUT.mov"""
import os
import struct
import sys


def atom(kind, *children):
    body = b"".join(children)
    return struct.pack(">I4s", 8 + len(body), kind) + body


def full(kind, version_flags, *children):
    return atom(kind, struct.pack(">I", version_flags), *children)


def read_records(data):
    if data[:4] != b"RCVR":
        raise SystemExit("not a recovery file")
    at = 12
    tracks = {}  # (kind, index) -> dict
    described = set()
    while at + 8 <= len(data):
        label, index = data[at:at + 4], struct.unpack_from("<I", data, at + 4)[0]
        p = at + 8
        try:
            if label == b"QTVH":
                x, y, w, h = struct.unpack_from("<4i", data, p)
                matrix = struct.unpack_from("<9i", data, p + 16)
                layer, = struct.unpack_from("<h", data, p + 52)
                tracks.setdefault(("vide", index), {"runs": []}).update(w=w, h=h, matrix=matrix, layer=layer)
                p += 54
            elif label == b"QTAH":
                ch, rate, bits = struct.unpack_from("<3I", data, p)
                tracks.setdefault(("soun", index), {"runs": []}).update(channels=ch, rate=rate, bits=bits)
                p += 12
            elif label in (b"QTVS", b"QTAS"):
                kind = "vide" if label == b"QTVS" else "soun"
                t = tracks.setdefault((kind, index), {"runs": []})
                if (label, index) not in described:
                    n, = struct.unpack_from("<I", data, p)
                    if p + 4 + n > len(data):
                        break
                    t["description"] = data[p + 4:p + 4 + n]
                    p += 4 + n
                offset, size, dts, dur, disp, count = struct.unpack_from("<qIIIqI", data, p)
                p += 32
                flags = 0
                if label == b"QTVS":
                    flags, = struct.unpack_from("<I", data, p)
                    p += 4
                described.add((label, index))
                t["runs"].append((offset, size, dur, count, flags))
            elif label == b"QTTH":
                p += 4
            elif label == b"QTTS":
                n, = struct.unpack_from("<I", data, p)
                p += 8 + n + 8
            else:
                break
        except struct.error:
            break
        if p > len(data):
            break
        at = p
    return tracks


def trak(track_id, kind, t, movie_scale):
    runs = t["runs"]
    scale = 30000 if kind == "vide" else t.get("rate", 44100)
    duration = sum(d * c for _, _, d, c, _ in runs)
    stts_entries = []
    for _, _, d, c, _ in runs:
        if stts_entries and stts_entries[-1][1] == d:
            stts_entries[-1][0] += c
        else:
            stts_entries.append([c, d])
    stts = full(b"stts", 0, struct.pack(">I", len(stts_entries)),
                *[struct.pack(">II", c, d) for c, d in stts_entries])
    sizes = [s for _, s, _, c, _ in runs for _ in range(c)]
    stsz = full(b"stsz", 0, struct.pack(">II", 0, len(sizes)), *[struct.pack(">I", s) for s in sizes])
    stsc = full(b"stsc", 0, struct.pack(">I", len(runs)),
                *[struct.pack(">III", i + 1, r[3], 1) for i, r in enumerate(runs)])
    stco = full(b"co64", 0, struct.pack(">I", len(runs)), *[struct.pack(">Q", r[0]) for r in runs])
    children = [full(b"stsd", 0, struct.pack(">I", 1), t["description"]), stts]
    if any(r[4] & 1 for r in runs):
        sync, n = [], 1
        for _, _, _, c, f in runs:
            if not f & 1:
                sync += range(n, n + c)
            n += c
        children.append(full(b"stss", 0, struct.pack(">I", len(sync)), *[struct.pack(">I", s) for s in sync]))
    children += [stsc, stsz, stco]
    stbl = atom(b"stbl", *children)
    media_header = full(b"vmhd", 1, struct.pack(">4H", 0x40, 0x8000, 0x8000, 0x8000)) if kind == "vide" \
        else full(b"smhd", 0, struct.pack(">HH", 0, 0))
    dinf = atom(b"dinf", full(b"dref", 0, struct.pack(">I", 1), full(b"alis", 1)))
    minf = atom(b"minf", media_header, dinf, stbl)
    hdlr = full(b"hdlr", 0, b"mhlr" + kind.encode() + b"\0" * 12 + b"\0")
    mdhd = full(b"mdhd", 0, struct.pack(">IIIIHH", 0, 0, scale, duration, 0, 0))
    movie_duration = duration * movie_scale // scale
    w, h = t.get("w", 0), t.get("h", 0)
    matrix = t.get("matrix", (0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000))
    tkhd = full(b"tkhd", 0xF, struct.pack(">IIIII8xhhhH", 0, 0, track_id, 0, movie_duration, t.get("layer", 0), 0,
                                          0 if kind == "vide" else 0x100, 0),
                struct.pack(">9i", *matrix), struct.pack(">ii", w << 16, h << 16))
    elst = atom(b"edts", full(b"elst", 0, struct.pack(">IIiI", 1, movie_duration, 0, 0x10000)))
    return atom(b"trak", tkhd, elst, atom(b"mdia", mdhd, hdlr, minf)), movie_duration


USAGE = "usage: rebuild_movie.py TRUNCATED.mov RECOVERY.bif OUT.mov"
CHUNK = 1 << 20


def copy_sparse(source, target):
    """Copies the truncated movie chunk by chunk; runs of zeros become holes,
    so a movie of many gigabytes is neither held in memory nor written twice."""
    zeros = bytes(CHUNK)
    while True:
        chunk = source.read(CHUNK)
        if not chunk:
            break
        if chunk == zeros[:len(chunk)]:
            target.seek(len(chunk), 1)
        else:
            target.write(chunk)


def main():
    if len(sys.argv) != 4:
        print(USAGE, file=sys.stderr)
        sys.exit(2)
    truncated, recovery, out = sys.argv[1:4]
    size = os.path.getsize(truncated)
    with open(recovery, "rb") as f:
        tracks = read_records(f.read())
    movie_scale = 600
    traks, longest = [], 0
    for n, ((kind, index), t) in enumerate(sorted(tracks.items())):
        # Only samples whose bytes are all in the file.
        t["runs"] = [r for r in t["runs"] if r[0] + r[1] * r[3] <= size]
        if not t["runs"] or "description" not in t:
            continue
        box, d = trak(n + 1, kind, t, movie_scale)
        traks.append(box)
        longest = max(longest, d)
    mvhd = full(b"mvhd", 0, struct.pack(">IIIIIH10x", 0, 0, movie_scale, longest, 0x10000, 0x100),
                struct.pack(">9i", 0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000), b"\0" * 24,
                struct.pack(">I", len(traks) + 1))
    with open(truncated, "rb") as source, open(out, "wb") as target:
        header = source.read(36)
        source.seek(0)
        if len(header) < 36 or header[32:36] != b"mdat":
            raise SystemExit("%s: no media data header at offset 28" % truncated)
        copy_sparse(source, target)
        target.truncate(size)
        # The media data runs from its header at 28 to the end of what was
        # written. Past 4 GiB its size needs 64 bits: the 'wide' atom before it
        # is the room the writer left for that header.
        if size - 28 <= 0xFFFFFFFF:
            target.seek(28)
            target.write(struct.pack(">I", size - 28))
        elif header[24:28] == b"wide":
            target.seek(20)
            target.write(struct.pack(">I4sQ", 1, b"mdat", size - 20))
        else:
            raise SystemExit("%s: media data past 4 GiB and no room for a 64-bit header" % truncated)
        target.seek(size)
        target.write(atom(b"moov", mvhd, *traks))


if __name__ == "__main__":
    main()
