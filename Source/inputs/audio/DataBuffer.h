// A circular byte buffer between one writer (a sound callback) and one reader
// (the audio write thread). Every call is thread-safe: the mutex is held only
// for the copy in or out. When a write overflows it, the newest bytes
// overwrite the oldest unread ones and the overflow is reported on standard
// error; the reader is never handed a byte twice.
#pragma once

#include <pthread.h>

class DataBuffer {
public:
    // `byteSize` above 0. Writers that write whole frames and a capacity of
    // whole frames keep the reader on frame boundaries, overflows included.
    explicit DataBuffer(unsigned int byteSize);
    virtual ~DataBuffer();
    DataBuffer(DataBuffer const&) = delete;
    DataBuffer& operator=(DataBuffer const&) = delete;

    // Appends `byteSize` bytes, at most the capacity.
    void writeData(const unsigned char* data, unsigned int byteSize);
    // Moves up to `wanted` bytes into `out`; `*got` tells how many.
    void readData(unsigned char* out, unsigned int wanted, unsigned int* got);
    unsigned int bytesAvailable() const;
    unsigned int capacity() const { return m_byteSize; }

private:
    unsigned int m_byteSize;
    unsigned int m_bytesAvailable;
    unsigned int m_readPosition;
    unsigned int m_writePosition;
    unsigned char* m_data;
    mutable pthread_mutex_t m_mutex;
};
