// One encoded screen frame on its way from an encoder to a writer, with the
// capture slot it was made from.
#pragma once

#include <cstdint>

#include "platform/actorlib/Message.h"

namespace ZELCapture {

class CaptureBuffer;

class CompressedCaptureBuffer {
public:
    // Takes over `buffer` (may be null: pieces that travel without a slot) and
    // `data` (from malloc, may be null). A handler that takes either out sets
    // the field to null first.
    CompressedCaptureBuffer(CaptureBuffer* buffer, uint32_t capacity, uint32_t usedSize, unsigned char* data,
                            bool keyFrame);
    // The same, taking the two pointers out of the actor messages' holders.
    CompressedCaptureBuffer(ActorLib::unique_ptr<CaptureBuffer> buffer, uint32_t capacity, uint32_t usedSize,
                            ActorLib::unique_ptr<unsigned char> data, bool keyFrame);
    // A deep copy the caller owns: its own slot clone and its own data. An
    // encoder may fill the data without setting the capacity, so every byte
    // in use is copied as well as every byte allocated.
    CompressedCaptureBuffer* clone() const;
    // Deletes the slot and frees the data.
    ~CompressedCaptureBuffer();
    CompressedCaptureBuffer(CompressedCaptureBuffer const&) = delete;
    CompressedCaptureBuffer& operator=(CompressedCaptureBuffer const&) = delete;

    CaptureBuffer* m_buffer;
    uint32_t m_capacity;     // bytes allocated at m_data
    uint32_t m_usedDataSize; // bytes of m_data in use
    unsigned char* m_data;
    bool m_keyFrame;
};

} // namespace ZELCapture
