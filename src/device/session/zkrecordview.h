#pragma once

#include <QByteArray>

#include <cstdint>
#include <cstring>

// Bounded, offset-based view of a fixed binary record whose length is not trusted. Every read
// outside the data answers 0 (and clears ok()) instead of touching memory beyond the end.
class ZKRecordView
{
public:
    ZKRecordView() = default;
    explicit ZKRecordView(const QByteArray &data)
        : m_data(reinterpret_cast<const uint8_t *>(data.constData())), m_size(size_t(data.size())) {}
    ZKRecordView(const void *data, size_t size)
        : m_data(static_cast<const uint8_t *>(data)), m_size(data ? size : 0) {}

    size_t size() const { return m_size; }
    bool ok() const { return m_ok; }
    bool has(size_t offset, size_t width) const { return width <= m_size && offset <= m_size - width; }

    uint8_t u8(size_t offset) const
    {
        if (!has(offset, 1))
            return fail<uint8_t>();
        return m_data[offset];
    }
    uint16_t u16(size_t offset) const
    {
        if (!has(offset, 2))
            return fail<uint16_t>();
        return uint16_t(m_data[offset] | (m_data[offset + 1] << 8));
    }
    int16_t i16(size_t offset) const { return int16_t(u16(offset)); }
    uint32_t u32(size_t offset) const
    {
        if (!has(offset, 4))
            return fail<uint32_t>();
        const uint8_t *p = m_data + offset;
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    }
    int32_t i32(size_t offset) const { return int32_t(u32(offset)); }
    uint64_t u64(size_t offset) const
    {
        if (!has(offset, 8))
            return fail<uint64_t>();
        return uint64_t(u32(offset)) | (uint64_t(u32(offset + 4)) << 32);
    }
    bool bit(size_t offset, int bitNo) const { return (u8(offset) >> bitNo) & 1; }

    // Up to maxBytes from offset, shortened at the end of the data.
    QByteArray bytes(size_t offset, size_t maxBytes) const
    {
        if (offset >= m_size)
            return {};
        const size_t n = qMin(maxBytes, m_size - offset);
        return QByteArray(reinterpret_cast<const char *>(m_data + offset), qsizetype(n));
    }
    // Copies up to width bytes into out (zero-filling what the data lacks); returns the count copied.
    size_t copyTo(void *out, size_t offset, size_t width) const
    {
        std::memset(out, 0, width);
        if (offset >= m_size)
            return 0;
        const size_t n = qMin(width, m_size - offset);
        std::memcpy(out, m_data + offset, n);
        return n;
    }
    // A zero-terminated text inside a field of the given width; never reads past the field.
    QByteArray text(size_t offset, size_t width) const
    {
        const QByteArray field = bytes(offset, width);
        const qsizetype end = field.indexOf('\0');
        return end < 0 ? field : field.left(end);
    }

private:
    template<typename T> T fail() const
    {
        m_ok = false;
        return T(0);
    }

    const uint8_t *m_data = nullptr;
    size_t m_size = 0;
    mutable bool m_ok = true;
};
