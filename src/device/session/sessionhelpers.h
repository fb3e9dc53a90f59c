#pragma once
// Small helpers the device session's sources share: edition flags, reply words, notices.
#include "common/appconfig.h"
#include "common/uitexttable.h"
#include "zksubsystemhooks.h"
#include <QByteArray>
#include <QtEndian>
#include <cstdint>

inline bool edition(int flag)
{
    const AppConfig *config = AppConfig::instance();
    return config && config->flag(flag);
}

inline uint32_t wordAt(const QByteArray &data, int offset)
{
    if (offset < 0 || offset + 4 > data.size())
        return 0;
    return qFromLittleEndian<uint32_t>(data.constData() + offset);
}

inline void message(int text)
{
    subsystemHooks()->toast(uiText(text));
}
