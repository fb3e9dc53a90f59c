/*
 * Copies one virtual channel's fields into another and builds the text that shows it.
 */
#include "zkvirtualchannel.h"

#include "common/uitexttable.h"
#include "device/session/zkdevice.h"

namespace {
constexpr int kVirtualChannelLabelText = 1489;
}

ZKVirtualChannel &ZKVirtualChannel::operator=(const ZKVirtualChannel &other)
{
    if (this == &other)
        return *this;
    ID = other.ID;
    VirtualDeviceID = other.VirtualDeviceID;
    RealDeviceID = other.RealDeviceID;
    realDevice = other.realDevice;
    ChannelNo = other.ChannelNo;
    RowNo = other.RowNo;
    markedForRemoval = other.markedForRemoval;
    isNew = other.isNew;
    return *this;
}

QString ZKVirtualChannel::displayText() const
{
    // ChannelNo counts from 0 but shows from 1: ChannelNo 3 ends in "_4)". Without a bound real
    // device the name part is empty.
    return QStringLiteral("%1(%2_%3)")
        .arg(uiText(kVirtualChannelLabelText), realDevice ? realDevice->Name : QString(),
             QString::number(ChannelNo + 1));
}
