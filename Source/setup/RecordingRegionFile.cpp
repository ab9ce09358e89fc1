#include "setup/RecordingRegionFile.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "ZELCapture/ZELException.h"
#include "core/sidefiles/SideFileStream.h"

namespace ZELCapture {

void writeRecordingRegionFile(std::string const& path, double x, double y, unsigned width, unsigned height)
{
    static_assert(sizeof(float) == 4, "the file stores 32-bit floats");
    char record[24] = {};
    const float fields[4] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
                             static_cast<float>(height)};
    std::memcpy(record + 8, fields, sizeof fields); // the host's order: little-endian here

    SideFileStream stream;
    if (!stream.open(path))
        throw SetupException("Cannot create the recording-region file " + path, stream.openError());
    stream.write(record, sizeof record);
    stream.flush();
    const bool written = stream.good();
    const int error = errno;
    stream.close();
    if (!written)
        throw SetupException("Cannot write the recording-region file " + path, error ? error : EIO);
}

} // namespace ZELCapture
