/*
 * Keeps the device record in a fixed byte array and reaches its fields by offset, putting wider
 * values together low byte first whatever the host's byte order. Reads outside the store answer 0.
 */
#include "zkdevinforecord.h"

#include <cstring>

void ZKDevInfoRecord::assign(const void *data, int size)
{
    // Clearing first keeps bytes of an earlier, longer record from showing behind a shorter one.
    m_bytes.fill(0);
    if (data && size > 0)
        std::memcpy(m_bytes.data(), data, size_t(qMin(size, kSize)));
}

QByteArray ZKDevInfoRecord::toByteArray() const
{
    return QByteArray(reinterpret_cast<const char *>(m_bytes.data()), kSize);
}

uint8_t ZKDevInfoRecord::byte(int offset) const
{
    return offset >= 0 && offset < kSize ? m_bytes[size_t(offset)] : 0;
}

void ZKDevInfoRecord::setByte(int offset, uint8_t value)
{
    if (offset >= 0 && offset < kSize)
        m_bytes[size_t(offset)] = value;
}

uint32_t ZKDevInfoRecord::word(int offset) const
{
    if (offset < 0 || offset > kSize - 4)
        return 0;
    const uint8_t *p = m_bytes.data() + offset;
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void ZKDevInfoRecord::setWord(int offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        setByte(offset + i, uint8_t(value >> (8 * i)));
}

uint64_t ZKDevInfoRecord::typeWord() const
{
    return uint64_t(word(kTypeWord)) | (uint64_t(word(kTypeWord + 4)) << 32);
}

void ZKDevInfoRecord::setTypeWord(uint64_t value)
{
    // The low half is stored first: for a value of 4 << 40 the second word becomes 0x400, and
    // kind() reads 4.
    setWord(kTypeWord, uint32_t(value));
    setWord(kTypeWord + 4, uint32_t(value >> 32));
}
