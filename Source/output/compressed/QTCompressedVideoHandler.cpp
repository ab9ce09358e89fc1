#include "output/compressed/QTCompressedVideoHandler.h"

#include <cmath>
#include <limits>
#include <string>
#include <cstdint>

#include "ZELCapture/ZELException.h"
#include "core/foundation/ZELAssert.h"
#include "core/images/CaptureBuffer.h"
#include "output/actors/CompressedCaptureBuffer.h"
#include "output/compressed/CompressedVideoWriter.h"
#include "output/quicktime/SampleCreator.h"

namespace ZELCapture {
namespace {

constexpr int64_t kVideoTimeScale = 30000;

template <class T>
void requirePresent(T const& pointer)
{
    const void* px = pointer.get();
    ZEL_ASSERT(px != 0);
}

} // namespace

QTCompressedVideoHandler::QTCompressedVideoHandler(boost::shared_ptr<CompressedVideoWriter> writer,
                                                   boost::shared_ptr<SampleCreator> sampleCreator)
    : m_writer(std::move(writer)), m_sampleCreator(std::move(sampleCreator)), m_framesWritten(0),
      m_pauser(new CompressedVideoPauser(this))
{
    requirePresent(m_writer);
    requirePresent(m_sampleCreator);
}

QTCompressedVideoHandler::~QTCompressedVideoHandler() = default;

long long QTCompressedVideoHandler::sampleDuration(int periods, float rate)
{
    // The product is taken in 64 bits: in 32 it overflows above 71582
    // periods; below that the two agree.
    return static_cast<long long>(static_cast<float>(int64_t(periods) * kVideoTimeScale) / rate);
}

void QTCompressedVideoHandler::processCompressedVideoEvent(CompressedCaptureBuffer* buffer, double* secondsRecorded)
{
    CaptureBuffer* slot = buffer->m_buffer;
    if (!slot)
        throw ZELException("QTCompressedVideoHandler: an encoded frame without its capture buffer");
    const int periods = slot->m_periods;
    const float rate = slot->m_rate;
    if (!(rate > 0) || !std::isfinite(rate))
        throw ZELException("QTCompressedVideoHandler: an encoded frame without a capture rate");
    const size_t size = m_sampleCreator->create(buffer, unsigned(periods));
    if (size > size_t(std::numeric_limits<int>::max()))
        throw ZELException("QTCompressedVideoHandler: a sample of " + std::to_string(size) + " bytes is too large");
    const unsigned char* sample = m_sampleCreator->sampleBuffer();
    m_writer->writeCompressedSample(sample, int(size), sampleDuration(periods, rate), buffer->m_keyFrame);
    m_framesWritten += periods;
    ++m_samplesWritten;
    *secondsRecorded += double(periods) / double(rate);
}

void QTCompressedVideoHandler::startCapture()
{
    m_pauser->startCapture();
    m_writer->start();
}

void QTCompressedVideoHandler::stopCapture()
{
    m_pauser->stopCapture();
    m_writer->stop();
}

double QTCompressedVideoHandler::pausingCapture(double elapsed) { return m_pauser->pausingCapture(elapsed); }

void QTCompressedVideoHandler::pauseCapture(double pausePoint)
{
    try {
        m_pauser->pauseCapture(pausePoint);
    } catch (...) {
        m_writer->pause();
        throw;
    }
    m_writer->pause();
}

void QTCompressedVideoHandler::unpauseCapture()
{
    if (!m_pauser->unpauseCapture())
        m_writer->unpause();
}

double QTCompressedVideoHandler::maxSecondsRecorded() const { return m_pauser->numSecondsRecorded(); }

double QTCompressedVideoHandler::minSecondsRecorded() const { return m_pauser->numSecondsRecorded(); }

double QTCompressedVideoHandler::pauseBufferLength() { return m_pauser->pauseBufferLength(); }

void QTCompressedVideoHandler::videoEvent(VideoEventIssuer* issuer, CompressedCaptureBuffer* buffer)
{
    m_pauser->videoEvent(issuer, buffer);
}

} // namespace ZELCapture
