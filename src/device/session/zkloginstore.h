#pragma once

#include <QList>
#include <QString>

// What logins store about their devices (the channel count a device reports, the certificate
// pinned at its first login), gathered and written in one transaction once the current burst
// of login results is handled: a start with hundreds of devices costs one commit, not two per
// device. Used on the GUI thread.
class ZKLoginStore
{
public:
    // Entries per transaction; a larger burst is written in several.
    static constexpr int kBatchSize = 256;

    static void storeChannelCount(qint64 deviceId, unsigned channels);
    static void pinCertificate(qint64 deviceId, const QString &fingerprint);
    // Writes everything gathered now (also run by itself after the current event). False when
    // some of it could not be stored: that part is reported and dropped, the old values stay.
    static bool flush();
    static int pendingCount();
};
