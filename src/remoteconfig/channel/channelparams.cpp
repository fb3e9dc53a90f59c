/*
 * Moves fixed-size parameter records between the device and the channel pages, and holds the list,
 * box and copy handling the pages share. A page loads records with query or queryList, reads and
 * changes fields at byte offsets, and passes the records to send, which derives the channel
 * numbers from their order. The field helpers check offsets against the record's length: a read
 * outside gives zero or empty text, a write outside is dropped. Channel lists carry the channel
 * number as item data because entry and channel numbers can differ.
 */
#include "channelparams.h"
#include "utf8field.h"

#include "remoteconfig/changetracking.h"
#include "remoteconfig/copywidget.h"
#include "remoteconfig/pageconventions.h"

#include "common/model_msghelper.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "device/sdk/qzkadapter.h"
#include "device/session/zkdevicemessages.h"
#include "remoteconfig/paramdlg.h"
#include "net/zknet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QSignalBlocker>

#include <cstring>

namespace ChannelParams {

namespace {

// What the two reply callbacks fill in. It lives on the stack of query and travels as the
// request's user value, so it is valid only until that call returns.
struct Collector
{
    Records *out;
    int headerSize;
    int itemSize;
    int maxItems;
    bool refused = false;
};

void takeHeader(const char *data, int length, intptr_t user)
{
    auto *c = reinterpret_cast<Collector *>(user);
    // One piece of the wrong length marks the whole reply as refused, and query then discards
    // everything collected.
    if (!data || length != c->headerSize) {
        c->refused = true;
        return;
    }
    c->out->header = QByteArray(data, length);
}

void takeItem(const char *data, int length, intptr_t user)
{
    auto *c = reinterpret_cast<Collector *>(user);
    if (!data || length != c->itemSize) {
        c->refused = true;
        return;
    }
    // Items beyond the maximum are dropped without refusing the reply.
    if (c->out->items.size() < c->maxItems)
        c->out->items.append(QByteArray(data, length));
}

ParamCondition allChannels()
{
    ParamCondition condition{};
    condition.size = int32_t(sizeof condition);
    // -1 sets all 32 bits of a word, so every channel of the mask is selected.
    for (int32_t &v : condition.values)
        v = -1;
    return condition;
}

NoticeRunner &noticeRunner()
{
    static NoticeRunner runner;
    return runner;
}

} // namespace

// The contents of out count only when 0 is returned: after an adapter error it may still hold
// pieces that arrived before the failure.
int query(QZKFactory *handle, int type, int headerSize, int itemSize, int maxItems, bool defaults, Records *out,
          const ParamCondition *chosen)
{
    out->header.clear();
    out->items.clear();
    // The request stores just a pointer to the condition, so this copy has to live until the
    // adapter call is over.
    const ParamCondition condition = chosen ? *chosen : allChannels();
    Collector collector{out, headerSize, itemSize, qMax(0, maxItems)};
    ParamQueryRequest request{};
    request.type = type;
    request.condition = &condition;
    request.headerSize = headerSize;
    request.headerCallback = headerSize > 0 ? &takeHeader : nullptr;
    request.itemSize = itemSize;
    request.itemCallback = &takeItem;
    request.userValue = reinterpret_cast<intptr_t>(&collector);
    const int rc = defaults ? QZKAdapterQueryDefaultParam(handle, &request) : QZKAdapterQueryParam(handle, &request);
    if (rc != 0)
        return rc;
    // A reply of the wrong shape is no answer: nothing of it is kept.
    if (collector.refused || (headerSize > 0 && out->header.size() != headerSize)) {
        out->header.clear();
        out->items.clear();
        return 1;
    }
    // The number of items is not checked, so a well-formed reply with no items also ends here as a
    // success.
    return 0;
}

int queryList(QZKFactory *handle, int type, int itemSize, int count, bool defaults, QList<QByteArray> *out)
{
    out->clear();
    // A count of 0 is a success with an empty list, and the device is not asked.
    if (count <= 0 || itemSize <= 0)
        return 0;
    // One zeroed block holds the records back to back. The product is formed in qsizetype so that
    // it does not overflow int.
    QByteArray buffer(qsizetype(count) * itemSize, '\0');
    const ParamCondition condition = allChannels();
    ParamQueryExRequest request{};
    request.type = type;
    request.condition = &condition;
    request.listBuffer = buffer.data();
    request.itemSize = itemSize;
    request.itemCount = count;
    const int rc = defaults ? QZKAdapterQueryDefaultParamEx(handle, &request) : QZKAdapterQueryParamEx(handle, &request);
    if (rc != 0)
        return rc;
    // itemCount carries the capacity in and is read back as the number delivered. Clamping keeps
    // the copies inside the buffer: with count 8, a returned 12 gives 8 and -1 gives 0.
    const int delivered = qBound(0, int(request.itemCount), count);
    for (int i = 0; i < delivered; ++i)
        out->append(buffer.mid(qsizetype(i) * itemSize, itemSize));
    return 0;
}

int send(QZKFactory *handle, int type, const Records &records)
{
    if (records.items.isEmpty() && records.header.isEmpty())
        return 0;
    QByteArray all = records.header;
    for (const QByteArray &r : records.items)
        all += r;
    ParamCondition condition{};
    condition.size = int32_t(sizeof condition);
    // Item i selects channel i, as bit i % 32 of word i / 32: three items give 7 in word 0, and
    // item 40 is bit 8 of word 1. A list that skipped a channel would therefore write later
    // records to the wrong channels.
    for (int i = 0; i < records.items.size() && i < 256; ++i)
        condition.values[i / 32] = int32_t(uint32_t(condition.values[i / 32]) | (1u << (i % 32)));
    ParamSetRequest request{};
    request.type = type;
    request.condition = &condition;
    request.records = all.constData();
    // The header, which goes first in the block, counts as a record of its own.
    request.count = int32_t(records.items.size() + (records.header.isEmpty() ? 0 : 1));
    return QZKAdapterSetParam(handle, &request) == 0 ? 0 : 1;
}

uint8_t byteAt(const QByteArray &record, int offset)
{
    return offset >= 0 && offset < record.size() ? uint8_t(record.at(offset)) : 0;
}

void setByte(QByteArray &record, int offset, int value)
{
    // Only the low 8 bits are stored, so 256 becomes 0.
    if (offset >= 0 && offset < record.size())
        record[offset] = char(uint8_t(value));
}

int32_t intAt(const QByteArray &record, int offset)
{
    int32_t v = 0;
    // Copying bytes works at unaligned offsets too. All four must lie inside: in a 12-byte record,
    // 8 is the last valid offset.
    if (offset >= 0 && offset + 4 <= record.size())
        std::memcpy(&v, record.constData() + offset, 4);
    return v;
}

void setInt(QByteArray &record, int offset, int32_t value)
{
    if (offset >= 0 && offset + 4 <= record.size())
        std::memcpy(record.data() + offset, &value, 4);
}

int16_t shortAt(const QByteArray &record, int offset)
{
    // The field is signed: two bytes of 0xFF read as -1.
    int16_t v = 0;
    if (offset >= 0 && offset + 2 <= record.size())
        std::memcpy(&v, record.constData() + offset, 2);
    return v;
}

void setShort(QByteArray &record, int offset, int value)
{
    const int16_t v = int16_t(value);
    if (offset >= 0 && offset + 2 <= record.size())
        std::memcpy(record.data() + offset, &v, 2);
}

QString textAt(const QByteArray &record, int offset, int width)
{
    if (offset < 0 || width <= 0 || offset + width > record.size())
        return QString();
    const QByteArray field = record.mid(offset, width);
    const qsizetype end = field.indexOf('\0');
    // A text that fills its field has no terminating zero, and then the whole width is taken.
    return QString::fromUtf8(end < 0 ? field : field.left(end));
}

QByteArray utf8Cut(const QString &text, int maxBytes)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.size() <= maxBytes)
        return bytes;
    // The text is longer than maxBytes here, so the byte at end exists. For "aé" (61 C3 A9) and a
    // limit of 2, end points at A9, a continuation byte, and moves back to C3; the result is "a"
    // rather than a broken character.
    int end = qMax(0, maxBytes);
    // Never end inside a character: step back over continuation bytes.
    while (end > 0 && (uint8_t(bytes.at(end)) & 0xC0) == 0x80)
        --end;
    return bytes.left(end);
}

