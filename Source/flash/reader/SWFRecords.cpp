#include "flash/reader/SWFRecords.h"

#include <limits>

namespace SWFParse {

namespace {

int32_t signExtend(uint32_t value, int bits)
{
    if (bits == 0)
        return 0;
    if (bits < 32 && (value & (1u << (bits - 1))))
        value |= ~0u << bits;
    return int32_t(value);
}

void writeBits(ISWFIterator& out, uint32_t value, int bits)
{
    for (int i = bits - 1; i >= 0; --i)
        out.WriteBit(int((value >> i) & 1u));
}

// Tags beyond this walk's reach (past the source's end) end the walk.
void requireWithin(ISWFIterator& in, unsigned long long end)
{
    if (end > in.GetLength())
        CFileException::ThrowErrno(0);
}

} // namespace

void SWFRect::Read(ISWFIterator& in)
{
    int bits = int(in.ReadBits(5));
    Xmin = signExtend(in.ReadBits(bits), bits);
    Xmax = signExtend(in.ReadBits(bits), bits);
    Ymin = signExtend(in.ReadBits(bits), bits);
    Ymax = signExtend(in.ReadBits(bits), bits);
}

void SWFRect::Write(ISWFIterator& out) const
{
    writeBits(out, 31, 5);
    for (int32_t value : {Xmin, Xmax, Ymin, Ymax})
        writeBits(out, uint32_t(value), 31);
}

void SWFHeader::Read(ISWFIterator& in)
{
    uint32_t first = in.ReadByte();
    uint32_t second = in.ReadByte();
    uint32_t third = in.ReadByte();
    signature = first << 16 | second << 8 | third;
    version = in.ReadByte();
    unsigned int length = 0;
    in >> length;
    fileLength = length;
    frameSize.Read(in);
    unsigned short rate = 0, count = 0;
    in >> rate >> count;
    frameRate = rate;
    frameCount = count;
}

void SWFHeader::Write(ISWFIterator& out) const
{
    out.WriteByte((unsigned char)(signature >> 16));
    out.WriteByte((unsigned char)(signature >> 8));
    out.WriteByte((unsigned char)signature);
    out.WriteByte(version);
    out << (unsigned int)fileLength;
    frameSize.Write(out);
    out << (unsigned short)frameRate << (unsigned short)frameCount;
}

void SWFTagCallback::Read(ISWFIterator& in)
{
    unsigned short header = 0;
    in >> header;
    code = header >> 6;
    length = header & 63u;
    if (length == 63) {
        unsigned int longLength = 0;
        in >> longLength;
        length = longLength;
    }
    if (length > uint32_t(std::numeric_limits<int>::max()))
        CFileException::ThrowErrno(0);
    unsigned long long body = in.GetPos();
    requireWithin(in, body + length);
    if (tagProc)
        tagProc(in, int(code), int(length), user);
    if (code == 12 && actionProc) {
        if (tagProc)
            in.SetPos(body);
        bodyEnd = body + length;
        ParseAction(in);
        bodyEnd = 0;
    }
    in.SetPos(body + length);
}

void SWFTagCallback::ParseAction(ISWFIterator& in)
{
    for (;;) {
        if (bodyEnd && in.GetPos() >= bodyEnd)
            CFileException::ThrowErrno(0);
        unsigned actionCode = in.ReadByte();
        if (actionCode == 0)
            return;
        unsigned short actionLength = 0;
        if (actionCode >= 0x80)
            in >> actionLength;
        unsigned long long data = in.GetPos();
        requireWithin(in, data + actionLength);
        if (bodyEnd && data + actionLength > bodyEnd)
            CFileException::ThrowErrno(0);
        actionProc(in, int(actionCode), int(actionLength), user);
        in.SetPos(data + actionLength);
    }
}

} // namespace SWFParse
