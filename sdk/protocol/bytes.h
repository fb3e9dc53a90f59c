/*
 * Turns byte buffers into integers and byte blocks and back, in little-endian order whatever the
 * host's own order. Reads in ByteReader pass through one bounds check that either advances the
 * shared position or sets a lasting failure flag, so a caller can read a run of fields and test
 * ok() once at the end. ByteWriter appends to a buffer it owns, and its prefixed blocks match what
 * the reader expects. The free functions at the end work on raw pointers and check no bounds.
 */
#pragma once
// Bounded little-endian reader and writer: every record that crosses the wire or a buffer of
// unknown length is read through ByteReader, which never reads past its end and remembers the
// first failure instead of crashing.
#include <QtCore/QByteArray>
#include <cstdint>
#include <cstring>

namespace orvadex::proto {

class ByteReader
{
public:
    // Borrows the array's bytes, so the array must outlive the reader and stay unmodified.
    explicit ByteReader(const QByteArray &data) : m_data(data.constData()), m_size(size_t(data.size())) {}
    ByteReader(const void *data, size_t size) : m_data(static_cast<const char *>(data)), m_size(data ? size : 0) {}

    bool ok() const { return m_ok; }
    // Looks at the position alone: a failed u8() on the last position leaves this true, so test
    // ok() as well.
    bool atEnd() const { return m_pos == m_size; }
    size_t remaining() const { return m_ok ? m_size - m_pos : 0; }
    size_t position() const { return m_pos; }

    uint8_t u8() { uint8_t v = 0; take(&v, 1); return v; }
    uint16_t u16() { uint8_t b[2] = {}; take(b, 2); return uint16_t(b[0] | (b[1] << 8)); }
    uint32_t u32()
    {
        uint8_t b[4] = {};
        take(b, 4);
        return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
    }
    int32_t i32() { return int32_t(u32()); }
    // Separate statements fix the order, low word first. With 4 to 7 bytes left, the low word is
    // still consumed before the failure.
    uint64_t u64() { uint64_t lo = u32(); uint64_t hi = u32(); return lo | (hi << 32); }
    QByteArray bytes(size_t n)
    {
        if (!need(n))
            return {};
        QByteArray out(m_data + m_pos, qsizetype(n));
        m_pos += n;
        return out;
    }
    // A length-prefixed (u32) block, refused when longer than maxLen or than what is left.
    QByteArray blob(size_t maxLen)
    {
        // A failed length read gives 0, and bytes(0) then still returns empty because the failure
        // flag is set.
        const uint32_t n = u32();
        if (n > maxLen) {
            m_ok = false;
            return {};
        }
        return bytes(n);
    }
    // A length-prefixed (u16) 8-bit string.
    QByteArray str(size_t maxLen)
    {
        const uint16_t n = u16();
        if (n > maxLen) {
            m_ok = false;
            return {};
        }
        return bytes(n);
    }
    void skip(size_t n) { if (need(n)) m_pos += n; }

private:
    bool need(size_t n)
    {
        // Subtracting cannot wrap, since m_pos never exceeds m_size; m_pos + n could for a huge n.
        if (!m_ok || n > m_size - m_pos) {
            m_ok = false;
            return false;
        }
        return true;
    }
    // Leaves out untouched on failure, which is why callers zero their buffers first.
    void take(void *out, size_t n)
    {
        if (need(n)) {
            std::memcpy(out, m_data + m_pos, n);
            m_pos += n;
        }
    }
    const char *m_data;
    size_t m_size;
    size_t m_pos = 0;
    bool m_ok = true;
};

class ByteWriter
{
public:
    ByteWriter &u8(uint8_t v) { m_out.append(char(v)); return *this; }
    ByteWriter &u16(uint16_t v) { u8(uint8_t(v)); return u8(uint8_t(v >> 8)); }
    ByteWriter &u32(uint32_t v) { u16(uint16_t(v)); return u16(uint16_t(v >> 16)); }
    ByteWriter &i32(int32_t v) { return u32(uint32_t(v)); }
    ByteWriter &u64(uint64_t v) { u32(uint32_t(v)); return u32(uint32_t(v >> 32)); }
    ByteWriter &bytes(const QByteArray &b) { m_out.append(b); return *this; }
    ByteWriter &bytes(const void *p, size_t n) { m_out.append(static_cast<const char *>(p), qsizetype(n)); return *this; }
    ByteWriter &blob(const QByteArray &b) { u32(uint32_t(b.size())); return bytes(b); }
    ByteWriter &str(const QByteArray &s) { u16(uint16_t(s.size())); return bytes(s); }
    const QByteArray &data() const { return m_out; }
    // Hands the buffer over without a copy; call it last.
    QByteArray take() { return std::move(m_out); }

private:
    QByteArray m_out;
};

// Little-endian accessors for fixed records kept as byte arrays.
inline uint32_t getU32(const uint8_t *p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
inline void putU32(uint8_t *p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24); }
inline uint64_t getU64(const uint8_t *p) { return uint64_t(getU32(p)) | (uint64_t(getU32(p + 4)) << 32); }
inline void putU64(uint8_t *p, uint64_t v) { putU32(p, uint32_t(v)); putU32(p + 4, uint32_t(v >> 32)); }

} // namespace orvadex::proto