void setText(QByteArray &record, int offset, int width, const QString &text)
{
    if (offset < 0 || width <= 0 || offset + width > record.size())
        return;
    // Device texts are UTF-8 (a Latin-1 form turned every other script into "?").
    const QByteArray bytes = utf8Cut(text, width);
    // Clearing the whole field first removes the tail of a longer old text.
    std::memset(record.data() + offset, 0, size_t(width));
    std::memcpy(record.data() + offset, bytes.constData(), size_t(bytes.size()));
}

void setEntry(QByteArray &record, int offset, const QComboBox *list)
{
    // With nothing selected the record keeps its byte. Together with showEntry this preserves
    // unknown values: 7 in a list of three entries shows no choice and is saved as 7 again.
    if (list && list->currentIndex() >= 0)
        setByte(record, offset, list->currentIndex());
}

void showEntry(QComboBox *list, int value)
{
    if (list)
        list->setCurrentIndex(value >= 0 && value < list->count() ? value : -1);
}

int entryChannel(const QComboBox *list)
{
    if (!list || list->currentIndex() < 0)
        return -1;
    bool ok = false;
    // The number comes from the item data, not from the entry's position; an entry without a
    // number gives -1.
    const int channel = list->currentData().toInt(&ok);
    return ok ? channel : -1;
}

