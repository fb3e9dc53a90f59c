#pragma once

#include <QString>

// One device the LAN search found, as the search page keeps it and the network form edits it.
struct FoundDeviceInfo
{
    QString macAddress;
    QString version;
    QString address;
    quint16 mediaPort = 0;
    qint32 channelCount = 0;
    QString deviceType;
    QString deviceName;
    QString subnetMask;
    QString webPort; // decimal text
    QString gateway;
    QString userName; // empty until the network form writes it
    QString password; // empty until the network form writes it
    QString address1;
    QString address2;
    qint32 mode = 0; // 2: the address may be changed
    qint32 valueA = 0; // sent back unchanged
    qint32 valueB = 0; // sent back unchanged
    QString p2pId;
};
