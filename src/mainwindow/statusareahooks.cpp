/*
 * Sends each request of the bottom area either to a replaceable function or to a built-in default.
 * The setters fill the slots of one shared Hooks object, and the matching calls test their slot at
 * the moment of use, so a replacement counts from the next call and an empty function brings the
 * default back. Opening a recording is the exception: it has no default and does nothing until an
 * opener is set.
 */
#include "statusareahooks.h"

#include "common/model_msghelper.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkcuruserright.h"
#include "db/zkgroupchannel.h"
#include "device/session/devmsgdistributor.h"
#include "device/session/model_alarms.h"
#include "widgets/dialog_base.h"
#include "widgets/widget_dialogbase.h"

#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace StatusAreaHooks {
namespace {
struct Hooks {
    AlarmReader reader;
    FilterSink filter;
    SoundSink sound;
    PictureOpener picture;
    RecordOpener record;
    ToastSink toast;
};

// Built on first use, so a setter called while other files' static objects are still being
// constructed finds a finished object.
Hooks &hooks()
{
    static Hooks h;
    return h;
}

constexpr int kViewerWidth = 800;
constexpr int kViewerHeight = 600;

void showPictureFrame(QWidget *parent, const QString &path)
{
    auto *content = new Widget_DialogBase;
    auto *layout = new QVBoxLayout(content);
    auto *label = new QLabel(content);
    label->setAlignment(Qt::AlignCenter);
    // The picture is fitted into 800 x 560 with its proportions kept: 1920 x 1080 becomes 800 x
    // 450. A file that cannot be loaded gives a null pixmap and so an empty label.
    label->setPixmap(QPixmap(path).scaled(kViewerWidth, kViewerHeight - 40, Qt::KeepAspectRatio,
                                          Qt::SmoothTransformation));
    layout->addWidget(label);
    auto *frame = new Dialog_Base(content, uiText(1186), parent, false);
    // show() returns at once and no pointer to the frame is kept here, so closing it has to delete
    // it.
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->setFixedSize(kViewerWidth, kViewerHeight);
    frame->show();
}
} // namespace

void setAlarmReader(AlarmReader reader) { hooks().reader = std::move(reader); }

bool readAlarm(Model_Alarm *alarm, StatusAlarmInfo &info)
{
    // Tested before the hook, so a replacement reader is never handed a null alarm.
    if (!alarm)
        return false;
    if (hooks().reader)
        return hooks().reader(alarm, info);
    info.kind = alarm->type();
    info.time = alarm->time();
    info.capturePath = alarm->capturePath();
    info.recordPath = alarm->recordPath();
    // The right is evaluated now and stored in info; a later change of user needs a new read.
    info.watchable = mayWatch(alarm);
    return true;
}

bool mayWatch(const Model_Alarm *alarm)
{
    const ZKCurUserRight *rights = Model_ServiceLocator::curUserRight();
    // With no rights object nobody may watch, not even for an existing alarm.
    if (!rights)
        return false;
    // The super user passes before the alarm is looked at, so a null alarm is accepted for that
    // user alone.
    return rights->isSuperUser() || (alarm && rights->canLiveView(alarm->channel()));
}

void setFilterSink(FilterSink sink) { hooks().filter = std::move(sink); }

void applyFilter(const QVector<int> &kinds)
{
    if (hooks().filter)
        hooks().filter(kinds);
    else if (Model_Alarms *alarms = Model_ServiceLocator::alarmsModel())
        alarms->setAlarmTypeFilter(kinds);
}

void setSoundSink(SoundSink sink) { hooks().sound = std::move(sink); }

bool applySound(bool on)
{
    if (hooks().sound) {
        hooks().sound(on);
        // True means that a sink took the call; the sink itself reports nothing back.
        return true;
    }
    if (DevMsgDistributor *distributor = DevMsgDistributor::instance()) {
        distributor->setAlarmSoundEnabled(on);
        return true;
    }
    return false;
}

void setPictureOpener(PictureOpener opener) { hooks().picture = std::move(opener); }

void openPicture(QWidget *parent, const QString &path)
{
    if (hooks().picture)
        hooks().picture(parent, path);
    else
        showPictureFrame(parent, path);
}

void setRecordOpener(RecordOpener opener) { hooks().record = std::move(opener); }

void openRecord(const QString &path, const QDateTime &time)
{
    if (hooks().record)
        hooks().record(path, time);
}

void setToastSink(ToastSink sink) { hooks().toast = std::move(sink); }

void toast(const QString &text)
{
    if (hooks().toast)
        hooks().toast(text);
    else if (Model_MsgHelper *helper = Model_ServiceLocator::msgHelper())
        helper->showText(text);
}

// Assigning a fresh Hooks empties all the slots at once.
void reset() { hooks() = Hooks(); }

} // namespace StatusAreaHooks
