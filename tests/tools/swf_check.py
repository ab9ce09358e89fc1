#!/usr/bin/env python3
"""Reads an SWF movie from the public SWF file format alone (zlib for the
compressed parts) and renders every frame from its bitmap-filled and solid
rectangles, to check a movie against the pictures it should show.

    swf_check.py MOVIE [--expect RAW --width W --height H]

Prints one line per fact:
    header signature=FWS version=8 fileLength=N actualLength=N stage=Xmin,Xmax,Ymin,Ymax frameRate=N frameCount=N
    tag INDEX CODE LENGTH [id=N] [depth=N] [character=N] [frame=N]
    variable NAME=VALUE        (SetVariable in a DoAction, in file order)
    member OBJECT.NAME=VALUE   (SetMember)
    soundhead BYTES            (the SoundStreamHead2 body in hex)
    frame INDEX blocks=N       (sound blocks in each frame, from 1)
    compare frames=N matched=N
    framematch INDEX 0|1       (whether frame INDEX showed its expected picture)
    mismatch frame=N x=N y=N got=RRGGBB want=RRGGBB
    error TEXT                 (the movie breaks the format or uses what this reader does not draw)
With --expect, RAW holds the expected frames one after another, W x H pixels
of 4 bytes (blue, green, red, alpha), top row first; each rendered frame's top
W x H pixels are compared with them (alpha is not compared).
"""
import argparse
import struct
import sys
import zlib


class FormatError(Exception):
    pass


class Bits:
    """Bit reader over bytes, most significant bit first."""

    def __init__(self, data, pos=0):
        self.data = data
        self.pos = pos  # byte
        self.bit = 0    # bits used of data[pos]

    def align(self):
        if self.bit:
            self.bit = 0
            self.pos += 1

    def ub(self, n):
        v = 0
        for _ in range(n):
            if self.pos >= len(self.data):
                raise FormatError("bit field past the end of its record")
            v = (v << 1) | ((self.data[self.pos] >> (7 - self.bit)) & 1)
            self.bit += 1
            if self.bit == 8:
                self.bit = 0
                self.pos += 1
        return v

    def sb(self, n):
        v = self.ub(n)
        if n and v & (1 << (n - 1)):
            v -= 1 << n
        return v

    def fb(self, n):
        return self.sb(n) / 65536.0

    def u8(self):
        self.align()
        if self.pos + 1 > len(self.data):
            raise FormatError("record past the end of its tag")
        v = self.data[self.pos]
        self.pos += 1
        return v

    def u16(self):
        self.align()
        if self.pos + 2 > len(self.data):
            raise FormatError("record past the end of its tag")
        v = struct.unpack_from("<H", self.data, self.pos)[0]
        self.pos += 2
        return v

    def u32(self):
        self.align()
        if self.pos + 4 > len(self.data):
            raise FormatError("record past the end of its tag")
        v = struct.unpack_from("<I", self.data, self.pos)[0]
        self.pos += 4
        return v

    def take(self, n):
        self.align()
        if self.pos + n > len(self.data):
            raise FormatError("record past the end of its tag")
        v = self.data[self.pos:self.pos + n]
        self.pos += n
        return v

    def string(self):
        self.align()
        end = self.data.find(b"\0", self.pos)
        if end < 0:
            raise FormatError("string without its end")
        v = self.data[self.pos:end]
        self.pos = end + 1
        return v.decode("latin-1")


def read_rect(b):
    n = b.ub(5)
    r = (b.sb(n), b.sb(n), b.sb(n), b.sb(n))
    b.align()
    return r  # Xmin, Xmax, Ymin, Ymax


def read_matrix(b):
    sx = sy = 1.0
    r0 = r1 = 0.0
    if b.ub(1):
        n = b.ub(5)
        sx, sy = b.fb(n), b.fb(n)
    if b.ub(1):
        n = b.ub(5)
        r0, r1 = b.fb(n), b.fb(n)
    n = b.ub(5)
    tx, ty = b.sb(n), b.sb(n)
    b.align()
    return (sx, r0, r1, sy, tx, ty)


def read_cxform_alpha(b):
    has_add, has_mult = b.ub(1), b.ub(1)
    n = b.ub(4)
    if has_mult:
        [b.sb(n) for _ in range(4)]
    if has_add:
        [b.sb(n) for _ in range(4)]
    b.align()


class Bitmap:
    def __init__(self, width, height, argb):
        self.width, self.height, self.argb = width, height, argb  # argb: list of (a, r, g, b) rows top-down


