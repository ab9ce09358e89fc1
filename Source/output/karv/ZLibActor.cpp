#include "output/karv/ZLibActor.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <new>

#include "ZELCapture/ZELException.h"
#include "core/foundation/Thread.h"
#include "core/foundation/ThreadPriorities.h"
#include "core/foundation/ZELAssert.h"
#include "output/actors/CompressedCaptureBuffer.h"
#include "output/karv/DRDTBlock.h"
#include "output/karv/KARVDeflater.h"
#include "output/karv/KARVPipelineCodes.h"

namespace ZELCapture {

namespace {
constexpr size_t kMinimumOutput = 128;
}

ZLibActor::ZLibActor()
{
    setName("zlib");
}

ZLibActor::~ZLibActor()
{
    for (CompressedCaptureBuffer* rect : m_rects)
        delete rect;
}

void ZLibActor::init()
{
    Thread::setCurrentPthreadPriority(ThreadPriorities::screenZlibThread());
}

void ZLibActor::quit()
{
    emit(ActorLib::kQuit);
}

void ZLibActor::handleMessage(ActorLib::Message* message)
{
    CompressedCaptureBuffer* buffer = ActorLib::safe_cast<CompressedCaptureBuffer>(message);
    switch (message->code) {
    case KARVPipeline::kWorkerRect:
        ZEL_ASSERT(buffer != nullptr);
        deflateRect(buffer);
        break;
    case KARVPipeline::kWorkerFrameEnd:
        ZEL_ASSERT(buffer != nullptr);
        finishFrame(buffer);
        break;
    default:
        ZEL_ASSERT(false);
    }
}

void ZLibActor::deflateRect(CompressedCaptureBuffer* buffer)
{
    ZEL_ASSERT(buffer->m_buffer == NULL);
    ZEL_ASSERT(buffer->m_usedDataSize > 0);
    ZEL_ASSERT(buffer->m_data != NULL);
    // The rectangle is the worker's from here, whatever happens below.
    m_rects.push_back(buffer);
    if (!m_deflater) {
        try {
            m_deflater = std::make_unique<KARVDeflater>(1);
        } catch (...) {
            m_frameBroken = true;
            throw;
        }
    }
    // Room for zlib's worst case: deflate finishes in one call.
    const size_t capacity = std::max(m_deflater->bound(buffer->m_usedDataSize), kMinimumOutput);
    auto* out = static_cast<unsigned char*>(std::malloc(capacity));
    if (out == nullptr) {
        m_frameBroken = true;
        throw std::bad_alloc();
    }
    size_t length = 0;
    try {
        length = m_deflater->deflate(buffer->m_data, buffer->m_usedDataSize, out, capacity);
    } catch (...) {
        std::free(out);
        m_frameBroken = true;
        throw;
    }
    std::free(buffer->m_data);
    buffer->m_data = out;
    buffer->m_capacity = uint32_t(std::min<size_t>(capacity, std::numeric_limits<uint32_t>::max()));
    buffer->m_usedDataSize = uint32_t(length);
}

void ZLibActor::dropFrame(CompressedCaptureBuffer* frameEnd)
{
    for (CompressedCaptureBuffer* rect : m_rects)
        delete rect;
    m_rects.clear();
    m_frameBroken = false;
    // The slot stays the screen input's; the input has failed and stops.
    frameEnd->m_buffer = nullptr;
    delete frameEnd;
}

void ZLibActor::finishFrame(CompressedCaptureBuffer* frameEnd)
{
    ZEL_ASSERT(frameEnd->m_usedDataSize == 0);
    ZEL_ASSERT(frameEnd->m_data == NULL);
    if (m_frameBroken) {
        // A rectangle of it failed, which was reported then: no part of the
        // frame may reach the writer.
        dropFrame(frameEnd);
        return;
    }
    size_t length = 0;
    for (CompressedCaptureBuffer* rect : m_rects)
        length += DRDTBlock::kHeaderSize + rect->m_usedDataSize;
    if (length > std::numeric_limits<uint32_t>::max()) {
        dropFrame(frameEnd);
        throw ZELException("A KARV frame exceeds 4 GiB.");
    }
    // Never a null block: an empty frame carries a block of length 0.
    auto* block = static_cast<unsigned char*>(std::malloc(std::max<size_t>(length, 1)));
    if (block == nullptr) {
        dropFrame(frameEnd);
        throw std::bad_alloc();
    }
    unsigned char* at = block;
    for (CompressedCaptureBuffer* rect : m_rects) {
        at = DRDTBlock::write(at, rect->m_data, rect->m_usedDataSize);
        delete rect;
    }
    m_rects.clear();
    frameEnd->m_data = block;
    frameEnd->m_usedDataSize = uint32_t(length);
    // The capacity tells what is allocated, so a copy of the frame is whole.
    frameEnd->m_capacity = uint32_t(length);
    emit(KARVPipeline::kFinishedFrame, ActorLib::unique_ptr<CompressedCaptureBuffer>(frameEnd));
}

} // namespace ZELCapture
