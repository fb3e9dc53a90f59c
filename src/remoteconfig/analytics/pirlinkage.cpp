/*
 * Translates between the linkage controls and their bytes in a PIR record, in store and show pairs
 * that use the same fields and the same bit order. The store functions write into a record read
 * earlier and leave its other bytes alone, while the show functions change widgets only. Callers
 * pass a record long enough for these fields, since nothing here tests its size.
 */
#include "pirlinkage.h"

#include "remoteconfig/alarm/alarmfields.h"
#include "remoteconfig/changetracking.h"
#include "remoteconfig/pageconventions.h"
#include "remoteconfig/recschedulebox.h"

#include "protocol/pirparams.h"
#include "protocol/records.h"

#include <QByteArray>
#include <QComboBox>
#include <QSignalBlocker>

namespace rp = orvadex::rec::pir;

namespace PirLinkage {

void storeOutputs(QByteArray &record, int outputs, const QComboBox *single, RecScheduleBox *strip)
{
    auto *b = reinterpret_cast<uint8_t *>(record.data());
    if (outputs <= 1) {
        const uint8_t value = RemoteConfig::listByte(single, b[rp::SingleOutput]);
        b[rp::SingleOutput] = value;
        b[rp::Outputs] = value;
    } else if (strip) {
        AlarmFields::setOutputBytes(record, rp::Outputs, outputs, strip->checkedBits()[0]);
    }
}

void showOutputs(const QByteArray &record, int outputs, bool ipRecorder, QComboBox *single, RecScheduleBox *strip)
{
    const auto *b = reinterpret_cast<const uint8_t *>(record.constData());
    RemoteConfig::setListIndex(single, ipRecorder ? b[rp::Outputs] : b[rp::SingleOutput]);
    if (strip)
        strip->setCheckedMask(AlarmFields::outputMask(record, rp::Outputs, outputs));
}

void storeRecordChannels(QByteArray &record, const ChannelBoxes &boxes, int count)
{
    // Both masks start from zero, so a cleared box also clears its bit. Boxes 1, 3 and 34 checked
    // give low = 1 + 4 = 5 and, from index 33, high = 1 << 1 = 2.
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
    orvadex::rec::setU32At(b, rp::RecordMask, low);
    orvadex::rec::setU32At(b, rp::RecordMaskHigh, high);
}

bool showRecordChannels(const QByteArray &record, const ChannelBoxes &boxes, int count)
{
    const auto *b = reinterpret_cast<const uint8_t *>(record.constData());
    const uint32_t low = orvadex::rec::u32At(b, rp::RecordMask);
    const uint32_t high = orvadex::rec::u32At(b, rp::RecordMaskHigh);
    bool all = count > 0;
    for (int i = 0; i < count && i < int(boxes.size()); ++i) {
        // The split at 32 keeps each shift within the width of its word: index 31 reads bit 31 of
        // low, index 32 reads bit 0 of high.
        const bool on = i < 32 ? (low >> i) & 1u : (high >> (i - 32)) & 1u;
        const QSignalBlocker blocker(boxes[size_t(i)]);
        boxes[size_t(i)]->setChecked(on);
        all = all && on;
    }
    return all;
}

} // namespace PirLinkage
