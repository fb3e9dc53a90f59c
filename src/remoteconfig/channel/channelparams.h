#pragma once
// What the per-channel configuration pages share: loading and saving a parameter type as a
// header and one record per channel, byte access to those records, the copy-to-channels pop-up
// and the page's notices.
#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>

class CheckBox;
class CopyWidget;
class QComboBox;
class QWidget;
class QZKFactory;
struct RemoteDeviceBlock;
struct ZKChannelStatus;
struct ParamCondition;

namespace ChannelParams {

constexpr int kCopyText = 1490;
constexpr int kNoticeTitle = 1631;

// The records of one type as a page holds them: the device-wide header (empty when the type has
// none) and the delivered per-channel records in channel order.
struct Records
{
    QByteArray header;
    QList<QByteArray> items;
};

// Loads every channel's record (the device's factory values with defaults). Records of another
// size than asked are refused whole; at most maxItems records are kept. 0 or the failure code.
// A condition, when given, names the records asked for instead of every channel.
int query(QZKFactory *handle, int type, int headerSize, int itemSize, int maxItems, bool defaults, Records *out,
          const ParamCondition *condition = nullptr);
// Loads into a fixed list of count records of itemSize through the buffer form; the list
// holds the records delivered. 0 or the failure code.
int queryList(QZKFactory *handle, int type, int itemSize, int count, bool defaults, QList<QByteArray> *out);
// Sends the header (when not empty) and the records, naming channels 0 .. records - 1, so a
// device that delivered fewer records than it has channels gets back exactly those.
// 0 on success, 1 on failure.
int send(QZKFactory *handle, int type, const Records &records);

uint8_t byteAt(const QByteArray &record, int offset);
void setByte(QByteArray &record, int offset, int value);
int32_t intAt(const QByteArray &record, int offset);
void setInt(QByteArray &record, int offset, int32_t value);
int16_t shortAt(const QByteArray &record, int offset);
void setShort(QByteArray &record, int offset, int value);
// A text field: read to its first zero byte or its end; written as 8-bit text, zero-padded and
// cut to the field (a text of the field's width is stored without a terminator).
QString textAt(const QByteArray &record, int offset, int width);
void setText(QByteArray &record, int offset, int width, const QString &text);

// A list's entry index into a record byte; a list without a choice keeps the byte as loaded.
void setEntry(QByteArray &record, int offset, const QComboBox *list);
// Shows an entry index from a record; a value no entry has leaves the list without a choice.
void showEntry(QComboBox *list, int value);

// Current entry of a list that carries its channel number as item datum; -1 without one.
int entryChannel(const QComboBox *list);
// The entry that carries the channel, or -1.
int entryOf(const QComboBox *list, int channel);
// Selects the entry whose item datum is the value, leaving the list as it is when none does.
bool selectByData(QComboBox *list, int value);

// A hybrid recorder: local channels ahead of its IP channels (device layout nibble 1).
bool hybridRecorder(const RemoteDeviceBlock *block);
// The device's local channels; 0 without a device.
int localChannels(const RemoteDeviceBlock *block);

// How the channel list of an IP or hybrid recorder is built.
struct ChannelListRule
{
    int channels = 0;       // channels looked at
    int local = 0;          // local channels, ahead of the IP channels
    bool mixed = false;     // local channels first as "Channel n", then "IP Channel n" from 1
    bool listLocal = true;  // without it, local channels have no entry but count as choosable by ability
    const QList<ZKChannelStatus> *states = nullptr; // null: every channel listed and choosable
    uint32_t ability = 0;   // status ability bit of a channel the page serves
    bool ipNames = false;   // channels from local on are named as IP channels in any list
};

struct ChannelList
{
    uint64_t choosable = 0; // bit n: channel n may be chosen
    int selected = -1;      // the entry made current, -1 for none
};

// Refills the list (signals blocked) with an entry for each local channel of a mixed list and
// each connected IP channel, each carrying its channel number. The remembered channel is
// reselected when it may be chosen, otherwise the first entry that may.
ChannelList fillChannelList(QComboBox *list, const ChannelListRule &rule, int remembered);

// "Channel n" and the words for a channel without the page's function.
QString refusedChannelText(int channel);
// Says so through the message helper.
void announceRefusedChannel(int channel);
// A refused choice: the list back on the entry it left (signals blocked), and the notice.
void refuseChannel(QComboBox *list, int back, int channel);

// A channel an IP recorder shows has the ability bit in its status; any other device's channel,
// and one the states do not cover, counts as having it.
bool previewable(const QList<ZKChannelStatus> *states, bool ipRecorder, int channel, uint32_t ability);

// The recorded-channel boxes of a page: the first count checked or cleared (signals blocked),
// and whether count > 0 and all of them are checked.
using ChannelBoxes = std::array<CheckBox *, 64>;
void checkBoxes(const ChannelBoxes &boxes, int count, bool on);
bool allChecked(const ChannelBoxes &boxes, int count);

// Every channel may be chosen: the list keeps its entry, or shows its first (signals blocked)
// when none is current. The mask of every channel.
uint64_t chooseAnyChannel(QComboBox *list);

// Opens the copy pop-up under the button for the channels of the mask, the current channel's
// box disabled and not checkable. The previous pop-up, if any, is deleted.
CopyWidget *openCopy(CopyWidget *previous, QWidget *button, int channelCount, uint64_t enabledMask, int current);
// The OK of the copy pop-up: one modification report per checked box to the page, the pop-up's
// result mask filled, and the checked channels returned.
QList<int> takeCopyChoice(QWidget *page, CopyWidget *copy);

// A notice with one OK under the title; tests replace how it is shown.
using NoticeRunner = std::function<void(const QString &title, const QString &text)>;
void setNoticeRunner(NoticeRunner runner);
void showNotice(QWidget *parent, const QString &title, const QString &text);

} // namespace ChannelParams