int entryOf(const QComboBox *list, int channel)
{
    return list ? list->findData(channel) : -1;
}

bool selectByData(QComboBox *list, int value)
{
    const int at = list ? list->findData(value) : -1;
    if (at < 0)
        return false;
    // Signals are not blocked here, so slots connected to the list run if the choice changes.
    list->setCurrentIndex(at);
    return true;
}

bool hybridRecorder(const RemoteDeviceBlock *block)
{
    constexpr int kHybridLayout = 1;
    return block && (block->info.byte(ZKDevInfoRecord::kAnalogNibble) & 0x0F) == kHybridLayout;
}

int localChannels(const RemoteDeviceBlock *block)
{
    return block ? block->info.byte(ZKDevInfoRecord::kAnalogChannels) : 0;
}

// Rebuilds the list and picks an entry: the remembered channel if it may still be chosen,
// otherwise the first candidate. remembered is a channel number, while the returned selected is an
// entry index and choosable has one bit per channel. Signals stay blocked throughout, so the
// caller must load the selected channel itself.
ChannelList fillChannelList(QComboBox *list, const ChannelListRule &rule, int remembered)
{
    const QSignalBlocker blocker(list);
    list->clear();
    ChannelList out;
    int first = -1;
    // A single-channel device (a camera) is its own channel: it is there whatever the IP-channel
    // status says, and the page serves it.
    const QList<ZKChannelStatus> *states = rule.channels == 1 && !rule.mixed ? nullptr : rule.states;
    // The channels named as local ones; the others are IP channels, numbered from 1.
    const int namedLocal = rule.mixed || rule.ipNames ? rule.local : rule.channels;
    // The limit of 64 is the width of the choosable mask.
    for (int i = 0; i < rule.channels && i < 64; ++i) {
        // Without a status list every channel counts as online and able; a channel beyond the end
        // of a given list counts as neither.
        const bool known = states && i < states->size();
        const bool online = !states || (known && states->at(i).state() == ZKChannelStatus::kOnline);
        const bool able = !states || (known && (states->at(i).word(ZKChannelStatus::kAbilityOffset) & rule.ability));
        QString text;
        bool choosable = false;
        if (rule.mixed && i < rule.local) {
            if (!rule.listLocal) {
                // Counted without an entry: the first choice may then name the entry past the end.
                if (able) {
                    out.choosable |= uint64_t(1) << i;
                    // With hidden local channels ahead of an empty list this is 0, the place the
                    // first listed IP channel will take.
                    if (first < 0)
                        first = list->count();
                }
                continue;
            }
            text = ParamDlg::channelName(i, namedLocal);
            choosable = true;
        } else if (online) {
            text = ParamDlg::channelName(i, namedLocal);
            // An online channel without the ability is listed, but it gets no bit in the mask.
            choosable = able;
        } else {
            continue;
        }
        // Channels that were skipped shift the entries: if channel 1 is offline, channel 2 becomes
        // entry 1. The channel number is therefore stored as item data.
        list->addItem(text, i);
        if (choosable) {
            out.choosable |= uint64_t(1) << i;
            if (first < 0)
                first = list->count() - 1;
        }
    }
    // Happens when hidden channels were counted but no entry followed them.
    if (first >= list->count())
        first = -1;
    // The range test comes first because shifting a 64-bit value by 64 or more is undefined.
    const bool keep = remembered >= 0 && remembered < 64 && ((out.choosable >> remembered) & 1u);
    const int carrier = entryOf(list, remembered);
    // A hidden local channel can be choosable and yet have no entry, so the carrier is tested as
    // well.
    out.selected = keep && carrier >= 0 ? carrier : first;
    list->setCurrentIndex(out.selected);
    return out;
}

