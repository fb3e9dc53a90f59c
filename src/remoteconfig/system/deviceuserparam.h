#pragma once
// One device account of parameter 505 (272 bytes) with the text rules of its fields and its four
// 256-bit channel rights, and the three calls that read and write the account list. The device
// users page, the DDNS page and the forced password change all use it.
#include "remoteconfig/channelmask.h"

#include <QByteArray>
#include <QString>
#include <QVector>

class QZKFactory;

class DeviceUserParam
{
public:
    static constexpr int kSize = 272;
    enum Right { Preview, Playback, Backup, Ptz };

    DeviceUserParam();
    // A received record: its first 272 bytes, missing bytes zero.
    explicit DeviceUserParam(const QByteArray &received);

    const QByteArray &bytes() const { return m_bytes; }

    // The name (long or short field) up to its first NUL, never past the field.
    QString userName(bool longNames) const;
    // Always the short field; with long names also bytes 112 to 142 (byte 143 is left).
    void setUserName(const QString &name, bool longNames);
    // Up to the first NUL or the end of the field (a full short password has no terminator).
    QString password(bool longPasswords) const;
    // Long passwords: only the long field; otherwise the short password and its confirmation.
    void setPassword(const QString &password, const QString &confirmation, bool longPasswords);
    // Whether the account holds a password, without handing it out.
    bool hasPassword(bool longPasswords) const;
    // Compares a typed text with the stored password without an early exit.
    bool passwordMatches(const QString &typed, bool longPasswords) const;

    int passwordOn() const;
    void setPasswordOn(int on);
    int accountOn() const;
    void setAccountOn(int on);
    // Bits 0 to 9; a write sets bits 10 to 31 to 0.
    uint32_t rights() const;
    void setRights(uint32_t bits);
    bool rightOn(Right right) const;
    void setRightOn(Right right, bool on);
    // Word 0 from the rights block, words 1 to 7 from the high block's first 28 bytes.
    ZKChannelMask channels(Right right) const;
    // All 256 bits: channels from channelCount on are written as 0; the high block's last four
    // bytes are kept.
    void setChannels(Right right, const ZKChannelMask &mask, int channelCount);

    // Zeroes the password fields (the page wipes its copies when it goes).
    void wipe();

private:
    QByteArray m_bytes;
};

namespace DeviceUsers {
// Bytes of a text for a field of width bytes, cut at a UTF-8 character boundary.
QByteArray fieldText(const QString &text, int width);

// The accounts as the device sends them (header once, then one record per account, in order).
// 0 read, 1 (or the device layer's code) otherwise; on failure both outputs are emptied.
int query(QZKFactory *handle, bool defaults, QByteArray *header, QVector<DeviceUserParam> *accounts);
// All accounts as one list in device order (the header is not part of a write).
int write(QZKFactory *handle, const QVector<DeviceUserParam> &accounts);
} // namespace DeviceUsers
