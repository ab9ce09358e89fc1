// Run-length coding of the block-type map (types 0..2, one byte per block)
// and a general byte run-length coder. Stateless; any thread.
#pragma once

#include <cstdint>

// Writes the 4-byte little-endian run count and the runs ((type << 6) |
// length, length 1..63); returns 4 + runs. Output needs 4 + count bytes.
int compressBlockHeader(unsigned char* output, const unsigned char* map, int count);
// Expands a coded map known to fill `count` entries; returns 4 + runs, or -1
// (some entries written) when the runs would pass `count`.
int decompressBlockHeader(const unsigned char* input, unsigned char* map, int count);
// Expands a coded map from outside: 4 + runs, or -1 when the run count is
// above maxRuns (nothing written), a run passes `count`, or the runs leave
// entries unfilled. The caller makes sure 4 + runs bytes are readable.
int decompressBlockHeaderSafe(const unsigned char* input, int maxRuns, unsigned char* map, int count);

// A byte compressor; both operations return the bytes written to output.
// Not deleted through this base (its destructor is protected).
class GeneralPurposeCompressor {
public:
    virtual int compress(const unsigned char* input, int inputBytes, unsigned char* output,
                         int outputCapacity) = 0;
    virtual int decompress(const unsigned char* input, int inputBytes, unsigned char* output,
                           int outputCapacity) = 0;

protected:
    ~GeneralPurposeCompressor() = default;
};

// A byte that no equal byte follows stands for itself; a run of 2..257 equal
// bytes is the byte twice and the run length - 2.
class RLECompressor : public GeneralPurposeCompressor {
public:
    RLECompressor() = default;
    // Output needs three bytes for every two input bytes, rounded up.
    int compress(const unsigned char* input, int inputBytes, unsigned char* output,
                 int outputCapacity) override;
    // Stops at the input's end; -1 when the result would pass outputCapacity.
    int decompress(const unsigned char* input, int inputBytes, unsigned char* output,
                   int outputCapacity) override;
};

// The run bytes of the block-type map without the count.
class BlockHeaderCompressor : public GeneralPurposeCompressor {
public:
    // Returns the number of run bytes.
    int compress(const unsigned char* map, int count, unsigned char* output, int outputCapacity) override;
    // Returns the entries written, or -1 when they would pass mapCapacity.
    int decompress(const unsigned char* runs, int runBytes, unsigned char* map, int mapCapacity) override;
    // Exactly `count` entries: returns count, or -1.
    virtual int decompressSafe(const unsigned char* runs, int runBytes, unsigned char* map, int count);
};

struct BlockDataHeader {
    unsigned char* data;
    int32_t width;  // data bytes = width x height
    int32_t height;
};

// 4-byte little-endian coded length, then the coded bytes; returns 4 + length.
int rleCompressBuffer(unsigned char* output, const unsigned char* input, int inputBytes);
// Returns 4 + the coded length, or -1 when the result would pass outputBytes.
int rleDecompressBuffer(const unsigned char* input, unsigned char* output, int outputBytes);
int rleCompressBlockDataHeader(unsigned char* output, const BlockDataHeader& header);
int rleDecompressBlockDataHeader(const unsigned char* input, BlockDataHeader& header);
