/*
 * Declares the record of one user's rights on one channel and the table object that loads and
 * stores lists of such records. The table is a shared (reader) ZKDatabase, so while it lives the
 * log writer is refused.
 */
#pragma once

#include "zkdatabase.h"

#include <QList>
#include <QObject>

class ZKUser;

// What a user may do with one group channel.
class ZKChannelRight : public QObject
{
    Q_OBJECT
public:
    explicit ZKChannelRight(QObject *parent = nullptr);
    ZKChannelRight(const ZKChannelRight &other);
    ZKChannelRight(const ZKChannelRight &other, QObject *parent);

    void setAll(qint64 userId, qint64 groupChannelId);
    void setNone(qint64 userId, qint64 groupChannelId);
    QList<bool> rights() const;
    void setRights(const QList<bool> &values);

    // Both IDs stay -1 until setAll(), setNone(), a copy or a load fills them.
    qint64 UserID = -1;
    qint64 GroupChannelID = -1;
    // A new record grants nothing. A flag added here also needs its place in rights(), setRights()
    // and the column list.
    bool LiveView = false;
    bool PTZControl = false;
    bool Capture = false;
    bool Record = false;
    bool Playback = false;
    bool DownloadRecord = false;
    bool RemoteRecord = false;
    bool LocalPlayBack = false;
};

class ZKChannelRightTable : public ZKDatabase
{
public:
    ZKChannelRightTable();
    QList<ZKChannelRight *> getChannelRights(const ZKUser *user, bool *ok = nullptr);
    bool updateChannelRights(const ZKUser *user, const QList<ZKChannelRight *> &rights);
    bool saveChannelRights(const ZKUser *user, const QList<ZKChannelRight *> &rights);
};
