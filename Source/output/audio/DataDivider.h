// Re-chunks a byte stream into whole multiples of a chunk size, holding the
// remainder (less than one chunk) for the next call. One thread at a time.
#pragma once

namespace ZELCapture {

class DataDivider {
public:
    DataDivider();
    explicit DataDivider(unsigned int size);
    virtual ~DataDivider();
    DataDivider(DataDivider const&) = delete;
    DataDivider& operator=(DataDivider const&) = delete;

    // Discards what is held.
    void setDesiredSize(unsigned int size);
    unsigned int desiredSize() const { return m_desiredSize; }
    unsigned int heldCount() const { return m_heldCount; }

    // False: the input is whole chunks and nothing is held, use it as it is.
    // True: *output is null (the bytes are held) or a malloc'ed buffer of
    // *outputSize bytes (whole chunks) that the caller frees.
    bool filter(const void* input, unsigned int size, void** output, unsigned int* outputSize);
    // Does nothing: a remainder shorter than a chunk is never passed on.
    void leftovers(void** output, unsigned int* outputSize) const;

private:
    unsigned int m_desiredSize;
    unsigned char* m_held;
    unsigned int m_heldCount;
};

} // namespace ZELCapture
