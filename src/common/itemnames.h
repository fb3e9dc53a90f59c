#pragma once

#include <QString>

// The longest name the operator can give a device, a virtual device, a group or a channel, in
// characters (QChar), not bytes: a name in Chinese or Cyrillic holds as many letters as a Latin
// one. Every field where such a name is typed stops there, and the device-list file carries
// names of up to this length, so a list the console exports it also imports.
constexpr int kMaxItemNameLength = 256;

inline bool itemNameFits(const QString &name)
{
    return name.size() <= kMaxItemNameLength;
}
