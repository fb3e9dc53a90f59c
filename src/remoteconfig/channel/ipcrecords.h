#pragma once
// The records a recorder keeps of its IP cameras and what the IP camera page and its dialogs
// share about them: the per-channel camera record, the custom stream protocols, the cameras a
// recorder found on its network, the channel selector, the row of a channel, protocol names,
// the checks of typed addresses and the channel rule of quick add.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>

#include "protocol/netservices.h"

class ZKDevInfoRecord;

// One channel's camera (parameter type 530), little-endian.
namespace IpcChannelParam {
constexpr int kType = 530;
constexpr int kSize = 448;
constexpr int kChannel = 4;      // channel selector
constexpr int kBinding = 8;      // the device's own word, sent back as received
constexpr int kPort = 12;
constexpr int kUser = 16;
constexpr int kPassword = 52;
constexpr int kCredentialWidth = 36;
constexpr int kProtocol = 89;
constexpr int kBound = 90;
constexpr int kLinkState = 92;
constexpr int kPoeFlag = 94;
constexpr int kText104 = 104;
constexpr int kText140 = 140;
constexpr int kText176 = 176;
constexpr int kText212 = 212;
constexpr int kText248 = 248;
constexpr int kTextWidth = 36;
constexpr int kNetmask = 284;
constexpr int kAlias = 288;
constexpr int kAliasPosition = 324;
constexpr int kAddress = 328;
constexpr int kAddressWidth = 64;
constexpr uint8_t kConnected = 2;
} // namespace IpcChannelParam

// The device's custom stream protocols (parameter type 589): 16 records; only the name is read.
namespace StreamProtocolParam = orvadex::rec::StreamProtocolParam;

// A camera a recorder found on its network (temporary query 310).
namespace IpcSearchHit {
constexpr int kType = 310;
constexpr int kSize = 336;
constexpr int kAddress = 4;
constexpr int kNetmask = 8;
constexpr int kPort = 24;
constexpr int kText32 = 32;
constexpr int kText32Width = 80;
constexpr int kProtocol = 148;
constexpr int kAnyChannel = 151;  // 1: the camera may take any free channel
constexpr int kText152 = 152;
constexpr int kNamesChannel = 188; // 1: the camera names its own channel ...
constexpr int kNamedChannel = 189; // ... this channel number (not a row)
constexpr int kText236 = 236;
constexpr int kText296 = 296;
constexpr int kTextWidth = 36;
} // namespace IpcSearchHit

// The analog channel switches (parameter type 597), one record per local channel.
namespace AnalogChannelParam {
constexpr int kType = 597;
constexpr int kSize = 96;
constexpr int kName = 8;
constexpr int kNameWidth = 20;
constexpr int kSwitch = 28;
constexpr int kMaxChannels = 64; // the page's boxes and store
} // namespace AnalogChannelParam

namespace IpcRecords {

// Device-information bytes the camera pages read.
constexpr int kSearchCondition = 160;
constexpr int kPoePorts = 233;
constexpr int kProtocolMask = 236;
constexpr int kCustomProtocolBit = 0x20; // byte 244

// The channel selector of channel c: bit c below 32, else 0xFFFF0000 + c.
uint32_t channelSelector(int channel);

// Rows of the IP camera table: one per IP channel, the local channels come first. Row r is
// channel localCount + r everywhere (fill, clicks, writes, the delete button and quick add).
struct RowMap
{
    int localCount = 0;
    int rows = 0;
    int channelOf(int row) const { return row >= 0 && row < rows ? localCount + row : -1; }
    int rowOf(int channel) const { return channel >= localCount && channel < localCount + rows ? channel - localCount : -1; }
};
RowMap rowMap(const ZKDevInfoRecord &info);

// Byte access bounded by the record.
uint8_t byteAt(const QByteArray &record, int offset);
uint32_t wordAt(const QByteArray &record, int offset);
void setWord(QByteArray &record, int offset, uint32_t value);
// Text of a field, read to its first zero byte or the field's end.
QString textAt(const QByteArray &record, int offset, int width);
// Writes text zero-padded into a field, cut at a character boundary so that it ends within
// the field (width - 1 bytes and the terminator).
void setText(QByteArray &record, int offset, int width, const QString &text);
// Bytes a text takes in a field, at most width - 1.
bool fitsField(const QString &text, int width);

// Name of a protocol code in the camera table; custom codes only while all 16 protocols are held.
QString protocolName(int code, const QList<QByteArray> &protocols);
// The protocol choices of the dialogs: (name, code) from the mask's set bits, then the custom
// protocols when the device has them.
QList<QPair<QString, int>> protocolChoices(uint32_t mask, bool customProtocols, const QList<QByteArray> &protocols);

// "a.b.c.d" with four numbers 0-255 (leading zeros allowed) in canonical form "%d.%d.%d.%d";
// empty when the text is no IPv4 address.
QString canonicalAddress(const QString &text);
// Four dot-separated numbers 0-255; false otherwise.
bool parseNetmask(const QString &text, uint8_t out[4]);
// A port 1-65535; 0 when the text is none.
int parsePort(const QString &text);
QString netmaskText(const QByteArray &record, int offset);
QString octetsText(const QByteArray &record, int offset); // "%03d.%03d.%03d.%03d"

// Canonical addresses of the bound cameras other than the channel's.
QStringList otherAddresses(const QList<QByteArray> &records, int exceptChannel);

// Quick add: the record bound to a found camera, before its channel is chosen.
QByteArray recordFromHit(const QByteArray &hit, const QString &user, const QString &password);

// Quick add's channel rule: the device channel a found camera is bound to, or -1 when it has
// none. bound: one flag per IP row (row k is channel localChannels + k), updated with the row
// taken. A camera that names its own channel gets that channel as it is numbered, takes no row
// and changes no flag; the channel must be one of the recorder's.
int chooseChannel(const QByteArray &hit, QVector<bool> &bound, int poePorts, int localChannels);

} // namespace IpcRecords

class QZKFactory;

namespace IpcRecords {
// Loads every channel's camera record (type 530), channel 0 first; records of another size are
// refused whole. 0 or the failure code.
int queryCameras(QZKFactory *handle, int maxChannels, QList<QByteArray> *out);
// Loads the 16 custom stream protocols (type 589); the list stays empty on failure.
int queryProtocols(QZKFactory *handle, QList<QByteArray> *out);
// Sends camera records, each addressed by its own channel selector. 0 or 1.
int sendCameras(QZKFactory *handle, const QList<QByteArray> &records);
} // namespace IpcRecords
