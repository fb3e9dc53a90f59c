/*
 * Builds and checks the fixed-layout records an emulated recorder keeps of its cameras.
 * ipcChannelDefaults makes the starting list, one record per channel in channel order;
 * applyIpcChannelWrite checks a write against that list and replaces it as a whole or leaves it
 * alone; ipcChannelAnswer turns the stored list into what a query returns. The list belongs to the
 * caller and nothing here locks it. Analog channels, stream protocols and found cameras get their
 * factory records here too.
 */
#include "ipcameras.h"
#include "paramtypes.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <cstring>

namespace orvadex::emu {

namespace {

// Byte offsets within the 448-byte camera record. Numbers are copied in and out with memcpy, so
// they stand in the host's byte order.
constexpr int kSelector = 4;
constexpr int kBinding = 8;
constexpr int kPort = 12;
constexpr int kProtocol = 89;
constexpr int kBound = 90;
constexpr int kLinkState = 92;
constexpr int kPoeFlag = 94;
constexpr int kNetmask = 284;
constexpr int kAddress = 328;
constexpr int kAddressWidth = 64;
constexpr int kPassword = 52;
constexpr int kTextWidth = 36;
// Text fields of 36 bytes (user, password, the four shown texts, the hidden one, the alias).
constexpr int kTexts[] = {16, 52, 104, 140, 176, 212, 248, 288};
constexpr uint8_t kConnected = 2;

// A field that would run past the end reads as 0, so a short record needs no size check before
// this call.
uint32_t u32(const QByteArray &r, int offset)
{
    uint32_t v = 0;
    if (offset + 4 <= r.size())
        std::memcpy(&v, r.constData() + offset, 4);
    return v;
}

void setU32(QByteArray &r, int offset, uint32_t v)
{
    if (offset + 4 <= r.size())
        std::memcpy(r.data() + offset, &v, 4);
}

// Keeps at least one zero byte at the end: a 36-byte field takes 35 characters at most. The field
// is cleared first so that no tail of a longer text remains.
void setText(QByteArray &r, int offset, int width, const QByteArray &text)
{
    const QByteArray t = text.left(width - 1);
    std::memset(r.data() + offset, 0, size_t(width));
    std::memcpy(r.data() + offset, t.constData(), size_t(t.size()));
}

bool endsWithin(const QByteArray &r, int offset, int width)
{
    return std::memchr(r.constData() + offset, 0, size_t(width)) != nullptr;
}

QByteArray textOf(const QByteArray &r, int offset, int width)
{
    const QByteArray field = r.mid(offset, width);
    const qsizetype end = field.indexOf('\0');
    return end < 0 ? field : field.left(end);
}

// Channel number a selector names: bit c below 32, 0xFFFF0000 + c from 32 on; -1 for anything else.
int channelOfSelector(uint32_t selector)
{
    // 0xFFFF0020 names channel 32, while 0xFFFF0005 is refused because channels below 32 have the
    // bit form. There 8 gives channel 3, and 6 has two bits set and gives -1.
    if ((selector & 0xFFFF0000u) == 0xFFFF0000u) {
        const int c = int(selector & 0xFFFFu);
        return c >= 32 ? c : -1;
    }
    if (selector == 0 || (selector & (selector - 1)) != 0)
        return -1;
    int c = 0;
    while (!((selector >> c) & 1u))
        ++c;
    return c;
}

// Four numbers 0-255 without leading zeros, as the console writes addresses.
bool ipv4Text(const QByteArray &text)
{
    const QList<QByteArray> parts = text.split('.');
    if (parts.size() != 4)
        return false;
    for (const QByteArray &p : parts) {
        if (p.isEmpty() || p.size() > 3 || (p.size() > 1 && p.at(0) == '0'))
            return false;
        // Digits are checked before toInt, which would also take a sign such as "+5".
        for (char c : p)
            if (c < '0' || c > '9')
                return false;
        if (p.toInt() > 255)
            return false;
    }
    return true;
}

bool boundRecordValid(const QByteArray &r)
{
    for (int offset : kTexts)
        if (!endsWithin(r, offset, kTextWidth))
            return false;
    if (!endsWithin(r, kAddress, kAddressWidth) || !ipv4Text(textOf(r, kAddress, kAddressWidth)))
        return false;
    const uint32_t port = u32(r, kPort);
    return port >= 1 && port <= 65535;
}

QByteArray boundCamera(int channel)
{
    QByteArray r(kIpcChannelSize, '\0');
    setU32(r, 0, kIpcChannelSize);
    setU32(r, kBinding, uint32_t(channel + 1));
    setU32(r, kPort, 80);
    setText(r, 16, kTextWidth, "admin");
    r[kProtocol] = 0;
    r[kBound] = 1;
    r[kLinkState] = char(kConnected);
    setText(r, 104, kTextWidth, QByteArray("00:1A:2B:00:00:") + QByteArray::number(channel % 100).rightJustified(2, '0'));
    setText(r, 176, kTextWidth, "IPC");
    setText(r, 212, kTextWidth, "Orvadex");
    setText(r, 248, kTextWidth, "V1.0");
    const uint8_t mask[4] = {255, 255, 255, 0};
    std::memcpy(r.data() + kNetmask, mask, 4);
    setText(r, kAddress, kAddressWidth,
            "192.168." + QByteArray::number(1 + channel / 200) + "." + QByteArray::number(10 + channel % 200));
    return r;
}

} // namespace

QList<QByteArray> ipcChannelDefaults(int channels, int analogChannels, int boundCameras)
{
    QList<QByteArray> out;
    for (int c = 0; c < channels; ++c) {
        QByteArray r;
        // With 16 channels, 8 of them analog, and 2 bound cameras, channels 8 and 9 hold a camera
        // and 10 to 15 are free.
        if (c >= analogChannels && c - analogChannels < boundCameras) {
            r = boundCamera(c);
        } else {
            r = QByteArray(kIpcChannelSize, '\0');
            setU32(r, 0, kIpcChannelSize);
        }
        setU32(r, kSelector, c < 32 ? (1u << c) : 0xFFFF0000u + uint32_t(c));
        out << r;
    }
    return out;
}

bool applyIpcChannelWrite(const QList<QByteArray> &records, int channels, int analogChannels, QList<QByteArray> *stored)
{
    if (!stored || records.isEmpty() || stored->size() != channels)
        return false;
    // All changes go to a copy, so a refusal at a later record leaves *stored as it was.
    QList<QByteArray> next = *stored;
    // The highest binding word before the write; each newly bound camera gets the next one. With
    // 1, 2 and 4 stored, the first new camera gets 5, even if the same write frees the channel
    // that had 4.
    uint32_t binding = 0;
    for (const QByteArray &r : std::as_const(next))
        binding = qMax(binding, u32(r, kBinding));
    QSet<int> written;
    for (const QByteArray &r : records) {
        if (r.size() != kIpcChannelSize || u32(r, 0) != uint32_t(kIpcChannelSize))
            return false;
        const int c = channelOfSelector(u32(r, kSelector));
        // Also refuses the -1 of an unreadable selector, so next[c] below stays within the list.
        if (c < analogChannels || c >= channels || written.contains(c))
            return false;
        written.insert(c);
        QByteArray &slot = next[c];
        QByteArray incoming = r;
        if (r.at(kBound) != 0) {
            if (!boundRecordValid(r))
                return false;
            const bool occupied = slot.at(kBound) != 0;
            if (occupied && u32(r, kBinding) != u32(slot, kBinding))
                return false; // another camera holds the channel
            if (!occupied)
                setU32(incoming, kBinding, ++binding);
            if (incoming.at(kPassword) == 0) // empty: unchanged
                std::memcpy(incoming.data() + kPassword, slot.constData() + kPassword, kTextWidth);
            incoming[kLinkState] = char(kConnected);
        } else {
            // A freed channel loses its binding word, so the next camera bound to it counts as a
            // new one.
            setU32(incoming, kBinding, 0);
            incoming[kLinkState] = 0;
        }
        slot = incoming;
    }
    // Addresses are compared after all records are in place, so one write may swap the addresses
    // of two channels.
    QSet<QByteArray> addresses;
    for (const QByteArray &r : std::as_const(next)) {
        if (r.at(kBound) == 0)
            continue;
        const QByteArray address = textOf(r, kAddress, kAddressWidth);
        if (addresses.contains(address))
            return false;
        addresses.insert(address);
    }
    *stored = next;
    return true;
}

QList<QByteArray> ipcChannelAnswer(const QList<QByteArray> &stored, bool poeLocked)
{
    QList<QByteArray> out = stored;
    // Works on the copy; the stored passwords stay, since a later write with an empty password
    // needs them.
    for (QByteArray &r : out)
        if (r.size() == kIpcChannelSize)
            std::memset(r.data() + kPassword, 0, kTextWidth);
    if (!out.isEmpty() && out.first().size() == kIpcChannelSize)
        out.first()[kPoeFlag] = poeLocked ? 0 : 1;
    return out;
}

bool ipcChannelBound(const QList<QByteArray> &stored, int channel)
{
    return channel >= 0 && channel < stored.size() && stored.at(channel).size() == kIpcChannelSize
           && stored.at(channel).at(kBound) != 0;
}

QByteArray analogChannelRecord(int channel)
{
    QByteArray r(kAnalogChannelSize, '\0');
    setU32(r, 0, kAnalogChannelSize);
    setText(r, 8, 20, "Analog " + QByteArray::number(channel + 1));
    r[28] = 1;
    return r;
}

// The record must have at least 29 bytes, as the switch is read without a size check.
bool analogChannelValid(const QByteArray &record)
{
    return uint8_t(record.at(28)) <= 1;
}

bool analogChannelKeeps(const QByteArray &written, const QByteArray &stored)
{
    return written.size() == stored.size() && written.left(28) == stored.left(28) && written.mid(29) == stored.mid(29);
}

QList<QByteArray> streamProtocolDefaults()
{
    // The stream-protocol page's factory records: one definition of the device's defaults.
    QList<QByteArray> out;
    const ParamTypeInfo *info = paramTypeInfo(kStreamProtocolType);
    // An unknown parameter type gives an empty list.
    for (int k = 0; info && k < kStreamProtocolCount; ++k)
        out << info->factory(k);
    return out;
}

QByteArray foundCamera(int index)
{
    QByteArray h(kFoundCameraSize, '\0');
    // The last address byte runs from 200 to 249 and then starts over: index 50 gets .200 again.
    const uint8_t address[4] = {192, 168, 1, uint8_t(200 + index % 50)};
    const uint8_t mask[4] = {255, 255, 255, 0};
    std::memcpy(h.data() + 4, address, 4);
    std::memcpy(h.data() + 8, mask, 4);
    setU32(h, 24, 80);
    setText(h, 32, 80, "IPC-" + QByteArray::number(index + 1));
    h[148] = 0;
    h[151] = 1;
    setText(h, 152, 36, "00:1A:2B:10:00:" + QByteArray::number(index % 100).rightJustified(2, '0'));
    setText(h, 236, 36, "V2.0");
    setText(h, 296, 36, "Orvadex");
    return h;
}

QList<QByteArray> defaultFoundCameras()
{
    return {foundCamera(0), foundCamera(1), foundCamera(2)};
}

} // namespace orvadex::emu
