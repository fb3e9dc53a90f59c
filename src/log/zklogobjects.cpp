/*
 * Turns a tree object into a log entry: the one-line functions at the end pick a type and content
 * code, and two templates collect the object's IDs and names and hand them to logOperationObject
 * or logAlarmObject. IDs and names are found by climbing the QObject parents from channel to group
 * device to group. They are read during the call, so the object must still be in its tree then.
 */
#include "zklog.h"

#include "db/zkgroup.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"

#include <type_traits>

namespace {

// The tree's parent chain, checked by class name so that a detached object (or one under
// another kind of parent) yields no ID instead of a wrong one.
template <typename T>
const T *parentAs(const QObject *object, const char *className)
{
    // inherits() matches subclasses too, and its yes is what permits the static_cast. The result
    // is null when the object is null, has no parent, or sits under something else.
    QObject *parent = object ? object->parent() : nullptr;
    return parent && parent->inherits(className) ? static_cast<const T *>(parent) : nullptr;
}

enum OperationType { DeviceType = 1, GroupType = 2, LiveViewType = 3, ChannelType = 7, PlaybackType = 9,
                     GroupDeviceType = 12 };
enum AlarmType { HddFull = 2, VideoLoss = 3, Motion = 4, HddUnformatted = 5, HddBad = 6, AlarmInput = 12 };

// The log shows no group names: an entry about a group keeps none.
template <typename Object>
LogObjectNames namesOf(const Object *object)
{
    // Decided at compile time: the other branch is discarded for a group, so logObjectNames needs
    // no overload for one.
    if constexpr (std::is_same_v<Object, ZKGroup>)
        return {};
    else
        return ::logObjectNames(object);
}

template <typename Object>
void operation(Object *object, int type, int content)
{
    // A null object logs nothing; logObjectIds alone would turn it into three zero IDs, an entry
    // about no object.
    if (object)
        logOperationObject(type, content, logObjectIds(object), namesOf(object));
}

template <typename Object>
void alarm(Object *object, int type)
{
    if (object)
        logAlarmObject(type, logObjectIds(object), namesOf(object));
}

} // namespace

LogObjectIds logObjectIds(const ZKGroup *group)
{
    return group ? LogObjectIds{group->ID, 0, 0} : LogObjectIds{};
}

LogObjectIds logObjectIds(const ZKGroupDevice *groupDevice)
{
    if (!groupDevice)
        return {};
    const ZKGroup *group = parentAs<ZKGroup>(groupDevice, "ZKGroup");
    return LogObjectIds{group ? group->ID : 0, groupDevice->ID, 0};
}

LogObjectIds logObjectIds(const ZKGroupChannel *channel)
{
    if (!channel)
        return {};
    // Climbs through the group device overload, which accepts the null of a failed parent check.
    // Channel 9 under device 4 in group 2 gives {2, 4, 9}; a detached channel gives {0, 0, 9}.
    LogObjectIds ids = logObjectIds(parentAs<ZKGroupDevice>(channel, "ZKGroupDevice"));
    ids.channelId = channel->ID;
    return ids;
}

LogObjectNames logObjectNames(const ZKGroupDevice *groupDevice)
{
    return groupDevice ? LogObjectNames{groupDevice->Name, QString()} : LogObjectNames{};
}

LogObjectNames logObjectNames(const ZKGroupChannel *channel)
{
    if (!channel)
        return {};
    // The device name stays empty when the parent is no group device; the channel keeps its own
    // name either way.
    LogObjectNames names = logObjectNames(parentAs<ZKGroupDevice>(channel, "ZKGroupDevice"));
    names.channel = channel->Name;
    return names;
}

void logGroupAdded(ZKGroup *group) { operation(group, GroupType, LogContentAdded); }
void logGroupChanged(ZKGroup *group) { operation(group, GroupType, LogContentChanged); }
void logGroupDeviceAdded(ZKGroupDevice *d) { operation(d, GroupDeviceType, LogContentAdded); }
void logGroupDeviceChanged(ZKGroupDevice *d) { operation(d, GroupDeviceType, LogContentChanged); }
void logChannelAdded(ZKGroupChannel *c) { operation(c, ChannelType, LogContentAdded); }
void logChannelChanged(ZKGroupChannel *c) { operation(c, ChannelType, LogContentChanged); }
void logLiveViewOpened(ZKGroupChannel *c) { operation(c, LiveViewType, LogContentOpened); }
void logLiveViewClosed(ZKGroupChannel *c) { operation(c, LiveViewType, LogContentClosed); }
void logPlaybackOpened(ZKGroupChannel *c) { operation(c, PlaybackType, LogContentOpened); }
void logPlaybackClosed(ZKGroupChannel *c) { operation(c, PlaybackType, LogContentClosed); }
void logAlarmHddFull(ZKGroupDevice *d) { alarm(d, HddFull); }
void logAlarmHddUnformatted(ZKGroupDevice *d) { alarm(d, HddUnformatted); }
void logAlarmHddBad(ZKGroupDevice *d) { alarm(d, HddBad); }
void logAlarmVideoLoss(ZKGroupChannel *c) { alarm(c, VideoLoss); }
void logAlarmMotion(ZKGroupChannel *c) { alarm(c, Motion); }
void logAlarmInput(ZKGroupChannel *c) { alarm(c, AlarmInput); }
