#include "output/audio/DataDivider.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace ZELCapture {

DataDivider::DataDivider() : DataDivider(2048) {}

DataDivider::DataDivider(unsigned int size)
    : m_desiredSize(size ? size : 1), m_held(new unsigned char[m_desiredSize]), m_heldCount(0)
{
}

DataDivider::~DataDivider() { delete[] m_held; }

void DataDivider::setDesiredSize(unsigned int size)
{
    unsigned char* held = new unsigned char[size ? size : 1];
    delete[] m_held;
    m_held = held;
    m_desiredSize = size ? size : 1;
    m_heldCount = 0;
}

bool DataDivider::filter(const void* input, unsigned int size, void** output, unsigned int* outputSize)
{
    *output = nullptr;
    *outputSize = 0;
    unsigned int d = m_desiredSize;
    if (size % d == 0 && m_heldCount == 0)
        return false;
    unsigned long long all = (unsigned long long) m_heldCount + size;
    if (all < d) {
        std::memcpy(m_held + m_heldCount, input, size);
        m_heldCount += size;
        return true;
    }
    unsigned long long total = all / d * d;
    unsigned int rest = unsigned(all - total);
    auto* out = static_cast<unsigned char*>(std::malloc(size_t(total)));
    if (!out)
        throw std::bad_alloc();
    std::memcpy(out, m_held, m_heldCount);
    std::memcpy(out + m_heldCount, input, size - rest);
    std::memcpy(m_held, static_cast<const unsigned char*>(input) + (size - rest), rest);
    m_heldCount = rest;
    *output = out;
    *outputSize = unsigned(total);
    return true;
}

void DataDivider::leftovers(void**, unsigned int*) const {}

} // namespace ZELCapture
