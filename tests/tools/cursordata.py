#!/usr/bin/env python3
"""Reads a cursor-image stream ("cursorImageData.dat") on its own, with
nothing but zlib and struct, independent of the C++ reader.

    cursordata.py FILE

Prints "stream VERSION", then for each recording "recording", one line per
event:
    event TIME SCALE ID VISIBILITY HOTX HOTY WIDTH HEIGHT ROWBYTES FORMAT STORED PIXELS
(hot spot in repr form, format in hex, STORED 1 when the record held the
image, PIXELS the event's image in hex, stored there or earlier), and "stop"
where the recording ended with its STOP record.
Exits 1 with a message for a stream that is cut short or corrupt.
"""
import struct
import sys
import zlib

HEADER = struct.Struct("<4sHH8x")
RECORD = struct.Struct("<4sI")
EVENT = struct.Struct("<qIqIffIIIIII")
MAX_IMAGE = 16 << 20


class Bad(Exception):
    pass


def read(data, out):
    if len(data) < HEADER.size:
        raise Bad("no header")
    magic, version, header_size = HEADER.unpack_from(data, 0)
    if magic != b"ZCDS" or version != 1 or header_size < HEADER.size or header_size > len(data):
        raise Bad("not a version 1 cursor stream")
    out.append("stream %d" % version)
    at = header_size
    in_recording = False
    last = None  # (width, height, rowbytes, format, pixels) stored last in the recording
    while at < len(data):
        if len(data) - at < RECORD.size:
            raise Bad("cut short in a record header at byte %d" % at)
        kind, size = RECORD.unpack_from(data, at)
        body = data[at + RECORD.size:at + RECORD.size + size]
        if len(body) != size:
            raise Bad("cut short in a record at byte %d" % at)
        at += RECORD.size + size
        if kind in (b"STRT", b"STOP"):
            if size:
                raise Bad("%s with a body" % kind.decode())
            if kind == b"STRT":
                out.append("recording")
                in_recording, last = True, None
            else:
                if not in_recording:
                    raise Bad("STOP outside a recording")
                out.append("stop")
                in_recording = False
            continue
        if kind != b"CURS" or not in_recording or size < EVENT.size:
            raise Bad("unexpected record %r" % kind)
        (time, scale, cid, visibility, hx, hy, width, height, rowbytes, fmt, stored,
         deflated) = EVENT.unpack_from(body, 0)
        if deflated != size - EVENT.size or height * rowbytes > MAX_IMAGE or stored > 1:
            raise Bad("corrupt event")
        if stored:
            z = zlib.decompressobj()
            pixels = z.decompress(body[EVENT.size:], height * rowbytes + 1)
            if not z.eof or z.unused_data or len(pixels) != height * rowbytes:
                raise Bad("image of the wrong size")
            last = (width, height, rowbytes, fmt, pixels)
        else:
            if deflated or last is None or last[:4] != (width, height, rowbytes, fmt):
                raise Bad("repeats an image that was not stored")
            pixels = last[4]
        out.append("event %d %d %d %d %r %r %d %d %d 0x%08x %d %s" % (
            time, scale, cid, visibility, hx, hy, width, height, rowbytes, fmt, stored, pixels.hex()))


def main():
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    out = []
    try:
        read(data, out)
    except Bad as e:
        print("\n".join(out))
        print("error: %s" % e, file=sys.stderr)
        return 1
    print("\n".join(out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
