// A QTWriter with tracks for the tests, released at scope end.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "core/images/ZELImage.h"
#include "output/quicktime/ImageDescriptionUtil.h"
#include "output/quicktime/QTICMVideoTrack.h"
#include "output/quicktime/QTWriter.h"
#include "support/TestSupport.h"

namespace qttest {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

struct WriterHolder {
    QTWriter* writer;
    WriterHolder(std::string const& path, bool recoverable, std::string const& recovery = "")
        : writer(new QTWriter(path, kWidth, kHeight, recoverable, recoverable ? recovery.c_str() : nullptr))
    {
        writer->retain();
    }
    ~WriterHolder() { writer->release(); }
    QTWriter* operator->() const { return writer; }

    QTICMVideoTrack* addCompressedTrack(uint32_t codec, unsigned long quality = 1024)
    {
        auto* track = new QTICMVideoTrack(writer->m_numVideoTracks++, ZELRectCreate(0, 0, kWidth, kHeight), 15.0f,
                                          kZELPixelFormatBGRA, 4, writer->movie(), codec, quality, 80,
                                          writer->recoveryFile());
        writer->addTrack(track);
        return track;
    }
    QTICMVideoTrack* addPrecompressedTrack()
    {
        auto* track = new QTICMVideoTrack(writer->movie(), ZELRectCreate(0, 0, kWidth, kHeight),
                                          writer->m_numVideoTracks++, writer->recoveryFile());
        writer->addTrack(track);
        return track;
    }
    void pause()
    {
        writer->flushTrackDataToDisk();
        writer->pauseTracksWithShortestTrackMediaDuration();
    }
    void stop()
    {
        writer->flushTrackDataToDisk();
        writer->finalizeTracksWithShortestTrackMediaDuration();
        writer->finalizeMovie();
    }
};

// An opaque BGRA picture that changes from frame to frame.
inline void paint(ZELImage& image, int n)
{
    for (uint32_t y = 0; y < image.m_height; ++y)
        for (uint32_t x = 0; x < image.m_width; ++x) {
            uint8_t* p = image.m_data + (size_t(y) * image.m_width + x) * 4;
            p[0] = uint8_t(x * 3 + uint32_t(n) * 17);
            p[1] = uint8_t(y * 5 + uint32_t(n));
            p[2] = uint8_t(x < uint32_t(10 + n * 6) ? 220 : 40);
            p[3] = 0xFF;
        }
}

// Sample bytes that tell their own number.
inline std::vector<unsigned char> karvSample(int n, size_t size)
{
    std::vector<unsigned char> s(size);
    for (size_t i = 0; i < size; ++i)
        s[i] = (unsigned char) ((n * 131 + int(i) * 7 + (int(i) >> 8)) & 0xFF);
    return s;
}

// The first 'stsd' entry of the file's movie resource.
inline std::string firstStsdEntry(std::string const& movie, size_t size)
{
    size_t at = movie.rfind("stsd");
    return at == std::string::npos ? "" : movie.substr(at + 12, size);
}

} // namespace qttest
