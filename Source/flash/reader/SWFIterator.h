// Byte and bit cursors over the bytes of an SWF movie: ISWFIterator, its
// file form CFileSource and an in-memory form CMemorySink. A cursor belongs to
// one thread at a time and lives no longer than one read or merge.
//
// Reads that cannot be served in full (the end of the file, an error) throw
// CFileException; the routines of SWFParse catch it and fail. Write failures
// are sticky: Failed() stays true from the first one on.
#pragma once

#include <cstdint>
#include <vector>

#include "flash/windows/CFile.h"

namespace SWFParse {

class ISWFIterator {
public:
    ISWFIterator() = default;
    virtual ~ISWFIterator() = default;
    ISWFIterator(ISWFIterator const&) = delete;
    ISWFIterator& operator=(ISWFIterator const&) = delete;

    // One byte at the cursor; a partial bit byte is dropped first.
    virtual unsigned char ReadByte();
    // One byte at the cursor; a partial bit byte (in write mode) goes out first.
    virtual void WriteByte(unsigned char value);
    virtual void Advance(int count);
    virtual unsigned long long GetPos() = 0;
    virtual void SetPos(unsigned long long position) = 0;
    // n bytes at `position`; the cursor does not move. A short read throws.
    virtual void ReadBytes(unsigned long long position, unsigned char* buffer, int count) = 0;
    virtual void WriteBytes(unsigned long long position, unsigned char const* buffer, int count) = 0;
    // WriteBytes at the cursor, then Advance past them.
    virtual void AppendBytes(unsigned char const* buffer, int count);
    // The bytes the cursor runs over; nothing is read past them.
    virtual unsigned long long GetLength() = 0;
    // True once a write has failed.
    virtual bool Failed() const { return false; }

    // n bits (0 to 32), most significant first.
    uint32_t ReadBits(int count);
    void WriteBit(int bit);
    ISWFIterator& operator>>(unsigned short& value);
    ISWFIterator& operator>>(unsigned int& value);
    ISWFIterator& operator<<(unsigned short value);
    ISWFIterator& operator<<(unsigned int value);

    // In write mode a partial bit byte is written out, in read mode dropped.
    void SetWriteMode(bool writeMode) { m_writeMode = writeMode; }

protected:
    // Ends a partial bit byte: writes it in write mode, drops it otherwise.
    void DealWithPartialByte();

    uint8_t m_bitByte = 0;
    int m_bitPos = 0; // bits of m_bitByte used; 0: no partial byte
    bool m_writeMode = false;
};

// A cursor over a file opened with CFile's flags. The file closes with the cursor.
class CFileSource : public ISWFIterator {
public:
    CFileSource() = default;
    ~CFileSource() override;

    bool Open(CString const& path, unsigned flags) { return m_file.Open(path, flags); }
    // Open, for a file that is there already: a missing file is not made.
    bool OpenExisting(CString const& path, unsigned flags);

    unsigned char ReadByte() override;
    void WriteByte(unsigned char value) override;
    void Advance(int count) override;
    unsigned long long GetPos() override;
    void SetPos(unsigned long long position) override;
    void ReadBytes(unsigned long long position, unsigned char* buffer, int count) override;
    void WriteBytes(unsigned long long position, unsigned char const* buffer, int count) override;
    unsigned long long GetLength() override { return m_file.GetLength(); }
    bool Failed() const override { return m_failed || m_file.HasWriteError(); }

    // Writes the file's size at byte 4 (the header's file length) without
    // moving the cursor; a file too large for the 32-bit field fails the cursor.
    void UpdateFileLength();
    // Ends a partial bit byte and closes the file.
    void Close();

private:
    // Seeks, throwing when the fork does not end up where asked (a read) or
    // failing the cursor (a write).
    void SeekTo(unsigned long long position);

    CFile m_file;
    bool m_failed = false;
};

// A cursor writing into memory, for tags that are gathered before they are
// copied anywhere. Reads are not supported (they throw).
class CMemorySink : public ISWFIterator {
public:
    CMemorySink() { SetWriteMode(true); }
    unsigned char ReadByte() override;
    void WriteByte(unsigned char value) override;
    unsigned long long GetPos() override { return m_pos; }
    void SetPos(unsigned long long position) override;
    void ReadBytes(unsigned long long position, unsigned char* buffer, int count) override;
    void WriteBytes(unsigned long long position, unsigned char const* buffer, int count) override;
    unsigned long long GetLength() override { return m_bytes.size(); }

    // What was written, a partial bit byte included.
    std::vector<uint8_t> const& Bytes();

private:
    std::vector<uint8_t> m_bytes;
    unsigned long long m_pos = 0;
};

} // namespace SWFParse
