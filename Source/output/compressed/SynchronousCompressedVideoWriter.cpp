#include "output/compressed/SynchronousCompressedVideoWriter.h"

#include "core/foundation/ZELAssert.h"
#include "output/quicktime/ImageDescriptionUtil.h"
#include "output/quicktime/QTICMVideoTrack.h"

namespace ZELCapture {

SynchronousCompressedVideoWriter::SynchronousCompressedVideoWriter(QTICMVideoTrack* track,
                                                                   tagZELImageFormat const& format,
                                                                   unsigned long codecType)
    : m_track(track), m_imageDescH(nullptr)
{
    ImageDescriptionUtil::makeImageDescription(format, 1, codecType, &m_imageDescH);
}

SynchronousCompressedVideoWriter::~SynchronousCompressedVideoWriter()
{
    if (m_imageDescH)
        DisposeHandle(reinterpret_cast<Handle>(m_imageDescH));
}

void SynchronousCompressedVideoWriter::writeCompressedSample(const unsigned char* data, int size, long long duration,
                                                             bool keyFrame)
{
    ZEL_ASSERT(m_imageDescH);
    m_track->writeSample(data, size, duration, m_imageDescH, keyFrame ? 0u : unsigned(mediaSampleNotSync), 0);
}

} // namespace ZELCapture
