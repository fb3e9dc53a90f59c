#pragma once
// The bytes of a parameter record, for the offset readers and setters of sdk/protocol.
#include <QByteArray>
#include <cstdint>

inline uint8_t *bytesOf(QByteArray &record) { return reinterpret_cast<uint8_t *>(record.data()); }
inline const uint8_t *bytesOf(const QByteArray &record) { return reinterpret_cast<const uint8_t *>(record.constData()); }
