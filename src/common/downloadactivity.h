#pragma once

#include <QMetaObject>
#include <QObject>

#include <functional>

// The content of a dialog that downloads: whether it downloads now, and word when that changes.
// The exit question finds the download dialog by it (qobject_cast on the dialog's content) and
// says what the dialog does for as long as the question is open.
class DownloadActivity
{
public:
    virtual ~DownloadActivity() = default;

    virtual bool isBusy() const = 0;
    // `changed` runs on the GUI thread after each change of isBusy(), for as long as `context`
    // lives or until the connection is broken.
    virtual QMetaObject::Connection onBusyChanged(QObject *context, std::function<void()> changed) = 0;
};

#define DownloadActivity_iid "org.orvadex.DownloadActivity"
Q_DECLARE_INTERFACE(DownloadActivity, DownloadActivity_iid)