bool previewable(const QList<ZKChannelStatus> *states, bool ipRecorder, int channel, uint32_t ability)
{
    // An unknown state does not forbid the preview, whereas fillChannelList treats a channel
    // missing from the status list as not able.
    if (!ipRecorder || !states || channel < 0 || channel >= states->size())
        return true;
    return states->at(channel).word(ZKChannelStatus::kAbilityOffset) & ability;
}

void checkBoxes(const ChannelBoxes &boxes, int count, bool on)
{
    for (int i = 0; i < count && i < int(boxes.size()); ++i) {
        // Blocked so that slots on the boxes do not run for a change made by code. The first count
        // boxes must exist.
        const QSignalBlocker blocker(boxes[size_t(i)]);
        boxes[size_t(i)]->setChecked(on);
    }
}

bool allChecked(const ChannelBoxes &boxes, int count)
{
    // With no channels the answer is false, not the true an empty check would give.
    bool all = count > 0;
    for (int i = 0; i < count && i < int(boxes.size()); ++i)
        all = all && boxes[size_t(i)]->isChecked();
    return all;
}

uint64_t chooseAnyChannel(QComboBox *list)
{
    // An existing choice is kept; the returned mask has all 64 bits set, so it rules no channel
    // out.
    if (list->currentIndex() < 0 && list->count() > 0) {
        const QSignalBlocker blocker(list);
        list->setCurrentIndex(0);
    }
    return ~uint64_t(0);
}

QString refusedChannelText(int channel)
{
    constexpr int kRefusedChannelText = 1754;
    return uiText(ParamDlg::kChannelText) + QString::number(channel + 1) + QLatin1Char(' ')
           + uiText(kRefusedChannelText);
}

void announceRefusedChannel(int channel)
{
    if (Model_MsgHelper *helper = Model_ServiceLocator::msgHelper())
        helper->showText(refusedChannelText(channel));
}

void refuseChannel(QComboBox *list, int back, int channel)
{
    {
        // The block ends before the message is shown, so the list signals normally again by then.
        // back is an entry index, channel a channel number.
        const QSignalBlocker blocker(list);
        list->setCurrentIndex(back);
    }
    announceRefusedChannel(channel);
}

CopyWidget *openCopy(CopyWidget *previous, QWidget *button, int channelCount, uint64_t enabledMask, int current)
{
    // The old window is gone after this, so the caller must replace its pointer with the returned
    // one.
    delete previous;
    auto *copy = new CopyWidget(nullptr, channelCount, 0, enabledMask);
    copy->move(button->mapToGlobal(QPoint(0, button->height())));
    copy->show();
    if (current >= 0 && current < CopyWidget::kMaxBoxes && copy->channelBoxes[size_t(current)]) {
        copy->channelBoxes[size_t(current)]->setEnabled(false);
        // Making the box non-checkable also clears its tick, so takeCopyChoice cannot return the
        // source channel as a target.
        copy->channelBoxes[size_t(current)]->setCheckable(false);
    }
    return copy;
}

QList<int> takeCopyChoice(QWidget *page, CopyWidget *copy)
{
    QList<int> chosen;
    if (!copy)
        return chosen;
    // Cleared first so that ticks from an earlier confirmation do not remain in the mask.
    copy->resultMask.fill(0);
    const int count = qMin(copy->channelCount, int(CopyWidget::kMaxBoxes));
    for (int i = 0; i < count; ++i) {
        QCheckBox *box = copy->channelBoxes[size_t(i)];
        if (!box || !box->isChecked())
            continue;
        // Each ticked channel posts its own event; with no box ticked the page is not marked as
        // modified.
        QCoreApplication::postEvent(page, new QEvent(PAGE_MODIFIED_EVENT));
        RemoteConfig::maskSet(copy->resultMask, i);
        chosen.append(i);
    }
    return chosen;
}

void setNoticeRunner(NoticeRunner runner)
{
    // Passing an empty runner brings the ordinary message box back.
    noticeRunner() = std::move(runner);
}

void showNotice(QWidget *parent, const QString &title, const QString &text)
{
    if (noticeRunner()) {
        // A runner replaces the message box entirely. It takes the title first, while showMessage
        // takes the text first.
        noticeRunner()(title, text);
        return;
    }
    RemoteConfig::showMessage(parent, text, title);
}

} // namespace ChannelParams
