#pragma once
// Device texts are UTF-8: a text put into a field of fixed bytes is cut between characters.
#include <QByteArray>
#include <QString>

namespace ChannelParams {

// The longest prefix of the UTF-8 form of text within maxBytes, never ending inside a character.
QByteArray utf8Cut(const QString &text, int maxBytes);

} // namespace ChannelParams
