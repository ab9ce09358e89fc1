#include "inputs/audio/DataBuffer.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "core/foundation/ZELAssert.h"

DataBuffer::DataBuffer(unsigned int byteSize)
    : m_byteSize(byteSize), m_bytesAvailable(0), m_readPosition(0), m_writePosition(0), m_data(nullptr)
{
    ZEL_ASSERT(m_byteSize > 0);
    m_data = new unsigned char[m_byteSize]();
    pthread_mutex_init(&m_mutex, nullptr);
}

DataBuffer::~DataBuffer()
{
    pthread_mutex_destroy(&m_mutex);
    delete[] m_data;
}

void DataBuffer::writeData(const unsigned char* data, unsigned int byteSize)
{
    ZEL_ASSERT(byteSize <= m_byteSize);
    if (byteSize == 0)
        return;
    bool overflow = false;
    pthread_mutex_lock(&m_mutex);
    unsigned int first = std::min(byteSize, m_byteSize - m_writePosition);
    std::memcpy(m_data + m_writePosition, data, first);
    if (first < byteSize) {
        std::memcpy(m_data, data + first, byteSize - first);
        m_writePosition = byteSize - first;
    } else {
        // A write that ends at the end of the storage leaves the position
        // there; the next one starts at the beginning.
        m_writePosition += byteSize;
    }
    m_bytesAvailable += byteSize;
    if (m_bytesAvailable > m_byteSize) {
        // The oldest unread bytes were overwritten: the reader goes on from
        // the oldest byte still held, just after the newest.
        overflow = true;
        m_bytesAvailable = m_byteSize;
        m_readPosition = m_writePosition == m_byteSize ? 0 : m_writePosition;
    }
    pthread_mutex_unlock(&m_mutex);
    if (overflow) {
        // The sound callback's thread: no stdio lock, one write.
        static const char warning[] = "warning: DataBuffer overflow\n";
        ssize_t ignored = ::write(2, warning, sizeof warning - 1);
        (void)ignored;
    }
}

void DataBuffer::readData(unsigned char* out, unsigned int wanted, unsigned int* got)
{
    pthread_mutex_lock(&m_mutex);
    unsigned int k = std::min(m_bytesAvailable, wanted);
    if (k == 0) {
        pthread_mutex_unlock(&m_mutex);
        if (got)
            *got = 0;
        return;
    }
    if (m_readPosition == m_byteSize)
        m_readPosition = 0;
    unsigned int first = std::min(k, m_byteSize - m_readPosition);
    std::memcpy(out, m_data + m_readPosition, first);
    if (first < k) {
        std::memcpy(out + first, m_data, k - first);
        m_readPosition = k - first;
    } else {
        m_readPosition += k;
    }
    m_bytesAvailable -= k;
    pthread_mutex_unlock(&m_mutex);
    if (got)
        *got = k;
}

unsigned int DataBuffer::bytesAvailable() const
{
    pthread_mutex_lock(&m_mutex);
    unsigned int n = m_bytesAvailable;
    pthread_mutex_unlock(&m_mutex);
    return n;
}
