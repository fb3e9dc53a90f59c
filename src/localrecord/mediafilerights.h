#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// What the logged-in user may do with a picture or recording the console wrote, by his rights on
// the channel its name carries. A recording is seen (listed, played, saved elsewhere) with the
// Local Playback right and deleted only with the Record right as well; a picture is seen and
// deleted with the Capture right. A file of a channel that no longer exists, or whose name says
// no channel, is the super user's alone.
namespace MediaFileRights {

enum Action { See, Delete };

bool allows(const QString &path, Action action);
// The paths of the list that the action is allowed on, in their order.
QStringList allowed(const QStringList &paths, Action action);
// The search for files of devices and channels that are gone.
bool allowsOrphanSearch();
// The file player: a console picture or recording (its name says its channel) by the See rule;
// any other file the operator opens from the PC as before.
bool allowsPlaying(const QString &path);
// Local Playback's tree, its checks and its search: the Local Playback right on a channel that
// still exists; a removed channel's recordings are the super user's alone.
bool allowsChannelPlayback(qint64 channelId);
// The channels of the list the rule above allows, looked up at once.
QSet<qint64> channelsAllowingPlayback(const QSet<qint64> &channelIds);

} // namespace MediaFileRights
