/*
 * Translates between the widgets of alarm pages and the bytes of a device record: output time
 * lists, strips of numbered outputs and check boxes for the channels to record. A page settles on
 * one kind of time list and must use it for filling, showing and storing alike, because the same
 * row can stand for different codes. The show functions set widgets from the record and the store
 * functions write them back at the same offsets, leaving the other bytes alone.
 */
#include "alarmfields.h"

#include "remoteconfig/changetracking.h"
#include "remoteconfig/pageconventions.h"
#include "remoteconfig/recschedulebox.h"

#include "common/appconfig.h"
#include "common/uitexttable.h"
#include "protocol/alarmparams.h"
#include "protocol/pirparams.h"
#include "protocol/records.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>

#include <algorithm>

namespace AlarmFields {

namespace {
// Each of the three tables must hold kListEntries texts, since fillOutputTimes() reads that many
// from whichever it picks.
constexpr int kStandardTexts[] = {1507, 1508, 1510, 1511};
constexpr int kVariantTexts[] = {1507, 1509, 1512, 1513};
constexpr int kCameraTexts[] = {1505, 1507, 1508, 1509};
constexpr int kListEntries = 4;
// The variant list's entries past the first are stored three higher.
constexpr int kVariantShift = 3;
// Outputs travel as bits of a 32-bit mask, and shifting by 32 or more would be undefined.
constexpr int kStripMax = 32;
constexpr char kStripSheet[] = ":checked {background-color: rgb(0, 147, 220);}";
// The skin pads push buttons wider than a 30-pixel button: the numbers need the room.
constexpr char kNarrowButtons[] = " QPushButton {padding: 0px;}";
} // namespace

// One set flag is enough for the variant list, and only for kind 0. Camera is never returned here;
// a caller that wants it has to name it itself.
TimeList outputTimeList(int kind, std::initializer_list<int> editionFlags)
{
    if (kind != 0 || !AppConfig::instance())
        return TimeList::Standard;
    for (int flag : editionFlags)
        if (AppConfig::instance()->flag(flag))
            return TimeList::Variant;
    return TimeList::Standard;
}

void fillTexts(QComboBox *box, std::initializer_list<int> texts)
{
    const QSignalBlocker blocker(box);
    box->clear();
    for (int text : texts)
        box->addItem(uiText(text));
    // An empty text list leaves no selection, index -1.
    box->setCurrentIndex(box->count() > 0 ? 0 : -1);
}

void fillOutputTimes(QComboBox *box, TimeList list)
{
    const int *texts = list == TimeList::Variant ? kVariantTexts : list == TimeList::Camera ? kCameraTexts : kStandardTexts;
    const QSignalBlocker blocker(box);
    box->clear();
    for (int i = 0; i < kListEntries; ++i)
        box->addItem(uiText(texts[i]));
    box->setCurrentIndex(0);
}

// Turns a stored code into a row. In the variant list code 0 is row 0 and codes 4 to 6 are rows 1
// to 3, so 5 gives 5 - 3 = 2; codes 1 to 3 have no row. The other lists use the code as the row. A
// code without a row gives -1.
int outputTimeIndex(TimeList list, int code)
{
    if (list == TimeList::Variant) {
        if (code == 0)
            return 0;
        return code > kVariantShift && code < kListEntries + kVariantShift ? code - kVariantShift : -1;
    }
    return code >= 0 && code < kListEntries ? code : -1;
}

// The reverse of outputTimeIndex(): variant row 2 is stored as 5. With no row selected the byte
// read earlier is returned, so a code the list cannot show survives a save.
uint8_t outputTimeCode(TimeList list, const QComboBox *box, uint8_t asRead)
{
    const int index = box->currentIndex();
    if (index < 0 || index >= kListEntries)
        return asRead;
    if (list == TimeList::Variant)
        return uint8_t(index == 0 ? 0 : index + kVariantShift);
    return uint8_t(index);
}

// Limits the announced count to the record's room and the mask's width: 40 announced with room for
// 64 gives 32, and a negative count gives 0. The room must not be negative, as std::clamp needs
// its bounds in order.
int outputCount(int announced, int room)
{
    return std::clamp(announced, 0, std::min(room, kStripMax));
}

RecScheduleBox *makeOutputStrip(QWidget *parent, int count)
{
    auto *strip = new RecScheduleBox(parent, count, false);
    strip->setStartNumber(1);
    strip->setButtonSize(30, 20);
    strip->hideAllButton();
    strip->setButtonStyleSheet(QString::fromLatin1(kStripSheet) + QLatin1String(kNarrowButtons));
    strip->layoutButtons(count);
    return strip;
}

// Each output has a byte of its own, and any non-zero value sets its bit: bytes 1, 0, 1 give mask
// 5. The loop also stops at the end of a short record.
uint32_t outputMask(const QByteArray &record, int offset, int count)
{
    uint32_t mask = 0;
    for (int k = 0; k < count && k < kStripMax && offset + k < record.size(); ++k)
        if (record.at(offset + k) != 0)
            mask |= 1u << k;
    return mask;
}

// Mask 5 with three outputs writes 1, 0, 1; bytes past the count keep their values.
void setOutputBytes(QByteArray &record, int offset, int count, uint32_t mask)
{
    for (int k = 0; k < count && k < kStripMax && offset + k < record.size(); ++k)
        record[offset + k] = char((mask >> k) & 1u);
}

uint8_t boolByte(bool on)
{
    return on ? 1 : 0;
}

namespace mo = orvadex::rec::MotionParam;
namespace pr = orvadex::rec::PirParam;
// The functions below use the motion offsets for PIR records too, so a layout that drifts apart
// must stop the build.
static_assert(mo::SingleOutput == pr::SingleOutput && mo::Outputs == pr::Outputs
                  && mo::RecordMask == pr::RecordMask && mo::RecordMaskHigh == pr::RecordMaskHigh,
              "the PIR record keeps the motion record's linkage bytes");

void storeOutputs(QByteArray &record, int outputs, const QComboBox *single, RecScheduleBox *strip)
{
    auto *b = reinterpret_cast<uint8_t *>(record.data());
    if (outputs <= 1) {
        const uint8_t value = RemoteConfig::listByte(single, b[mo::SingleOutput]);
        // Both bytes get the value because showOutputs() reads one or the other, depending on
        // ipRecorder.
        b[mo::SingleOutput] = value;
        b[mo::Outputs] = value;
    } else if (strip) {
        setOutputBytes(record, mo::Outputs, outputs, strip->checkedBits()[0]);
    }
}

void showOutputs(const QByteArray &record, int outputs, bool ipRecorder, QComboBox *single, RecScheduleBox *strip)
{
    const auto *b = reinterpret_cast<const uint8_t *>(record.constData());
    RemoteConfig::setListIndex(single, ipRecorder ? b[mo::Outputs] : b[mo::SingleOutput]);
    if (strip)
        strip->setCheckedMask(outputMask(record, mo::Outputs, outputs));
}

// Channel i is bit i of the low word up to 31 and bit i - 32 of the high word after that, so index
// 40 is bit 8 of the high word. Both words are rebuilt from zero, which clears the bits of
// channels at or beyond the count.
void storeRecordChannels(QByteArray &record, const std::array<CheckBox *, 64> &boxes, int count)
{
    uint32_t low = 0, high = 0;
    for (int i = 0; i < count && i < int(boxes.size()); ++i) {
        if (!boxes[size_t(i)]->isChecked())
            continue;
        if (i < 32)
            low |= 1u << i;
        else
            high |= 1u << (i - 32);
    }
    auto *b = reinterpret_cast<uint8_t *>(record.data());
    orvadex::rec::setU32At(b, mo::RecordMask, low);
    orvadex::rec::setU32At(b, mo::RecordMaskHigh, high);
}

// Sets the boxes with their signals blocked and returns whether every channel shown is on, which
// suits a select-all box; a count of 0 gives false.
bool showRecordChannels(const QByteArray &record, const std::array<CheckBox *, 64> &boxes, int count)
{
    const auto *b = reinterpret_cast<const uint8_t *>(record.constData());
    const uint32_t low = orvadex::rec::u32At(b, mo::RecordMask);
    const uint32_t high = orvadex::rec::u32At(b, mo::RecordMaskHigh);
    bool all = count > 0;
    for (int i = 0; i < count && i < int(boxes.size()); ++i) {
        const bool on = i < 32 ? (low >> i) & 1u : (high >> (i - 32)) & 1u;
        const QSignalBlocker blocker(boxes[size_t(i)]);
        boxes[size_t(i)]->setChecked(on);
        all = all && on;
    }
    return all;
}

// Without outputs both rows go, except that a camera loses only its time row and keeps the output
// row. Nothing is shown again here, so rows once hidden stay hidden.
void showOutputRows(const OutputRows &rows, int outputs, bool camera, const QString &timeWithOutputs)
{
    if (outputs == 0 || camera) {
        rows.timeLabel->hide();
        rows.timeList->hide();
        if (outputs == 0 && !camera) {
            rows.outputLabel->hide();
            rows.outputList->hide();
        }
    } else {
        rows.timeLabel->setText(timeWithOutputs);
    }
}

} // namespace AlarmFields
