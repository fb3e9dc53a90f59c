/*
 * Converts between the raw byte records a recorder keeps of its IP cameras and the values the
 * camera page and its dialogs show or accept. Bounded byte, word and text accessors sit at the
 * bottom; protocol names, address checks and the quick-add functions build on them. A record query
 * fills lists whose index is the channel number, and changed records go back in one batch. For
 * quick add, recordFromHit turns a found camera into a record and chooseChannel picks its channel;
 * the caller joins the two by writing the selector. The functions keep no state between calls.
 */
#include "ipcrecords.h"

#include "channelparams.h"
#include "utf8field.h"

#include "common/uitexttable.h"
#include "device/session/zkdevinforecord.h"

#include <QPair>

#include <cstring>

namespace IpcRecords {

namespace {
constexpr int kUnknownProtocolText = 196;
// Names of the built-in protocol codes 0 to 10 (text ids; 0 = a literal below).
constexpr int kProtocolTexts[] = {191, 1824, 1825, 1826, 195, 0, 1828, 1829, 0, 1832, 0};
constexpr int kBuiltInProtocols = int(sizeof kProtocolTexts / sizeof kProtocolTexts[0]);

// Gives an empty string for a code outside 0 to 10, which both callers replace with the
// unknown-protocol text. The table flag matters for code 1 alone: the camera table says Private2,
// while the dialogs' choices use the text from the id list.
QString builtInName(int code, bool table)
{
    if (code < 0 || code >= kBuiltInProtocols)
        return QString();
    if (code == 1 && table)
        return QStringLiteral("Private2");
    // Codes 5, 8 and 10 have text id 0 in the list and must be caught here, before the default
    // branch looks an id up.
    switch (code) {
    case 5:
        return QStringLiteral("Vendor 5");
    case 8:
        return QStringLiteral("Vendor 8");
    case 10:
        return QStringLiteral("Vendor 10");
    default:
        return uiText(kProtocolTexts[code]);
    }
}

// Four numbers 0-255 of one to three digits, separated by dots; nothing else.
bool fourNumbers(const QString &text, int out[4])
{
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (int i = 0; i < 4; ++i) {
        const QString &p = parts.at(i);
        if (p.isEmpty() || p.size() > 3)
            return false;
        for (QChar c : p)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        // At most three digits reach this point, so the conversion cannot overflow. It is decimal
        // even with leading zeros: "010" gives 10. On a later failure out may already hold the
        // first numbers, so callers use it only after true.
        out[i] = p.toInt();
        if (out[i] > 255)
            return false;
    }
    return true;
}
} // namespace

uint32_t channelSelector(int channel)
{
    if (channel < 0)
        return 0;
    // Channel 0 gives 1 and channel 31 gives 0x80000000. From 32 on a single bit no longer fits,
    // so channel 32 gives 0xFFFF0020.
    return channel < 32 ? (1u << channel) : 0xFFFF0000u + uint32_t(channel);
}

RowMap rowMap(const ZKDevInfoRecord &info)
{
    RowMap m;
    const int total = info.byte(ZKDevInfoRecord::kTotalChannels);
    // Capped at the total so that rows cannot go negative. With 16 channels in total and 4 analog
    // ones, localCount is 4, rows is 12 and row 0 is channel 4.
    m.localCount = qMin(int(info.byte(ZKDevInfoRecord::kAnalogChannels)), total);
    m.rows = total - m.localCount;
    return m;
}

uint8_t byteAt(const QByteArray &record, int offset)
{
    // An offset outside the record reads as 0. The cast keeps bytes from 0x80 up positive where
    // char is signed.
    return offset >= 0 && offset < record.size() ? uint8_t(record.at(offset)) : 0;
}

uint32_t wordAt(const QByteArray &record, int offset)
{
    uint32_t v = 0;
    // memcpy lets the word start at an unaligned offset. A word that would run past the end reads
    // as 0.
    if (offset >= 0 && offset + 4 <= record.size())
        std::memcpy(&v, record.constData() + offset, 4);
    return v;
}

void setWord(QByteArray &record, int offset, uint32_t value)
{
    if (offset >= 0 && offset + 4 <= record.size())
        std::memcpy(record.data() + offset, &value, 4);
}

QString textAt(const QByteArray &record, int offset, int width)
{
    // A field that does not fit the record whole gives an empty text, not a shortened one.
    if (offset < 0 || width <= 0 || offset + width > record.size())
        return QString();
    const QByteArray field = record.mid(offset, width);
    const qsizetype end = field.indexOf('\0');
    return QString::fromUtf8(end < 0 ? field : field.left(end));
}

void setText(QByteArray &record, int offset, int width, const QString &text)
{
    if (offset < 0 || width <= 0 || offset + width > record.size())
        return;
    const QByteArray bytes = ChannelParams::utf8Cut(text, width - 1);
    // Zeroing the full width first removes the tail of a longer old text and supplies the
    // terminator after the new bytes.
    std::memset(record.data() + offset, 0, size_t(width));
    std::memcpy(record.data() + offset, bytes.constData(), size_t(bytes.size()));
}

bool fitsField(const QString &text, int width)
{
    // Counts UTF-8 bytes, not characters: a field of width 36 holds 11 three-byte characters (33
    // bytes) but not 12 (36 bytes).
    return text.toUtf8().size() <= width - 1;
}

QString protocolName(int code, const QList<QByteArray> &protocols)
{
    QString name;
    if (code >= StreamProtocolParam::kFirstCode && code < StreamProtocolParam::kFirstCode + StreamProtocolParam::kEntries) {
        // An incomplete list leaves the name empty, so the code is shown with the unknown-protocol
        // text. A custom entry without a name ends the same way.
        if (protocols.size() == StreamProtocolParam::kEntries)
            name = textAt(protocols.at(code - StreamProtocolParam::kFirstCode), StreamProtocolParam::Name,
                          StreamProtocolParam::NameWidth);
    } else {
        name = builtInName(code, true);
    }
    return name.isEmpty() ? uiText(kUnknownProtocolText) : name;
}

QList<QPair<QString, int>> protocolChoices(uint32_t mask, bool customProtocols, const QList<QByteArray> &protocols)
{
    QList<QPair<QString, int>> out;
    for (int i = 0; i < 32; ++i) {
        if (!((mask >> i) & 1u))
            continue;
        const QString name = builtInName(i, false);
        // A set bit without a known name stays selectable, told apart by its number: bit 12
        // becomes the unknown-protocol text followed by 12.
        out.append({name.isEmpty() ? uiText(kUnknownProtocolText) + QLatin1Char(' ') + QString::number(i) : name, i});
    }
    if (customProtocols)
        for (int k = 0; k < protocols.size() && k < StreamProtocolParam::kEntries; ++k)
            out.append({textAt(protocols.at(k), StreamProtocolParam::Name, StreamProtocolParam::NameWidth),
                        StreamProtocolParam::kFirstCode + k});
    return out;
}

QString canonicalAddress(const QString &text)
{
    int n[4];
    if (!fourNumbers(text, n))
        return QString();
    return QStringLiteral("%1.%2.%3.%4").arg(n[0]).arg(n[1]).arg(n[2]).arg(n[3]);
}

bool parseNetmask(const QString &text, uint8_t out[4])
{
    int n[4];
    // Parsing goes into a local array first, so a refused text leaves out untouched.
    if (!fourNumbers(text, n))
        return false;
    for (int i = 0; i < 4; ++i)
        out[i] = uint8_t(n[i]);
    return true;
}

int parsePort(const QString &text)
{
    const QString t = text.trimmed();
    // The limit of five characters keeps toInt from overflowing. "70000" passes it and is refused
    // by the range test below, while "00080" gives 80.
    if (t.isEmpty() || t.size() > 5)
        return 0;
    for (QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    const int port = t.toInt();
    return port >= 1 && port <= 65535 ? port : 0;
}

QString octetsText(const QByteArray &record, int offset)
{
    return QString::asprintf("%03d.%03d.%03d.%03d", byteAt(record, offset), byteAt(record, offset + 1),
                             byteAt(record, offset + 2), byteAt(record, offset + 3));
}

QString netmaskText(const QByteArray &record, int offset)
{
    return octetsText(record, offset);
}

QStringList otherAddresses(const QList<QByteArray> &records, int exceptChannel)
{
    QStringList out;
    for (int c = 0; c < records.size(); ++c) {
        // The list index is the channel number here. An exceptChannel of -1 matches no index, so
        // then no bound camera is left out.
        if (c == exceptChannel || byteAt(records.at(c), IpcChannelParam::kBound) == 0)
            continue;
        const QString text = textAt(records.at(c), IpcChannelParam::kAddress, IpcChannelParam::kAddressWidth);
        const QString canonical = canonicalAddress(text);
        // A text that is no IPv4 address is kept as the device sent it instead of being dropped.
        out << (canonical.isEmpty() ? text : canonical);
    }
    return out;
}

QByteArray recordFromHit(const QByteArray &hit, const QString &user, const QString &password)
{
    namespace P = IpcChannelParam;
    namespace H = IpcSearchHit;
    QByteArray r(P::kSize, '\0');
    // A hit of another size gives a record of zeros, with its bound byte 0. This test also keeps
    // the unchecked copies below within both buffers.
    if (hit.size() != H::kSize)
        return r;
    auto copy = [&](int to, int from, int n) { std::memcpy(r.data() + to, hit.constData() + from, size_t(n)); };
    // The first word carries the record's own size. The channel selector is left at 0 and has to
    // be set once the channel is known.
    setWord(r, 0, P::kSize);
    setWord(r, P::kPort, wordAt(hit, H::kPort));
    setText(r, P::kUser, P::kCredentialWidth, user);
    setText(r, P::kPassword, P::kCredentialWidth, password);
    r[P::kProtocol] = hit.at(H::kProtocol);
    r[P::kBound] = 1;
    r[91] = hit.at(149);
    r[93] = hit.at(150);
    r[94] = hit.at(H::kAnyChannel);
    copy(96, 192, 4);
    copy(100, 196, 4);
    copy(P::kText104, H::kText152, 36);
    copy(P::kText140, 112, 36);
    copy(P::kText176, H::kText32, 8);
    copy(P::kText212, H::kText296, 36);
    copy(P::kText248, H::kText236, 36);
    copy(P::kNetmask, H::kNetmask, 4);
    // The hit holds the address as four bytes, the camera record as text, so it is spelled out
    // here without padding.
    const QString address = QStringLiteral("%1.%2.%3.%4")
                                .arg(byteAt(hit, H::kAddress))
                                .arg(byteAt(hit, H::kAddress + 1))
                                .arg(byteAt(hit, H::kAddress + 2))
                                .arg(byteAt(hit, H::kAddress + 3));
    setText(r, P::kAddress, P::kAddressWidth, address);
    copy(392, 12, 4);
    copy(396, 16, 4);
    copy(400, 20, 4);
    copy(404, 28, 4);
    r[408] = hit.at(H::kNamesChannel);
    r[409] = hit.at(H::kNamedChannel);
    // Texts from the device end within their fields.
    for (int offset : {P::kText104, P::kText140, P::kText212, P::kText248})
        r[offset + P::kTextWidth - 1] = 0;
    return r;
}

int chooseChannel(const QByteArray &hit, QVector<bool> &bound, int poePorts, int localChannels)
{
    const int rows = int(bound.size());
    const int local = qMax(0, localChannels);
    auto firstFree = [&](int from) {
        for (int k = qMax(0, from); k < rows; ++k)
            if (!bound.at(k))
                return k;
        return -1;
    };
    int row = -1;
    // A camera that may take any channel, or a recorder without PoE ports, searches from row 0.
    if (byteAt(hit, IpcSearchHit::kAnyChannel) == 1 || poePorts <= 0) {
        row = firstFree(0);
    } else if (byteAt(hit, IpcSearchHit::kNamesChannel) == 1) {
        // The recorder numbered the port the camera sits on: that channel, whatever the rows hold.
        const int named = byteAt(hit, IpcSearchHit::kNamedChannel);
        // named counts all channels, local ones included, so it is checked against local + rows
        // and returned without adding local.
        return rows > 0 && named < local + rows ? named : -1;
    } else {
        // Other cameras skip the first poePorts rows. With 8 ports, 4 local channels and all of 16
        // rows free, row 8 is taken and the result is channel 12.
        row = firstFree(poePorts);
    }
    if (row < 0)
        return -1;
    // Marking the row keeps the next hit handled with the same flags from getting this channel
    // again.
    bound[row] = true;
    return local + row;
}

} // namespace IpcRecords

#include "channelparams.h"

#include "device/sdk/qzkadapter.h"
#include "net/zknet.h"

namespace IpcRecords {

int queryCameras(QZKFactory *handle, int maxChannels, QList<QByteArray> *out)
{
    ChannelParams::Records records;
    const int rc = ChannelParams::query(handle, IpcChannelParam::kType, 0, IpcChannelParam::kSize, maxChannels, false, &records);
    *out = records.items;
    return rc;
}

int queryProtocols(QZKFactory *handle, QList<QByteArray> *out)
{
    const int rc = ChannelParams::queryList(handle, StreamProtocolParam::kType, StreamProtocolParam::kEntrySize,
                                            StreamProtocolParam::kEntries, false, out);
    // With the list empty, protocolName finds no full set of entries and treats custom codes as
    // unknown.
    if (rc != 0)
        out->clear();
    return rc;
}

int sendCameras(QZKFactory *handle, const QList<QByteArray> &records)
{
    if (records.isEmpty())
        return 1;
    QByteArray all;
    for (const QByteArray &r : records) {
        // One record of the wrong size stops the whole batch before anything is sent, since the
        // records are joined without separators.
        if (r.size() != IpcChannelParam::kSize)
            return 1;
        all += r;
    }
    ParamSetRequest request{};
    request.type = IpcChannelParam::kType;
    request.condition = nullptr; // each record names its channel
    // Points into the local buffer, which has to stay unchanged and alive until the call below
    // returns.
    request.records = all.constData();
    request.count = int32_t(records.size());
    return QZKAdapterSetParam(handle, &request) == 0 ? 0 : 1;
}

} // namespace IpcRecords
