#!/usr/bin/env python3
"""Reads a side file on its own, independent of the C++ decoders.

    sidefile.py TYPE FILE      TYPE: int | point | rect | dirtyrects | string | region

Prints the header as "header MAGIC VERSION START", then one line per record:
"record TIME FIELD...", numbers in repr form (a string as a JSON string, a
rectangle list as its count and then four numbers per rectangle).
Exits 1 with a message for a file that is truncated or holds a corrupt length.
TYPE region reads the recording-region file instead (8 zero bytes, then x, y,
width and height as little-endian 32-bit floats, 24 bytes in all) and prints
"region X Y WIDTH HEIGHT".
"""
import json
import struct
import sys

HEADER = struct.Struct("<4sB3xid")  # magic, its zero byte, padding, version, start time
MAX_RECTS = 1000


class Corrupt(Exception):
    pass


def take(data, offset, fmt):
    size = struct.calcsize(fmt)
    if offset + size > len(data):
        raise Corrupt("truncated at byte %d" % offset)
    return struct.unpack_from(fmt, data, offset), offset + size


def value(kind, data, offset):
    if kind == "int":
        (v,), offset = take(data, offset, "<i")
        return v, offset
    if kind == "point":
        v, offset = take(data, offset, "<2f")
        return list(v), offset
    if kind == "rect":
        v, offset = take(data, offset, "<4f")
        return list(v), offset
    if kind == "dirtyrects":
        (count,), offset = take(data, offset, "<I")
        if count > MAX_RECTS:
            raise Corrupt("%d rectangles at byte %d" % (count, offset - 4))
        rects = []
        for _ in range(count):
            r, offset = take(data, offset, "<4f")
            rects.append(list(r))
        return rects, offset
    if kind == "string":
        (length,), offset = take(data, offset, "<I")
        if offset + length > len(data):
            raise Corrupt("string of %d bytes at byte %d runs past the end" % (length, offset - 4))
        return data[offset:offset + length].decode("utf-8", "replace"), offset + length
    raise SystemExit("unknown record type " + kind)


def read(kind, data):
    if len(data) < HEADER.size:
        raise Corrupt("header truncated")
    magic, zero, version, start = HEADER.unpack_from(data, 0)
    if magic != b"bnfh" or zero != 0:
        raise Corrupt("bad magic")
    records, offset = [], HEADER.size
    while offset < len(data):
        (time,), offset = take(data, offset, "<d")
        v, offset = value(kind, data, offset)
        records.append([time, v])
    return {"magic": magic.decode(), "version": version, "start": start, "records": records}


def fields(kind, v):
    if kind == "string":
        return [json.dumps(v)]
    if kind == "dirtyrects":
        return [str(len(v))] + [repr(x) for r in v for x in r]
    if kind == "int":
        return [str(v)]
    return [repr(x) for x in v]


def read_region(data):
    if len(data) != 24:
        raise Corrupt("a region file has 24 bytes, not %d" % len(data))
    if data[:8] != bytes(8):
        raise Corrupt("the first 8 bytes are not zero")
    return struct.unpack_from("<4f", data, 8)


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    with open(sys.argv[2], "rb") as f:
        data = f.read()
    try:
        if sys.argv[1] == "region":
            print(" ".join(["region"] + [repr(v) for v in read_region(data)]))
            return
        result = read(sys.argv[1], data)
        print("header %s %d %r" % (result["magic"], result["version"], result["start"]))
        for time, v in result["records"]:
            print(" ".join(["record", repr(time)] + fields(sys.argv[1], v)))
    except Corrupt as error:
        print("corrupt side file: %s" % error)
        sys.exit(1)


if __name__ == "__main__":
    main()
