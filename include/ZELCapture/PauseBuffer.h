// A growable byte buffer offered to hosts. Owns its bytes; one thread uses it at a time.
#pragma once

#include <cstdint>

namespace ZELCapture {

class PauseBuffer {
public:
    PauseBuffer();
    ~PauseBuffer();
    PauseBuffer(PauseBuffer const&) = delete;
    PauseBuffer& operator=(PauseBuffer const&) = delete;

    // Appends n bytes; grows to capacity + n + 4096 when the used size plus n
    // reaches the capacity. Throws std::bad_alloc (and keeps its bytes) when
    // memory runs out.
    void writeData(void const* bytes, unsigned int n);
    void* data() const { return m_data; }
    uint32_t dataSize() const { return m_size; }
    uint32_t capacity() const { return m_capacity; }
    // Back to an empty 4096-byte block.
    void clear();

private:
    unsigned char* m_data;
    uint32_t m_size;
    uint32_t m_capacity;
};

} // namespace ZELCapture
