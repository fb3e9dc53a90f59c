#pragma once
// Running the save dialog of the file page the way the search views run it, with a limit so
// that a dialog that never ends fails the test instead of hanging it.
#include "localrecord/filemanagement/progressdialog.h"
#include "widgets/dialog_base.h"

#include <QDir>
#include <QFile>
#include <QTimer>

// The dialog's result, or -2 when it was still running after the limit.
inline int runProgress(ProgressDialog *progress, int limitMs = 60000)
{
    Dialog_Base frame(progress, QStringLiteral("Saving"), nullptr, true);
    frame.setCloseButtonVisible(false);
    frame.m_bBlockClose = true;
    QTimer::singleShot(limitMs, &frame, [&frame] { frame.done(-2); });
    return frame.exec();
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
