#!/usr/bin/env python3
"""Independent decoder of KARV samples, for the end-to-end tests.

Reads a file of samples (each a little-endian uint32 length, then the sample:
"SMPL" 0, the 14-byte frame header, the rectangles, one DRDT block per
rectangle holding a zlib stream of DeltaRLE, then the "SPDT" sprite block),
decodes every frame onto a running picture and compares each picture with the
MD5 the test expects for it. Uses only zlib, struct and hashlib.

  karv_decode.py --width W --height H --samples FILE [--expected FILE]
                 [--format bgra|argb] [--dump-final FILE] [--plain]
"""

import argparse
import hashlib
import struct
import sys
import zlib


class Corrupt(Exception):
    pass


def need(data, at, count, what):
    if at < 0 or count < 0 or at + count > len(data):
        raise Corrupt("%s: %d bytes at %d, %d available" % (what, count, at, len(data)))


def decode_rle(stream, picture, width, height, x, y, layout):
    """DeltaRLE of one rectangle onto picture (bytearray, 4 bytes a pixel)."""
    first = 1 if layout == "argb" else 0  # memory byte of the first stored byte
    alpha = 0 if layout == "argb" else 3
    position = y * width + x
    advance = 0
    at = 0

    def put(pixels_at, count, source, step):
        # count pixels from stream offset source; step 0 repeats one pixel
        column = x + advance
        if column < 0 or column + count > width or position < 0 or position + count > width * height:
            raise Corrupt("write outside the image at pixel %d (+%d)" % (position, count))
        for k in range(count):
            s = source + k * step
            p = (pixels_at + k) * 4
            picture[p + first:p + first + 3] = stream[s:s + 3]
            picture[p + alpha] = 0xFF

    while True:
        need(stream, at, 1, "count")
        count = stream[at]
        at += 1
        if count > 0:
            need(stream, at, 3, "run pixel")
            put(position, count, at, 0)
            position += count
            advance += count
            at += 3
            continue
        need(stream, at, 1, "code")
        code = stream[at]
        at += 1
        if code == 0:  # end of row
            position += width - advance
            advance = 0
        elif code == 1:  # end of stream
            return at
        elif code == 2:  # skip
            need(stream, at, 2, "skip")
            dx, dy = stream[at], stream[at + 1]
            at += 2
            position += dy * width + dx
            advance += dx
        else:  # literal
            need(stream, at, 3 * code, "literal")
            put(position, code, at, 3)
            position += code
            advance += code
            at += 3 * code


def decode_sample(sample, picture, width, height, layout, plain):
    need(sample, 0, 19, "header")
    if sample[0:5] != b"SMPL\0":
        raise Corrupt("no SMPL tag")
    fps, frames, key, version, count = struct.unpack_from("<IIBBI", sample, 5)
    if version != 3:
        raise Corrupt("version %d" % version)
    at = 19
    need(sample, at, 16 * count, "rectangles")
    rects = [struct.unpack_from("<iiii", sample, at + 16 * i) for i in range(count)]
    at += 16 * count
    if key and rects != [(0, 0, width, height)]:
        raise Corrupt("key frame with rectangles %r" % (rects,))
    for (x, y, w, h) in rects:
        if x < 0 or y < 0 or w <= 0 or h <= 0 or x + w > width or y + h > height:
            raise Corrupt("rectangle %r outside the frame" % ((x, y, w, h),))
        need(sample, at, 9, "DRDT header")
        if sample[at:at + 5] != b"DRDT\0":
            raise Corrupt("no DRDT tag at %d" % at)
        (length,) = struct.unpack_from("<I", sample, at + 5)
        at += 9
        need(sample, at, length, "DRDT payload")
        payload = bytes(sample[at:at + length])
        at += length
        if plain:
            stream = payload
        else:
            inflater = zlib.decompressobj()
            stream = inflater.decompress(payload)
            if not inflater.eof or inflater.unused_data:
                raise Corrupt("payload is not one complete zlib stream")
        used = decode_rle(stream, picture, width, height, x, y, layout)
        if used != len(stream):
            raise Corrupt("%d bytes after the end code" % (len(stream) - used))
    need(sample, at, 22, "sprite block")
    if sample[at:at + 5] != b"SPDT\0":
        raise Corrupt("no SPDT tag")
    cursor = struct.unpack_from("<iiii", sample, at + 5)
    flag = sample[at + 21]
    at += 22
    if flag == 1:
        need(sample, at, 9, "sprite header")
        _, zero, size = struct.unpack_from("<IBI", sample, at)
        at += 9 + size
        need(sample, 0, at, "sprite pixels")
    elif flag != 0:
        raise Corrupt("sprite flag %d" % flag)
    if at != len(sample):
        raise Corrupt("%d bytes after the sprite block" % (len(sample) - at))
    return {"fps": fps, "frames": frames, "key": key, "rects": rects, "cursor": cursor, "sprite": flag}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--width", type=int, required=True)
    parser.add_argument("--height", type=int, required=True)
    parser.add_argument("--samples", required=True)
    parser.add_argument("--expected")
    parser.add_argument("--format", choices=["bgra", "argb"], default="bgra")
    parser.add_argument("--dump-final")
    parser.add_argument("--plain", action="store_true", help="payloads are DeltaRLE without zlib")
    args = parser.parse_args()

    data = open(args.samples, "rb").read()
    expected = open(args.expected).read().split() if args.expected else None
    picture = bytearray(args.width * args.height * 4)
    at = 0
    index = 0
    keys = 0
    while at < len(data):
        if at + 4 > len(data):
            print("sample %d: length cut short" % index)
            return 1
        (length,) = struct.unpack_from("<I", data, at)
        at += 4
        sample = memoryview(data)[at:at + length]
        if len(sample) != length:
            print("sample %d: cut short" % index)
            return 1
        at += length
        try:
            info = decode_sample(sample, picture, args.width, args.height, args.format, args.plain)
        except Corrupt as e:
            print("sample %d: %s" % (index, e))
            return 1
        keys += info["key"]
        if index == 0 and not info["key"]:
            print("sample 0 is no key frame")
            return 1
        if expected is not None:
            digest = hashlib.md5(bytes(picture)).hexdigest()
            if index >= len(expected):
                print("sample %d: more samples than expected pictures" % index)
                return 1
            if digest != expected[index]:
                print("sample %d: picture %s, expected %s (key %d, %d rectangles)"
                      % (index, digest, expected[index], info["key"], len(info["rects"])))
                return 1
        index += 1
    if expected is not None and index != len(expected):
        print("%d samples for %d expected pictures" % (index, len(expected)))
        return 1
    if args.dump_final:
        open(args.dump_final, "wb").write(bytes(picture))
    print("decoded %d frames, %d key frames" % (index, keys))
    return 0


if __name__ == "__main__":
    sys.exit(main())
