#pragma once

// The saved-window file's text for one window with the given keys and one page with the given
// keys, one "key=value" a line.
#include <QByteArray>
#include <QList>

inline QByteArray oneWindowLayout(const QByteArray &window, const QByteArray &page)
{
    QByteArray text = "[window_status]\n";
    for (const QByteArray &line : window.split('\n'))
        if (!line.isEmpty())
            text += "1\\" + line + '\n';
    for (const QByteArray &line : page.split('\n'))
        if (!line.isEmpty())
            text += "1\\view_status\\1\\" + line + '\n';
    return text + "1\\view_status\\size=1\nsize=1\n";
}