def decode_lossless(body, with_alpha):
    b = Bits(body)
    cid, fmt, w, h = b.u16(), b.u8(), b.u16(), b.u16()
    table_size = b.u8() + 1 if fmt == 3 else 0
    try:
        raw = zlib.decompress(bytes(body[b.pos:]))
    except zlib.error as e:
        raise FormatError("bitmap %d: zlib: %s" % (cid, e))
    pixels = []
    if fmt == 3:
        entry = 4 if with_alpha else 3
        table = raw[:table_size * entry]
        row = (w + 3) & ~3
        data = raw[table_size * entry:]
        if len(data) < row * h:
            raise FormatError("bitmap %d: %d pixel bytes for %dx%d" % (cid, len(data), w, h))
        for y in range(h):
            line = []
            for x in range(w):
                i = data[y * row + x] * entry
                c = table[i:i + entry]
                line.append((c[3] if with_alpha else 255, c[0], c[1], c[2]))
            pixels.append(line)
    elif fmt == 4:
        row = (w * 2 + 3) & ~3
        if len(raw) < row * h:
            raise FormatError("bitmap %d: %d pixel bytes for %dx%d" % (cid, len(raw), w, h))
        for y in range(h):
            line = []
            for x in range(w):
                v = struct.unpack_from(">H", raw, y * row + 2 * x)[0]
                r, g, bl = (v >> 10) & 31, (v >> 5) & 31, v & 31
                line.append((255, r << 3 | r >> 2, g << 3 | g >> 2, bl << 3 | bl >> 2))
            pixels.append(line)
    elif fmt == 5:
        if len(raw) < w * h * 4:
            raise FormatError("bitmap %d: %d pixel bytes for %dx%d" % (cid, len(raw), w, h))
        for y in range(h):
            line = []
            for x in range(w):
                a, r, g, bl = raw[(y * w + x) * 4:(y * w + x) * 4 + 4]
                line.append((a if with_alpha else 255, r, g, bl))
            pixels.append(line)
    else:
        raise FormatError("bitmap %d: format %d" % (cid, fmt))
    return cid, Bitmap(w, h, pixels)


def read_styles(b, shape_version):
    fills = []
    n = b.u8()
    if n == 0xFF and shape_version >= 2:
        n = b.u16()
    for _ in range(n):
        kind = b.u8()
        if kind == 0x00:
            c = b.take(4 if shape_version >= 3 else 3)
            fills.append(("solid", (c[3] if shape_version >= 3 else 255, c[0], c[1], c[2])))
        elif kind in (0x40, 0x41, 0x42, 0x43):
            bid = b.u16()
            fills.append(("bitmap", bid, read_matrix(b), kind))
        else:
            raise FormatError("fill style 0x%02x is not drawn here" % kind)
    n = b.u8()
    if n == 0xFF and shape_version >= 2:
        n = b.u16()
    for _ in range(n):
        b.u16()
        b.take(4 if shape_version >= 3 else 3)
    return fills


def decode_shape(body, shape_version):
    """A shape as the rectangles it fills: [(fill, x0, y0, x1, y1)] in twips."""
    b = Bits(body)
    cid = b.u16()
    bounds = read_rect(b)
    fills = read_styles(b, shape_version)
    fill_bits, line_bits = b.ub(4), b.ub(4)
    rects = []
    x = y = 0
    path = None
    fill = 0

    def close():
        if path is None or len(path) < 2 or fill == 0:
            return
        xs = [p[0] for p in path]
        ys = [p[1] for p in path]
        if path[0] != path[-1] or len(path) != 5:
            raise FormatError("shape %d: a path other than a closed rectangle" % cid)
        for (ax, ay), (bx, by) in zip(path, path[1:]):
            if ax != bx and ay != by:
                raise FormatError("shape %d: a slanted edge" % cid)
        rects.append((fills[fill - 1], min(xs), min(ys), max(xs), max(ys)))

    while True:
        if b.ub(1) == 0:
            new_styles, line_style, fill1, fill0, move = b.ub(1), b.ub(1), b.ub(1), b.ub(1), b.ub(1)
            if not (new_styles or line_style or fill1 or fill0 or move):
                close()
                break
            close()
            if move:
                n = b.ub(5)
                x, y = b.sb(n), b.sb(n)
            if fill0:
                f0 = b.ub(fill_bits)
                if f0:
                    fill = f0
            if fill1:
                f1 = b.ub(fill_bits)
                if f1:
                    fill = f1
            if line_style:
                b.ub(line_bits)
            if new_styles:
                raise FormatError("shape %d: new styles inside the records" % cid)
            if fill > len(fills):
                raise FormatError("shape %d: fill %d of %d" % (cid, fill, len(fills)))
            path = [(x, y)]
        else:
            if b.ub(1) == 1:
                n = b.ub(4) + 2
                if b.ub(1):
                    dx, dy = b.sb(n), b.sb(n)
                elif b.ub(1):
                    dx, dy = 0, b.sb(n)
                else:
                    dx, dy = b.sb(n), 0
                x, y = x + dx, y + dy
                if path is None:
                    path = [(0, 0)]
                # Long edges come as several records: join collinear steps.
                if len(path) >= 2 and (path[-1][0] - path[-2][0]) * dy == (path[-1][1] - path[-2][1]) * dx \
                        and ((path[-1][0] - path[-2][0]) * dx > 0 or (path[-1][1] - path[-2][1]) * dy > 0):
                    path[-1] = (x, y)
                else:
                    path.append((x, y))
            else:
                raise FormatError("shape %d: curved edges are not drawn here" % cid)
    return cid, bounds, rects


