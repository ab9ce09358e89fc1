#include "flash/reader/SWFIterator.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace SWFParse {

unsigned char ISWFIterator::ReadByte()
{
    m_bitPos = 0;
    return 0;
}

void ISWFIterator::WriteByte(unsigned char)
{
    DealWithPartialByte();
}

void ISWFIterator::Advance(int count)
{
    DealWithPartialByte();
    SetPos(GetPos() + (unsigned long long)(long long)(count));
}

void ISWFIterator::AppendBytes(unsigned char const* buffer, int count)
{
    // The partial byte first, so that the bytes land after it.
    DealWithPartialByte();
    WriteBytes(GetPos(), buffer, count);
    Advance(count);
}

void ISWFIterator::DealWithPartialByte()
{
    if (m_bitPos == 0)
        return;
    m_bitPos = 0;
    if (m_writeMode)
        WriteByte(m_bitByte);
}

uint32_t ISWFIterator::ReadBits(int count)
{
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
        if (m_bitPos == 0)
            m_bitByte = ReadByte();
        value = value << 1 | ((m_bitByte >> (7 - m_bitPos)) & 1u);
        m_bitPos = (m_bitPos + 1) & 7;
    }
    return value;
}

void ISWFIterator::WriteBit(int bit)
{
    if (m_bitPos == 0)
        m_bitByte = 0;
    if (bit)
        m_bitByte = uint8_t(m_bitByte | (0x80u >> m_bitPos));
    if (++m_bitPos == 8) {
        m_bitPos = 0;
        WriteByte(m_bitByte);
    }
}

ISWFIterator& ISWFIterator::operator>>(unsigned short& value)
{
    unsigned lo = ReadByte();
    unsigned hi = ReadByte();
    value = (unsigned short)(lo | hi << 8);
    return *this;
}

ISWFIterator& ISWFIterator::operator>>(unsigned int& value)
{
    unsigned short lo = 0, hi = 0;
    *this >> lo >> hi;
    value = unsigned(lo) | unsigned(hi) << 16;
    return *this;
}

ISWFIterator& ISWFIterator::operator<<(unsigned short value)
{
    WriteByte((unsigned char)(value & 0xFF));
    WriteByte((unsigned char)(value >> 8));
    return *this;
}

ISWFIterator& ISWFIterator::operator<<(unsigned int value)
{
    return *this << (unsigned short)(value & 0xFFFF) << (unsigned short)(value >> 16);
}

CFileSource::~CFileSource()
{
    try {
        Close();
    } catch (...) {
        // Closing after a failed merge: the file is left as far as it was written.
    }
}

bool CFileSource::OpenExisting(CString const& path, unsigned flags)
{
    std::string utf8 = path.GetUTF8();
    FSRef ref;
    Boolean isFolder = false;
    if (utf8.empty() || FSPathMakeRef(reinterpret_cast<const uint8_t*>(utf8.c_str()), &ref, &isFolder) != noErr
        || isFolder)
        return false;
    return Open(path, flags);
}

unsigned char CFileSource::ReadByte()
{
    unsigned char byte = 0;
    if (m_file.Read(&byte, 1) != 1)
        CFileException::ThrowErrno(0);
    m_bitPos = 0;
    return byte;
}

void CFileSource::WriteByte(unsigned char value)
{
    DealWithPartialByte();
    m_file.Write(&value, 1);
    m_bitByte = 0;
    m_bitPos = 0;
}

void CFileSource::SeekTo(unsigned long long position)
{
    if (position > (unsigned long long)std::numeric_limits<long long>::max()
        || m_file.Seek((long long)position, CFile::begin) != position)
        CFileException::ThrowErrno(0);
}

void CFileSource::Advance(int count)
{
    DealWithPartialByte();
    long long target = (long long)GetPos() + count;
    if (target < 0)
        CFileException::ThrowErrno(0);
    SeekTo((unsigned long long)target);
}

unsigned long long CFileSource::GetPos()
{
    return m_file.GetPosition();
}

void CFileSource::SetPos(unsigned long long position)
{
    DealWithPartialByte();
    SeekTo(position);
}

void CFileSource::ReadBytes(unsigned long long position, unsigned char* buffer, int count)
{
    if (count < 0)
        CFileException::ThrowErrno(0);
    unsigned long long back = GetPos();
    SeekTo(position);
    unsigned got = m_file.Read(buffer, unsigned(count));
    SeekTo(back);
    if (got != unsigned(count))
        CFileException::ThrowErrno(0);
}

void CFileSource::WriteBytes(unsigned long long position, unsigned char const* buffer, int count)
{
    DealWithPartialByte();
    if (count < 0)
        CFileException::ThrowErrno(0);
    unsigned long long back = GetPos();
    SeekTo(position);
    m_file.Write(buffer, unsigned(count));
    SeekTo(back);
}

void CFileSource::UpdateFileLength()
{
    unsigned long long length = GetLength();
    if (length > std::numeric_limits<uint32_t>::max()) {
        m_failed = true;
        return;
    }
    unsigned char field[4];
    for (int i = 0; i < 4; ++i)
        field[i] = (unsigned char)(length >> (8 * i));
    WriteBytes(4, field, 4);
}

void CFileSource::Close()
{
    DealWithPartialByte();
    m_file.Close();
}

unsigned char CMemorySink::ReadByte()
{
    CFileException::ThrowErrno(0);
}

void CMemorySink::WriteByte(unsigned char value)
{
    DealWithPartialByte();
    WriteBytes(m_pos, &value, 1);
    ++m_pos;
    m_bitByte = 0;
    m_bitPos = 0;
}

void CMemorySink::SetPos(unsigned long long position)
{
    DealWithPartialByte();
    m_pos = position;
}

void CMemorySink::ReadBytes(unsigned long long, unsigned char*, int)
{
    CFileException::ThrowErrno(0);
}

void CMemorySink::WriteBytes(unsigned long long position, unsigned char const* buffer, int count)
{
    DealWithPartialByte();
    if (count <= 0)
        return;
    size_t end = size_t(position) + size_t(count);
    if (end > m_bytes.size())
        m_bytes.resize(end);
    std::memcpy(m_bytes.data() + position, buffer, size_t(count));
}

std::vector<uint8_t> const& CMemorySink::Bytes()
{
    DealWithPartialByte();
    return m_bytes;
}

} // namespace SWFParse
