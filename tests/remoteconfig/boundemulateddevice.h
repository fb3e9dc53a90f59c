#pragma once
// One emulated device logged in and bound as the configuration dialog binds its pages (to the
// device-information record as the device reports it now), with the operator's list choice and
// byte access to records.
#include "remoteconfigtestsupport.h"
#include "remotedevicelogin.h"

#include "emulator.h"
#include "protocol/records.h"

#include <QComboBox>
#include <QTest>

// An emulated device bound to the device-information record as the device reports it now.
struct BoundDevice : EmulatedDevice
{
    bool start(const orvadex::emu::DeviceSpec &spec, const QString &stateDir = QString(), uint16_t port = 0)
    {
        return EmulatedDevice::start(spec, stateDir, port) && login.refreshInfo();
    }
};

// The demo recorder: eight analog channels, no zero channel.
inline orvadex::emu::DeviceSpec demoRecorder()
{
    orvadex::emu::DeviceSpec s = orvadex::emu::Emulator::demoSpec(0);
    s.zeroChannel = false;
    return s;
}

// The operator picks an entry of a list.
inline void chooseEntry(QComboBox *box, int index)
{
    box->setCurrentIndex(index);
    Q_EMIT box->activated(index);
}

inline uint8_t byteOf(const QByteArray &r, int offset) { return uint8_t(r.at(offset)); }
inline uint32_t wordOf(const QByteArray &r, int offset)
{
    return orvadex::rec::u32At(reinterpret_cast<const uint8_t *>(r.constData()), offset);
}
inline void setWordOf(QByteArray &r, int offset, uint32_t v)
{
    orvadex::rec::setU32At(reinterpret_cast<uint8_t *>(r.data()), offset, v);
}