def parse_actions(body, out_lines):
    stack = []
    pos = 0
    while pos < len(body):
        code = body[pos]
        pos += 1
        if code == 0:
            return
        length = 0
        if code >= 0x80:
            if pos + 2 > len(body):
                raise FormatError("action length past the end of its tag")
            length = struct.unpack_from("<H", body, pos)[0]
            pos += 2
        data = body[pos:pos + length]
        if len(data) != length:
            raise FormatError("action past the end of its tag")
        pos += length
        if code == 0x96:
            b = Bits(data)
            while b.pos < len(data):
                t = b.u8()
                if t == 0:
                    stack.append(b.string())
                elif t == 1:
                    stack.append(repr(struct.unpack("<f", bytes(b.take(4)))[0]))
                elif t in (2, 3):
                    stack.append("null")
                elif t in (4, 5, 8):
                    stack.append(str(b.u8()))
                elif t == 6:
                    d = bytes(b.take(8))
                    stack.append(repr(struct.unpack("<d", d[4:] + d[:4])[0]))
                elif t == 7:
                    stack.append(str(b.u32()))
                elif t == 9:
                    stack.append(str(b.u16()))
                else:
                    raise FormatError("push of type %d" % t)
        elif code == 0x1D:  # SetVariable
            value = stack.pop() if stack else "?"
            name = stack.pop() if stack else "?"
            out_lines.append("variable %s=%s" % (name, value))
        elif code == 0x1C:  # GetVariable
            name = stack.pop() if stack else "?"
            stack.append("<%s>" % name)
        elif code == 0x4F:  # SetMember
            value = stack.pop() if stack else "?"
            member = stack.pop() if stack else "?"
            obj = stack.pop() if stack else "?"
            out_lines.append("member %s.%s=%s" % (obj.strip("<>"), member, value))
    raise FormatError("DoAction without its End action")


class Movie:
    def __init__(self, data):
        if len(data) < 8:
            raise FormatError("shorter than a header")
        sig = data[:3]
        self.signature = sig.decode("latin-1")
        self.version = data[3]
        self.file_length = struct.unpack_from("<I", data, 4)[0]
        if sig == b"CWS":
            data = data[:8] + zlib.decompress(data[8:])
        elif sig != b"FWS":
            raise FormatError("signature %r" % sig)
        self.data = data
        b = Bits(data, 8)
        self.stage = read_rect(b)
        self.frame_rate, self.frame_count = b.u16(), b.u16()
        self.tags = []  # (index, code, body)
        pos = b.pos
        while True:
            if pos + 2 > len(data):
                raise FormatError("no End tag")
            header = struct.unpack_from("<H", data, pos)[0]
            pos += 2
            code, length = header >> 6, header & 63
            if length == 63:
                if pos + 4 > len(data):
                    raise FormatError("tag header past the end")
                length = struct.unpack_from("<I", data, pos)[0]
                pos += 4
            if pos + length > len(data):
                raise FormatError("tag %d of %d bytes past the end of the file" % (code, length))
            self.tags.append((len(self.tags), code, data[pos:pos + length]))
            pos += length
            if code == 0:
                break
        self.trailing = len(data) - pos


