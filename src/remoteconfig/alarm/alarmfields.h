#pragma once
// What the alarm pages share: the output-time lists with their one coding rule, the strip of
// numbered alarm-output buttons with its bytes in a record, the device counts the records have
// room for, and the linkage bytes of the motion and PIR records.
#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <initializer_list>

class CheckBox;
class QComboBox;
class QLabel;
class QWidget;
class RecScheduleBox;

namespace AlarmFields {

// The output-time lists. Variant: 15 s, 30 s, 1 min, 2 min, stored as 0, 4, 5, 6. Standard:
// 15 s, 20 s, 40 s, 60 s stored as their index. Camera: the IP camera's list, stored as index.
enum class TimeList { Standard, Variant, Camera };

// One rule decides the list and how it is stored: the variant list on devices of kind 0 with
// one of the edition flags given.
TimeList outputTimeList(int kind, std::initializer_list<int> editionFlags);

void fillTexts(QComboBox *box, std::initializer_list<int> texts);
void fillOutputTimes(QComboBox *box, TimeList list);
// The entry of a stored code, -1 when the list has none.
int outputTimeIndex(TimeList list, int code);
// The code to store: the list's entry coded, or the byte as read when the list shows none.
uint8_t outputTimeCode(TimeList list, const QComboBox *box, uint8_t asRead);

// The outputs a strip may show for a device count and the record's room (and 32 at most).
int outputCount(int announced, int room);
// A strip of count buttons numbered from 1, without its all-button.
RecScheduleBox *makeOutputStrip(QWidget *parent, int count);
// Bytes offset .. offset + count - 1 as a mask (each byte taken as 0 or 1), and back.
uint32_t outputMask(const QByteArray &record, int offset, int count);
void setOutputBytes(QByteArray &record, int offset, int count, uint32_t mask);

// The output rows of the motion and PIR pages by the device's alarm outputs: with none, the
// time rows go, and on a recorder the output rows too; on a camera the time rows go; otherwise
// the time label names the outputs (timeWithOutputs).
struct OutputRows
{
    QWidget *outputLabel;
    QWidget *outputList;
    QLabel *timeLabel;
    QWidget *timeList;
};
void showOutputRows(const OutputRows &rows, int outputs, bool camera, const QString &timeWithOutputs);

// Box states as record bytes.
uint8_t boolByte(bool on);

// The linkage bytes the motion record and the PIR record (723) keep at the same offsets.
// One output or none: its list into both output bytes (a value with no entry stays as read).
// Several: the strip into the output bytes, the single-output byte kept as the device sent it.
void storeOutputs(QByteArray &record, int outputs, const QComboBox *single, RecScheduleBox *strip);
// The list shows the output byte on an IP recorder, the single-output byte elsewhere.
void showOutputs(const QByteArray &record, int outputs, bool ipRecorder, QComboBox *single, RecScheduleBox *strip);
// The boxes of channels 0 .. count - 1 as the recorded-channel masks (channels 1-32, 33-64).
void storeRecordChannels(QByteArray &record, const std::array<CheckBox *, 64> &boxes, int count);
// Checks those boxes from the masks, signals blocked; true when count > 0 and all are checked.
bool showRecordChannels(const QByteArray &record, const std::array<CheckBox *, 64> &boxes, int count);

} // namespace AlarmFields
