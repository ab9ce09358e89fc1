// The field encoders and decoders of the side files: every field little-endian,
// as it lies in memory on the target, floats IEEE-754. The decoders are what a
// host reads side files back with; after each one the caller tests the stream.
#pragma once

#include <istream>
#include <ostream>
#include <string>

#include "core/screen/DirtyRectArray.h"
#include "platform/coregraphics/CGGeometry.h"

namespace ZELCapture {

// The most rectangles one record carries: readers reject larger counts as corrupt.
constexpr uint32_t kMaxDirtyRectsPerRecord = 1000;

template <class T>
void binaryWrite(T const& value, std::ostream* stream);
template <>
void binaryWrite<int>(int const& value, std::ostream* stream);
template <>
void binaryWrite<double>(double const& value, std::ostream* stream);
template <>
void binaryWrite<CGPoint>(CGPoint const& value, std::ostream* stream);
template <>
void binaryWrite<CGRect>(CGRect const& value, std::ostream* stream);
// The length as 32 bits, then the characters, no terminator.
template <>
void binaryWrite<std::string>(std::string const& value, std::ostream* stream);
// The count, then the rectangles; more than kMaxDirtyRectsPerRecord are first
// merged into as many bounding boxes, so every record can be read back.
template <>
void binaryWrite<DirtyRectArray>(DirtyRectArray const& value, std::ostream* stream);

template <class T>
void binaryRead(std::istream& stream, T* value);
template <>
void binaryRead<int>(std::istream& stream, int* value);
template <>
void binaryRead<CGPoint>(std::istream& stream, CGPoint* value);
template <>
void binaryRead<CGRect>(std::istream& stream, CGRect* value);
// Appends the stated number of characters, or as many as the stream still
// holds: a stated length is never trusted for an allocation.
template <>
void binaryRead<std::string>(std::istream& stream, std::string* value);
// A count outside 0 to 1000 is reported on standard output as a corrupt file
// and leaves the array unchanged.
template <>
void binaryRead<DirtyRectArray>(std::istream& stream, DirtyRectArray* value);

// Moves the point, the rectangle's origin or every rectangle's origin.
template <class T>
void offsetBuffer(T& value, CGPoint offset);
template <>
void offsetBuffer<CGPoint>(CGPoint& value, CGPoint offset);
template <>
void offsetBuffer<CGRect>(CGRect& value, CGPoint offset);
template <>
void offsetBuffer<DirtyRectArray>(DirtyRectArray& value, CGPoint offset);

} // namespace ZELCapture

// x, a space, y, in the stream's formatting.
std::ostream& operator<<(std::ostream& stream, CGPoint const& point);
std::istream& operator>>(std::istream& stream, CGPoint& point);
