/*
 * Builds the factory contents of several device records and the checks a write to them must pass.
 * The functions have the signatures of the ParamTypeInfo hooks: record builders, content checks on
 * one record, "keeps" checks against the stored record, and one check of a whole set. Builders
 * start from a zero-filled record and put a known pattern into the bytes the device owns; the
 * "keeps" checks then compare those bytes. The content and set checks index fixed offsets without
 * testing the length, so they need records of full size. The information records are built from a
 * list of channel facts instead, one record per entry.
 */
#include "periphrecords.h"

#include "emumedia.h"

#include "protocol/periphparams.h"
#include "protocol/records.h"

#include <QSet>

#include <cstring>

namespace orvadex::emu::periph {

namespace {

namespace r = orvadex::rec;

// Bytes a builder doesn't set stay zero; texts copied in without their terminator rely on this.
QByteArray sized(int size)
{
    QByteArray rec(size, '\0');
    r::setU32At(reinterpret_cast<uint8_t *>(rec.data()), 0, uint32_t(size));
    return rec;
}

// Low byte first, whatever the byte order of the host.
void setU16(uint8_t *b, int offset, uint16_t v)
{
    b[offset] = uint8_t(v);
    b[offset + 1] = uint8_t(v >> 8);
}

// The cast matters where char is signed: a byte of 0xFF must read as 255, not -1, or it would slip
// under the upper limits tested below.
uint8_t at(const QByteArray &rec, int offset) { return uint8_t(rec.at(offset)); }
uint8_t *bytesOf(QByteArray &rec) { return reinterpret_cast<uint8_t *>(rec.data()); }
const uint8_t *bytesOf(const QByteArray &rec) { return reinterpret_cast<const uint8_t *>(rec.constData()); }

// Reserved bytes carry a pattern of the device's, so a writer that does not send them back as
// read is refused.
void fillReserved(QByteArray &rec, int offset, int width, uint8_t seed)
{
    // The sum wraps at 256. Seed 0x10 over 240 bytes runs from 0x10 to exactly 0xFF.
    for (int i = 0; i < width; ++i)
        rec[offset + i] = char(uint8_t(seed + i));
}

bool sameBytes(const QByteArray &a, const QByteArray &b, int offset, int width)
{
    // mid() clips at the end of the data, so a record cut short inside the range differs from a
    // full one instead of being read past its end.
    return a.mid(offset, width) == b.mid(offset, width);
}

// Used by both the builders and the "keeps" checks, so the two stay in step. The zero-channel
// ranges are bytes 4 to 67, 70, 75 to 79 and 112 to 351; the last one is bytes 49 to 59 of the MVR
// record.
constexpr int kZeroReservedA = 4, kZeroReservedAWidth = 64;
constexpr int kZeroReserved70 = 70;
constexpr int kZeroReservedB = 75, kZeroReservedBWidth = 5;
constexpr int kZeroReservedC = 112, kZeroReservedCWidth = 240;
constexpr int kMvrReserved = 49, kMvrReservedWidth = 11;

// Streams the device serves: main, sub and mobile.
struct StreamFacts
{
    int code;
    uint32_t kbps;
};
// The order is fixed: the index is also the stream's bit and array slot in the channel
// information, and recordInfoRecords takes entry 1 as the sub stream.
constexpr StreamFacts kStreams[r::ChannelInfoParam::kStreams] = {{StreamMain, 2048}, {StreamSub, 512}, {StreamMobile, 128}};
constexpr int kFramesPerSecond = 25;

} // namespace

QByteArray net3gRecord(int)
{
    namespace n = r::NetInfo3GParam;
    QByteArray rec = sized(n::kSize);
    r::setU32At(bytesOf(rec), n::Value, 3);
    const char carrier[] = "Orvadex Mobile";
    const char address[] = "10.64.0.2";
    std::memcpy(rec.data() + n::Text8, carrier, sizeof carrier - 1);
    std::memcpy(rec.data() + n::Text40, address, sizeof address - 1);
    return rec;
}

QByteArray zeroChannelRecord(int, const ParamDims &dims)
{
    namespace z = r::ZeroChannelParam;
    QByteArray rec = sized(z::kSize);
    // The size is tested first because dims.info is empty by default; the zero channel then starts
    // switched off.
    const bool on = dims.info.size() > r::devinfo::AlarmForm && (at(dims.info, r::devinfo::AlarmForm) & 0x02);
    rec[z::Option] = 0;
    rec[z::FrameRate] = 6;
    rec[z::Enable] = on ? 1 : 0;
    rec[z::Bitrate] = 13;
    rec[z::SplitMode] = 1;
    rec[z::SwitchTime] = 0;
    // With 4 channels, windows 0 to 3 show channels 0 to 3 and the later ones hold kNoChannel, a
    // layout zeroChannelWindowsOffered accepts.
    for (int i = 0; i < z::kWindows; ++i)
        rec[z::Windows + i] = char(i < dims.channels ? i : z::kNoChannel);
    fillReserved(rec, kZeroReservedA, kZeroReservedAWidth, 0x40);
    rec[kZeroReserved70] = char(0x77);
    fillReserved(rec, kZeroReservedB, kZeroReservedBWidth, 0x90);
    fillReserved(rec, kZeroReservedC, kZeroReservedCWidth, 0x10);
    return rec;
}

// The bitrate is judged together with the frame rate, so the two have to be changed as a pair. The
// windows need the channel count and are left to zeroChannelWindowsOffered.
bool zeroChannelValid(const QByteArray &rec)
{
    namespace z = r::ZeroChannelParam;
    const int rate = at(rec, z::FrameRate);
    return at(rec, z::Option) < z::kOptions && at(rec, z::Enable) <= 1 && z::bitrateOffered(rate, at(rec, z::Bitrate))
           && at(rec, z::SplitMode) < z::kSplitModes && at(rec, z::SwitchTime) < z::kSwitchTimes;
}

bool zeroChannelKeeps(const QByteArray &written, const QByteArray &stored)
{
    return sameBytes(written, stored, kZeroReservedA, kZeroReservedAWidth) && sameBytes(written, stored, kZeroReserved70, 1)
           && sameBytes(written, stored, kZeroReservedB, kZeroReservedBWidth)
           && sameBytes(written, stored, kZeroReservedC, kZeroReservedCWidth);
}

bool zeroChannelWindowsOffered(const ParamRecords &records, const ParamDims &dims)
{
    namespace z = r::ZeroChannelParam;
    QSet<int> used;
    for (int i = 0; i < z::kWindows; ++i) {
        const int c = at(records.header, z::Windows + i);
        // Skipped before the range and duplicate tests, since several windows may be empty at
        // once. With 4 channels, 0, 2, empty, empty passes, while 0, 0 or a 4 is refused.
        if (c == z::kNoChannel)
            continue;
        if (c >= dims.channels || used.contains(c))
            return false;
        used.insert(c);
    }
    return true;
}

bool zeroChannelOn(const QByteArray &rec)
{
    // The size test comes first, so an empty record counts as off.
    return rec.size() == r::ZeroChannelParam::kSize && at(rec, r::ZeroChannelParam::Enable) == 1;
}

QByteArray mvrRecord(int)
{
    namespace m = r::MvrParam;
    QByteArray rec = sized(m::kSize);
    rec[m::Switch1] = 1;
    rec[m::Switch2] = 0;
    rec[m::Switch3] = 1;
    rec[m::Source] = 0;
    const char plate[] = "BUS-0451";
    std::memcpy(rec.data() + m::Text, plate, sizeof plate - 1);
    r::setU32At(bytesOf(rec), m::Number, 120);
    rec[m::Choice] = 2;
    fillReserved(rec, kMvrReserved, kMvrReservedWidth, 0x60);
    return rec;
}

bool mvrValid(const QByteArray &rec)
{
    namespace m = r::MvrParam;
    return at(rec, m::Switch1) <= 1 && at(rec, m::Switch2) <= 1 && at(rec, m::Switch3) <= 1 && at(rec, m::Source) <= 1
           && at(rec, m::Choice) < m::kChoices;
}

bool mvrKeeps(const QByteArray &written, const QByteArray &stored)
{
    return sameBytes(written, stored, kMvrReserved, kMvrReservedWidth);
}

// Even and odd channels get different settings, so a mix-up of neighbouring records shows. Expects
// a channel of 0 or more.
QByteArray avdRecord(int channel)
{
    namespace v = r::AvdParam;
    QByteArray rec(v::kSize, '\0');
    // The head is the device's: its record size and the channel.
    r::setU32At(bytesOf(rec), 0, uint32_t(v::kSize));
    r::setU32At(bytesOf(rec), 4, uint32_t(channel));
    rec[v::Enable] = channel % 2 == 0 ? 1 : 0;
    rec[v::Sensitivity] = 3;
    rec[v::Choice1477] = 1;
    rec[v::Choice1478] = 2;
    r::setU32At(bytesOf(rec), v::Kinds, channel % 2 == 0 ? 0x35u : 0x03u);
    // The remainder keeps the shift below the 32 bits of the word: channel 33 sets bit 1.
    r::setU32At(bytesOf(rec), v::RecordMask, 1u << (channel % 32));
    rec[v::Flag1469] = 1;
    rec[v::Choice1470] = 1;
    // The seed follows the channel, so a tail copied from a neighbouring channel's factory record
    // fails avdKeeps.
    fillReserved(rec, v::Tail, v::TailWidth, uint8_t(0x20 + channel));
    return rec;
}

bool avdValid(const QByteArray &rec)
{
    namespace v = r::AvdParam;
    const int s = at(rec, v::Sensitivity);
    if (s < v::kMinSensitivity || s > v::kMaxSensitivity)
        return false;
    if (at(rec, v::Enable) > 1 || at(rec, v::Choice1477) >= v::kChoice1477Items
        || at(rec, v::Choice1478) >= v::kChoice1478Items || at(rec, v::Choice1470) >= v::kChoice1470Items)
        return false;
    // Only the low eight bits may be set: the factory's 0x35 passes, 0x100 is refused.
    if (r::u32At(bytesOf(rec), v::Kinds) & ~0xFFu)
        return false;
    for (int k : {v::Flag1469, v::Flag1475, v::Flag1476, v::Flag1472})
        if (at(rec, k) > 1)
            return false;
    return true;
}

bool avdKeeps(const QByteArray &written, const QByteArray &stored)
{
    namespace v = r::AvdParam;
    return sameBytes(written, stored, v::Head, v::HeadWidth) && sameBytes(written, stored, v::Tail, v::TailWidth);
}

// Fits the validate hook, where it turns down a record whatever its content.
bool refuseWrite(const QByteArray &) { return false; }

QList<QByteArray> channelInfoRecords(const QList<ChannelFacts> &channels)
{
    namespace c = r::ChannelInfoParam;
    QList<QByteArray> out;
    for (const ChannelFacts &f : channels) {
        QByteArray rec = sized(c::kSize);
        uint8_t *b = bytesOf(rec);
        r::setU32At(b, c::Present, 1);
        b[c::State] = f.video ? 1 : 0;
        // The cut counts bytes and leaves at least one zero after the name.
        const QByteArray name = f.name.left(c::NameWidth - 1);
        std::memcpy(b + c::Name, name.constData(), size_t(name.size()));
        // A channel without video still gets a record with its name, but its stream mask, sizes
        // and rates stay zero.
        if (f.video) {
            for (int s = 0; s < c::kStreams; ++s) {
                const StreamSize size = streamSize(kStreams[s].code);
                // Main, sub and mobile set bits 0, 1 and 2, giving 0x07. Slots are 2 bytes wide
                // for sizes, 4 for bitrates and 1 for frame rates.
                b[c::Streams] = uint8_t(b[c::Streams] | (1u << s));
                setU16(b, c::Widths + 2 * s, uint16_t(size.width));
                setU16(b, c::Heights + 2 * s, uint16_t(size.height));
                r::setU32At(b, c::Bitrates + 4 * s, kStreams[s].kbps);
                b[c::FrameRates + s] = kFramesPerSecond;
            }
        }
        out << rec;
    }
    return out;
}

QList<QByteArray> recordInfoRecords(const QList<ChannelFacts> &channels)
{
    namespace ri = r::RecordInfoParam;
    QList<QByteArray> out;
    // Looked up once, as the size doesn't depend on the channel.
    const StreamSize sub = streamSize(StreamSub);
    for (const ChannelFacts &f : channels) {
        QByteArray rec = sized(ri::kSize);
        uint8_t *b = bytesOf(rec);
        r::setU32At(b, ri::Present, 1);
        b[ri::Recording] = f.video ? 1 : 0;
        b[ri::StreamKind] = 0; // video only
        if (f.video) {
            b[ri::FrameRate] = kFramesPerSecond;
            r::setU32At(b, ri::Bitrate, kStreams[1].kbps);
            setU16(b, ri::Width, uint16_t(sub.width));
            setU16(b, ri::Height, uint16_t(sub.height));
        }
        out << rec;
    }
    return out;
}

// Runs a one-entry list through the shared builder, so default and live records have the same
// layout. Channel 0 becomes "CH1", with video.
QByteArray channelInfoDefault(int channel)
{
    return channelInfoRecords({ChannelFacts{true, "CH" + QByteArray::number(channel + 1)}}).first();
}

QByteArray recordInfoDefault(int channel)
{
    return recordInfoRecords({ChannelFacts{true, "CH" + QByteArray::number(channel + 1)}}).first();
}

} // namespace orvadex::emu::periph
