#include "output/quicktime/MERLSampleCreator.h"

#include "output/actors/CompressedCaptureBuffer.h"

namespace ZELCapture {

size_t MERLSampleCreator::create(CompressedCaptureBuffer* buffer, unsigned)
{
    m_data = buffer->m_data;
    m_usedDataSize = buffer->m_usedDataSize;
    return m_usedDataSize;
}

} // namespace ZELCapture
