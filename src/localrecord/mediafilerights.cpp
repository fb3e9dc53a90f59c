/*
 * Decides which pictures and recordings the logged-in user may see, play or delete, from the
 * channel ID that each file name carries and that user's rights on the channel. The questions
 * about one path or one channel wrap it in a list or set and ask the list version, so the super
 * user's shortcut and the walk over the existing channels each stand ahead of the loop. With no
 * current user the list versions return nothing.
 */
#include "mediafilerights.h"

#include "common/model_servicelocator.h"
#include "db/zkcuruserright.h"
#include "db/zkgroup.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "db/zkgroupsmodel.h"
#include "db/zkrightactions.h"
#include "localrecord/filesearch.h"

#include <QSet>

namespace MediaFileRights {
namespace {

// One walk over the whole tree serves a whole list of paths. Without a groups model the set is
// empty, and then no channel counts as existing.
QSet<qint64> existingChannels()
{
    QSet<qint64> ids;
    if (const ZKGroupsModel *groups = Model_ServiceLocator::groupsModel())
        for (const ZKGroup *group : groups->groups())
            for (const ZKGroupDevice *device : group->devices())
                for (const ZKGroupChannel *channel : device->channels())
                    ids.insert(qint64(channel->ID));
    return ids;
}

// A picture is the Capture right's, a recording the Local Playback right's, and deleting one
// needs the right that made it as well.
bool allowsOne(const QSet<qint64> &channels, const QString &path, Action action)
{
    FileSearch::NameParts parts;
    if (!FileSearch::parseName(path, &parts) || !channels.contains(parts.channelId))
        return false;
    const qint64 id = parts.channelId;
    if (!FileSearch::isVideoFileName(path))
        return ZKRights::allows(action == See ? ZKRights::PictureView : ZKRights::PictureDelete, id);
    if (!ZKRights::allows(ZKRights::LocalPlaybackOpen, id))
        return false;
    return action == See || ZKRights::allows(ZKRights::RecordingDelete, id);
}

} // namespace

QStringList allowed(const QStringList &paths, Action action)
{
    const ZKCurUserRight *rights = Model_ServiceLocator::curUserRight();
    if (!rights)
        return {};
    // Has to come before the check of existing channels, which would drop the files of removed
    // channels and those whose name gives no channel.
    if (rights->isSuperUser())
        return paths;
    const QSet<qint64> channels = existingChannels();
    QStringList out;
    for (const QString &path : paths)
        if (allowsOne(channels, path, action))
            out << path;
    return out;
}

bool allows(const QString &path, Action action)
{
    return !path.isEmpty() && !allowed({path}, action).isEmpty();
}

bool allowsPlaying(const QString &path)
{
    FileSearch::NameParts parts;
    // The name is tried first because allows() refuses a name without a channel, which would shut
    // out ordinary files from the PC for everyone but the super user.
    return !FileSearch::parseName(path, &parts) || allows(path, See);
}

QSet<qint64> channelsAllowingPlayback(const QSet<qint64> &channelIds)
{
    const ZKCurUserRight *rights = Model_ServiceLocator::curUserRight();
    if (!rights)
        return {};
    if (rights->isSuperUser())
        return channelIds;
    const QSet<qint64> existing = existingChannels();
    QSet<qint64> out;
    for (qint64 id : channelIds)
        if (existing.contains(id) && ZKRights::allows(ZKRights::LocalPlaybackOpen, id))
            out.insert(id);
    return out;
}

bool allowsChannelPlayback(qint64 channelId)
{
    return channelsAllowingPlayback({channelId}).contains(channelId);
}

bool allowsOrphanSearch()
{
    const ZKCurUserRight *rights = Model_ServiceLocator::curUserRight();
    return rights && rights->isSuperUser();
}

} // namespace MediaFileRights
