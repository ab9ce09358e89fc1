// One encoded screen frame on its way from an encoder to a writer, with the
// capture slot it was made from.
#pragma once

#include <cstdint>

namespace ZELCapture {

class CaptureBuffer;

class CompressedCaptureBuffer {
public:
    // Takes over `buffer` (may be null: pieces that travel without a slot) and
    // `data` (from malloc, may be null). A handler that takes either out sets
    // the field to null first.
    CompressedCaptureBuffer(CaptureBuffer* buffer, uint32_t capacity, uint32_t usedSize, unsigned char* data,
                            bool keyFrame);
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
