#include "core/sidefiles/BinaryIO.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <vector>

namespace ZELCapture {

static_assert(std::endian::native == std::endian::little, "side files are written in memory order: little-endian");

namespace {

template <class F>
void put(F const& field, std::ostream* stream)
{
    stream->write(reinterpret_cast<const char*>(&field), sizeof(F));
}

// Fills `field` only from a complete read.
template <class F>
bool get(std::istream& stream, F* field)
{
    char bytes[sizeof(F)];
    if (!stream.read(bytes, sizeof(F)))
        return false;
    std::memcpy(field, bytes, sizeof(F));
    return true;
}

CGRect boundingBox(CGRect const* rects, size_t count)
{
    float left = rects[0].origin.x, top = rects[0].origin.y;
    float right = left + rects[0].size.width, bottom = top + rects[0].size.height;
    for (size_t i = 1; i < count; ++i) {
        left = std::min(left, rects[i].origin.x);
        top = std::min(top, rects[i].origin.y);
        right = std::max(right, rects[i].origin.x + rects[i].size.width);
        bottom = std::max(bottom, rects[i].origin.y + rects[i].size.height);
    }
    return CGRectMake(left, top, right - left, bottom - top);
}

} // namespace

template <>
void binaryWrite<int>(int const& value, std::ostream* stream)
{
    put(int32_t(value), stream);
}

template <>
void binaryWrite<double>(double const& value, std::ostream* stream)
{
    put(value, stream);
}

template <>
void binaryWrite<CGPoint>(CGPoint const& value, std::ostream* stream)
{
    put(value.x, stream);
    put(value.y, stream);
}

template <>
void binaryWrite<CGRect>(CGRect const& value, std::ostream* stream)
{
    put(value.origin.x, stream);
    put(value.origin.y, stream);
    put(value.size.width, stream);
    put(value.size.height, stream);
}

template <>
void binaryWrite<std::string>(std::string const& value, std::ostream* stream)
{
    put(uint32_t(value.size()), stream);
    stream->write(value.data(), std::streamsize(value.size()));
}

template <>
void binaryWrite<DirtyRectArray>(DirtyRectArray const& value, std::ostream* stream)
{
    if (value.count <= kMaxDirtyRectsPerRecord) {
        put(value.count, stream);
        for (uint32_t i = 0; i < value.count; ++i)
            binaryWrite<CGRect>(value.rects[i], stream);
        return;
    }
    // Neighbours in the list are merged: runs of `group` rectangles become their
    // bounding boxes, which still cover every changed pixel.
    const size_t group = (value.count + kMaxDirtyRectsPerRecord - 1) / kMaxDirtyRectsPerRecord;
    std::vector<CGRect> merged;
    for (size_t first = 0; first < value.count; first += group)
        merged.push_back(boundingBox(value.rects + first, std::min<size_t>(group, value.count - first)));
    put(uint32_t(merged.size()), stream);
    for (CGRect const& rect : merged)
        binaryWrite<CGRect>(rect, stream);
}

template <>
void binaryRead<int>(std::istream& stream, int* value)
{
    int32_t field;
    if (get(stream, &field))
        *value = field;
}

template <>
void binaryRead<CGPoint>(std::istream& stream, CGPoint* value)
{
    get(stream, &value->x);
    get(stream, &value->y);
}

template <>
void binaryRead<CGRect>(std::istream& stream, CGRect* value)
{
    get(stream, &value->origin.x);
    get(stream, &value->origin.y);
    get(stream, &value->size.width);
    get(stream, &value->size.height);
}

template <>
void binaryRead<std::string>(std::istream& stream, std::string* value)
{
    uint32_t length = 0;
    get(stream, &length);
    // In pieces, so a corrupt length costs nothing beyond the bytes really there.
    char piece[4096];
    uint32_t left = length;
    while (left > 0 && stream) {
        std::streamsize want = std::streamsize(std::min<uint32_t>(left, sizeof(piece)));
        stream.read(piece, want);
        value->append(piece, size_t(stream.gcount()));
        left -= uint32_t(stream.gcount());
    }
}

template <>
void binaryRead<DirtyRectArray>(std::istream& stream, DirtyRectArray* value)
{
    int32_t count = 0;
    get(stream, &count);
    if (count < 0 || count > int32_t(kMaxDirtyRectsPerRecord)) {
        std::cout << "BinaryReader - file says there are " << count
                  << " rects, so it's probably corrupt. Skipping this set of data ..." << std::endl;
        return;
    }
    value->resize(count);
    for (int32_t i = 0; i < count && stream; ++i)
        binaryRead<CGRect>(stream, &value->rects[i]);
}

template <>
void offsetBuffer<CGPoint>(CGPoint& value, CGPoint offset)
{
    value.x += offset.x;
    value.y += offset.y;
}

template <>
void offsetBuffer<CGRect>(CGRect& value, CGPoint offset)
{
    offsetBuffer(value.origin, offset);
}

template <>
void offsetBuffer<DirtyRectArray>(DirtyRectArray& value, CGPoint offset)
{
    for (uint32_t i = 0; i < value.count; ++i)
        offsetBuffer(value.rects[i], offset);
}

} // namespace ZELCapture

std::ostream& operator<<(std::ostream& stream, CGPoint const& point)
{
    return stream << double(point.x) << " " << double(point.y);
}

std::istream& operator>>(std::istream& stream, CGPoint& point)
{
    return stream >> point.x >> point.y;
}
