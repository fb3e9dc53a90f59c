#pragma once

#include <QByteArray>

#include <array>
#include <cstdint>

// The 1232-byte device-information record read at login, with the fields the session reads.
// The record keeps its byte layout; every accessor reads inside the fixed store.
class ZKDevInfoRecord
{
public:
    static constexpr int kSize = 1232;

    // Offsets of the fields this console reads.
    static constexpr int kTypeWord = 0;
    static constexpr int kReportLabel = 80;
    static constexpr int kChannelAbilities = 120;
    static constexpr int kChannelAbilitiesSize = 40;
    static constexpr int kTotalChannels = 166;
    static constexpr int kDefaultPasswordInUse = 173;
    static constexpr int kInfoFlag185 = 185;
    static constexpr int kMessageFlags228 = 228;
    static constexpr int kCapFlags229 = 229;
    static constexpr int kCapFlags230 = 230;
    static constexpr int kCapFlags231 = 231;
    static constexpr int kModelCode = 234;
    static constexpr int kChannelStatusFlags = 240;
    static constexpr int kAnalogNibble = 244;
    static constexpr int kAnalogChannels = 245;
    static constexpr int kChannelFlags247 = 247;
    static constexpr int kLoginAccepted = 285;
    static constexpr int kFeatureWord416 = 416;

    ZKDevInfoRecord() { m_bytes.fill(0); }

    // Takes at most kSize bytes; a shorter source leaves the rest zero.
    void assign(const void *data, int size);
    void clear() { m_bytes.fill(0); }

    uint8_t *data() { return m_bytes.data(); }
    const uint8_t *data() const { return m_bytes.data(); }
    QByteArray toByteArray() const;

    uint8_t byte(int offset) const;
    void setByte(int offset, uint8_t value);
    uint32_t word(int offset) const;
    void setWord(int offset, uint32_t value);
    uint64_t typeWord() const;
    void setTypeWord(uint64_t value);
    bool bit(int offset, int bitNo) const { return (byte(offset) >> bitNo) & 1; }

    int kind() const { return int((typeWord() >> 40) & 0xF); }
    int totalChannels() const { return byte(kTotalChannels); }

private:
    std::array<uint8_t, kSize> m_bytes;
};
