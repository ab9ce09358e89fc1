#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "platform/flashsdk/FObj.h"
#include "platform/flashsdk/FPrimitives.h"
#include "platform/posix/SharedFolderFile.h"

void FObjCollection::AddFObj(FObj* tag)
{
    if (!tag)
        return;
    m_tags.emplace_back(tag);
    if (tag->IsShowFrame())
        ++m_frameCount;
}

uint16_t FObjCollection::Increment()
{
    if (m_lastID < 0xFFFF)
        ++m_lastID;
    return m_lastID;
}

namespace {

bool writeAll(int fd, const uint8_t* data, size_t size)
{
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Writes the movie tag by tag, so that only one tag's bytes are held twice;
// the file length goes into the header at the end.
bool writeMovie(int fd, FObjCollection& movie, long xmax, long ymax, unsigned long fps, unsigned char version)
{
    FSWFStream head;
    head.WriteBytes("FWS", 3);
    head.WriteByte(version);
    head.WriteDWord(0); // the file length, known at the end
    FRect stage(0, 0, int32_t(xmax), int32_t(ymax));
    stage.WriteToSWFStream(&head);
    head.WriteByte(0); // frame rate in 8.8: whole frames per second only
    head.WriteByte(uint8_t(std::min<unsigned long>(fps, 255)));
    head.WriteWord(uint16_t(std::min(movie.FrameCount(), 0xFFFF)));
    uint64_t length = head.Size();
    if (!writeAll(fd, head.Memory(), head.Size()))
        return false;

    for (size_t i = 0; i <= movie.TagCount(); ++i) {
        FSWFStream tag;
        if (i < movie.TagCount())
            movie.TagAt(i)->WriteToSWFStream(&tag);
        else
            tag.AppendTag(kSWFTagEnd, 0, nullptr);
        tag.FlushBits();
        if (tag.Failed())
            return false;
        length += tag.Bytes().size();
        if (length > std::numeric_limits<uint32_t>::max())
            return false;
        if (!writeAll(fd, tag.Memory(), tag.Bytes().size()))
            return false;
    }
    uint8_t field[4];
    for (int i = 0; i < 4; ++i)
        field[i] = uint8_t(length >> (8 * i));
    return ::pwrite(fd, field, 4, 4) == 4;
}

} // namespace

bool FObjCollection::CreateMovie(const char* path, long xmax, long ymax, unsigned long fps, unsigned char version)
{
    m_lastID = 0;
    if (!path || !*path)
        return false;
    int fd = platform::posix::openFile(path, O_WRONLY | O_CREAT | O_TRUNC);
    if (fd < 0)
        return false;
    bool ok = writeMovie(fd, *this, xmax, ymax, fps, version);
    if (::close(fd) != 0)
        ok = false;
    if (!ok)
        ::unlink(path);
    return ok;
}
