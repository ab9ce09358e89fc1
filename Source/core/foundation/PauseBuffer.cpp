#include "ZELCapture/PauseBuffer.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace ZELCapture {

namespace {
constexpr uint32_t kBlock = 4096;

unsigned char* allocate(size_t n)
{
    auto* p = static_cast<unsigned char*>(std::malloc(n));
    if (!p)
        throw std::bad_alloc();
    return p;
}
} // namespace

PauseBuffer::PauseBuffer() : m_data(allocate(kBlock)), m_size(0), m_capacity(kBlock) {}

PauseBuffer::~PauseBuffer() { std::free(m_data); }

void PauseBuffer::writeData(void const* bytes, unsigned int n)
{
    if (uint64_t(m_size) + n >= m_capacity) {
        uint64_t grown = uint64_t(m_capacity) + n + kBlock;
        if (grown > std::numeric_limits<uint32_t>::max())
            throw std::bad_alloc();
        unsigned char* block = allocate(size_t(grown));
        std::memcpy(block, m_data, m_size);
        std::free(m_data);
        m_data = block;
        m_capacity = uint32_t(grown);
    }
    if (n)
        std::memcpy(m_data + m_size, bytes, n);
    m_size += n;
}

void PauseBuffer::clear()
{
    unsigned char* block = allocate(kBlock);
    std::free(m_data);
    m_data = block;
    m_size = 0;
    m_capacity = kBlock;
}

} // namespace ZELCapture
