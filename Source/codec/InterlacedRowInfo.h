// The coded-row store of one compressor or decompressor worker: worker k of
// `workers` owns block rows k, k + workers, ...; slot j holds block row
// k + workers x j. Owned by the frame container; a worker touches only its own
// store, and the container copies rows in and out only while no worker runs.
#pragma once

#include <cstddef>
#include <memory>

class InterlacedRowInfo {
public:
    // Slots for the worker's share of `blockRows`, each with room for one
    // coded row of `blocksPerRow` blocks including the coder's scratch bits;
    // all pending flags 1.
    InterlacedRowInfo(int blockRows, int blocksPerRow, int worker, int workers = 4);

    // Records offset and size for the slot and copies size bytes from rowData
    // into the data buffer at offset. The caller keeps slot < m_rows and
    // offset + size within the data buffer (fits()).
    void Copy(unsigned char* rowData, int offset, int size, int slot);
    // Copies the slot's recorded bytes to output; returns their number.
    int CopyRowTo(unsigned char* output, int slot);

    // True when size bytes at offset lie inside the data buffer.
    bool fits(long long offset, long long size) const
    {
        return offset >= 0 && size >= 0 && offset + size <= static_cast<long long>(dataBytes());
    }
    size_t dataBytes() const { return static_cast<size_t>(m_rows) * static_cast<size_t>(m_capacity); }
    void setPending(unsigned char value);

    int m_rows;          // slots: the worker's block rows
    int m_capacity;      // bytes per slot
    int m_blocksPerRow;
    int m_worker;
    int m_workers;
    std::unique_ptr<unsigned char[]> m_data;        // m_rows x m_capacity
    std::unique_ptr<int[]> m_sizes;                 // coded bytes per slot
    std::unique_ptr<int[]> m_offsets;               // where each slot's bytes start in m_data
    std::unique_ptr<unsigned char[]> m_blockTypes;  // m_rows x m_blocksPerRow
    std::unique_ptr<unsigned char[]> m_pending;     // m_rows x m_blocksPerRow
};
