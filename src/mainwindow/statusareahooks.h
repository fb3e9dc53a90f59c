#pragma once

#include <QDateTime>
#include "device/session/zkalarmrecord.h"

#include <QString>
#include <QVector>
#include <functional>

class QWidget;

// What the bottom area reads of an alarm row's object.
struct StatusAlarmInfo {
    int kind = -1; // 0 motion, 1 alarm input, 2 video loss, 3 disk state
    QDateTime time;
    QString capturePath;
    QString recordPath;
    // The logged-in user may watch the alarm's channel, and so see its picture or recording.
    bool watchable = true;
};

// The bottom area's links to the alarm list, the device message distributor, the viewers and
// the toasts. By default they reach the process-wide alarm list and distributor (doing nothing
// while those do not exist); tests and the main window may put others in their place.
namespace StatusAreaHooks {

using AlarmReader = std::function<bool(Model_Alarm *alarm, StatusAlarmInfo &info)>;
using FilterSink = std::function<void(const QVector<int> &kinds)>;
using SoundSink = std::function<void(bool on)>;
using PictureOpener = std::function<void(QWidget *parent, const QString &path)>;
using RecordOpener = std::function<void(const QString &path, const QDateTime &time)>;

void setAlarmReader(AlarmReader reader);
bool readAlarm(Model_Alarm *alarm, StatusAlarmInfo &info);
// Whether the logged-in user may watch the alarm's channel; an alarm whose channel is gone is the
// super user's.
bool mayWatch(const Model_Alarm *alarm);

// Model_Alarms::setAlarmTypeFilter.
void setFilterSink(FilterSink sink);
void applyFilter(const QVector<int> &kinds);

// DevMsgDistributor::setAlarmSoundEnabled; false when no distributor is there.
void setSoundSink(SoundSink sink);
bool applySound(bool on);

// The picture viewer shown beside the main window; the default shows the picture in a modeless
// dialog frame.
void setPictureOpener(PictureOpener opener);
void openPicture(QWidget *parent, const QString &path);

// The local record-file player positioned at the alarm's time.
void setRecordOpener(RecordOpener opener);
void openRecord(const QString &path, const QDateTime &time);

// A toast through the message helper; tests read them instead.
using ToastSink = std::function<void(const QString &text)>;
void setToastSink(ToastSink sink);
void toast(const QString &text);

void reset();

} // namespace StatusAreaHooks