def render(movie, lines, expect=None, width=0, height=0):
    stage_w = (movie.stage[1] - movie.stage[0]) // 20
    stage_h = (movie.stage[3] - movie.stage[2]) // 20
    bitmaps, shapes = {}, {}
    display = {}  # depth -> (character, tx, ty)
    frame = 1
    blocks = 0
    compared = matched = 0
    frame_size = width * height * 4
    for index, code, body in movie.tags:
        tag_frame = frame
        info = ""
        if code in (20, 36):
            cid, bm = decode_lossless(body, code == 36)
            bitmaps[cid] = bm
            info = " id=%d" % cid
        elif code in (2, 22, 32):
            cid, bounds, rects = decode_shape(body, {2: 1, 22: 2, 32: 3}[code])
            shapes[cid] = rects
            info = " id=%d" % cid
        elif code == 26:
            b = Bits(body)
            flags = b.u8()
            depth = b.u16()
            cid = b.u16() if flags & 0x02 else None
            matrix = read_matrix(b) if flags & 0x04 else (1.0, 0.0, 0.0, 1.0, 0, 0)
            if matrix[:4] != (1.0, 0.0, 0.0, 1.0):
                raise FormatError("placement at depth %d scales or turns" % depth)
            if cid is None:
                if depth not in display:
                    raise FormatError("move at the empty depth %d" % depth)
                cid = display[depth][0]
            elif not flags & 0x01 and depth in display:
                raise FormatError("new placement at the occupied depth %d" % depth)
            display[depth] = (cid, matrix[4], matrix[5])
            info = " depth=%d character=%d" % (depth, cid)
        elif code == 28:
            depth = Bits(body).u16()
            if depth not in display:
                raise FormatError("removal of the empty depth %d" % depth)
            del display[depth]
            info = " depth=%d" % depth
        elif code == 12:
            parse_actions(body, lines)
        elif code == 45:
            lines.append("soundhead " + body.hex().upper())
        elif code == 19:
            blocks += 1
        elif code == 1:
            lines.append("frame %d blocks=%d" % (frame, blocks))
            blocks = 0
            if expect is not None and (frame - 1) * frame_size + frame_size <= len(expect):
                compared += 1
                same = compare(display, shapes, bitmaps, stage_w, stage_h, expect, (frame - 1) * frame_size,
                               width, height, frame, lines)
                matched += 1 if same else 0
                lines.append("framematch %d %d" % (frame, 1 if same else 0))
            frame += 1
        lines.append("tag %d %d %d%s frame=%d" % (index, code, len(body), info, tag_frame))
    if expect is not None:
        lines.append("compare frames=%d matched=%d" % (compared, matched))


def compare(display, shapes, bitmaps, stage_w, stage_h, expect, offset, width, height, frame, lines):
    canvas = [[(0, 0, 0)] * stage_w for _ in range(stage_h)]
    for depth in sorted(display):
        cid, tx, ty = display[depth]
        if cid not in shapes:
            raise FormatError("depth %d shows character %d, which is no shape drawn here" % (depth, cid))
        for fill, x0, y0, x1, y1 in shapes[cid]:
            x0, x1, y0, y1 = x0 + tx, x1 + tx, y0 + ty, y1 + ty
            # The pixels whose centres lie inside the rectangle.
            px0, px1 = max(0, x0 // 20 - 1), min(stage_w, x1 // 20 + 1)
            py0, py1 = max(0, y0 // 20 - 1), min(stage_h, y1 // 20 + 1)
            for py in range(py0, py1):
                cy = py * 20 + 10
                if not (y0 <= cy < y1):
                    continue
                row = canvas[py]
                for px in range(px0, px1):
                    cx = px * 20 + 10
                    if not (x0 <= cx < x1):
                        continue
                    if fill[0] == "solid":
                        a, r, g, b = fill[1]
                    else:
                        bid, m = fill[1], fill[2]
                        if bid not in bitmaps:
                            raise FormatError("fill of the undefined bitmap %d" % bid)
                        bm = bitmaps[bid]
                        # Bitmap space from shape space through the fill matrix (no turning).
                        if m[1] or m[2]:
                            raise FormatError("bitmap fill that turns")
                        u = int((cx - tx - m[4]) / (m[0] * 1.0) // 1)
                        v = int((cy - ty - m[5]) / (m[3] * 1.0) // 1)
                        u = min(max(u, 0), bm.width - 1)  # clipped fills repeat their edge
                        v = min(max(v, 0), bm.height - 1)
                        a, r, g, b = bm.argb[v][u]
                    row[px] = (r, g, b)
    for y in range(min(height, stage_h)):
        for x in range(min(width, stage_w)):
            i = offset + (y * width + x) * 4
            want = (expect[i + 2], expect[i + 1], expect[i])
            got = canvas[y][x]
            if got != want:
                lines.append("mismatch frame=%d x=%d y=%d got=%02X%02X%02X want=%02X%02X%02X"
                             % ((frame, x, y) + got + want))
                return False
    return True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("movie")
    parser.add_argument("--expect")
    parser.add_argument("--width", type=int, default=0)
    parser.add_argument("--height", type=int, default=0)
    args = parser.parse_args()
    lines = []
    try:
        with open(args.movie, "rb") as f:
            data = f.read()
        movie = Movie(data)
        lines.append("header signature=%s version=%d fileLength=%d actualLength=%d stage=%d,%d,%d,%d "
                     "frameRate=%d frameCount=%d trailing=%d"
                     % ((movie.signature, movie.version, movie.file_length, len(data)) + movie.stage
                        + (movie.frame_rate, movie.frame_count, movie.trailing)))
        expect = None
        if args.expect:
            with open(args.expect, "rb") as f:
                expect = f.read()
        render(movie, lines, expect, args.width, args.height)
    except (FormatError, zlib.error, struct.error, IndexError, ValueError) as e:
        lines.append("error %s" % e)
    sys.stdout.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
