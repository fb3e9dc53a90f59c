#pragma once

#include "widgets/widget_dialogbase.h"

#include <QEvent>
#include <QStringList>

class QLabel;
class QProgressBar;
class QPushButton;
class QThread;
class QTimer;

// Progress of a conversion, posted by the player library's thread to the dialog that started it.
class ZKConverStatusEvent : public QEvent
{
public:
    static constexpr int kType = 1001;
    ZKConverStatusEvent(int progress, int type) : QEvent(QEvent::Type(type)), m_progress(progress) {}
    int progress() const { return m_progress; }

private:
    int m_progress;
};

// Copies one media file on the copy thread. A target that exists is replaced only when told;
// a replaced file is written beside it first, so a failed copy keeps the old one.
class FileCopyWorker : public QObject
{
    Q_OBJECT
public:
    explicit FileCopyWorker(bool overwrite = false) : m_overwrite(overwrite) {}
    // False with the reason (a UI text) when the file was not copied.
    static bool copyFile(const QString &from, const QString &to, bool overwrite, QString *reason);
    // Set before the copy thread starts.
    void setOverwrite(bool overwrite) { m_overwrite = overwrite; }

public slots:
    void doCopy(QString from, QString to);

signals:
    void copyFailed(QString from, QString reason);
    void copyFinished();

private:
    bool m_overwrite;
};

// Saves media files elsewhere: copies them one after the other on a thread of its own, or has
// the player library convert a single recording saved under another container suffix. The
// dialog ends its host itself once the work is done, failed, stalled or was cancelled; what went
// wrong is then in outcome().
class ProgressDialog : public Widget_DialogBase
{
    Q_OBJECT
public:
    ProgressDialog(const QStringList &files, const QString &target, QWidget *parent = nullptr);
    ~ProgressDialog() override;

    // True when saving these files under the target converts instead of copying: one recording
    // of the project's own or AVI container saved under another suffix.
    static bool convertsFile(const QStringList &files, const QString &target);
    // Where each file goes: the target itself for one file, else the file's name in the folder.
    static QStringList destinations(const QStringList &files, const QString &target);
    // A conversion without progress for this long is ended (tests shorten it).
    static void setStallTimeout(int milliseconds);
    static int stallTimeout();

    // Whether existing targets are replaced; set before start().
    void setOverwrite(bool overwrite) { m_overwrite = overwrite; }
    void start();

    bool isConverting() const { return m_converting; }
    bool isCancelled() const { return m_cancelled; }
    // Empty when everything was saved; otherwise the text to show the operator.
    QString outcome() const;
    QStringList failedFiles() const { return m_failedFiles; }

    QProgressBar *progressBar() const { return m_progressBar; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    QLabel *statusLabel() const { return m_statusLabel; }
    // The status line; a text longer than the line loses its middle (the whole text is its tip).
    void setStatus(const QString &text);

signals:
    void addCopyFile(QString from, QString to);

public slots:
    void doCopyFinished();
    void doCancelButtonClicked();
    void closeDialog();

protected:
    void customEvent(QEvent *event) override;

private:
    void copyCurrentFile();
    void doCopyFailed(const QString &from, const QString &reason);
    void startConversion();
    // Stops a running conversion; its partial output goes.
    void stopConversion();
    void endConversion(const QString &failure);
    void stalled();

    QThread *m_copyThread;
    FileCopyWorker *m_worker;
    QProgressBar *m_progressBar;
    QPushButton *m_cancelButton;
    QLabel *m_statusLabel;
    QStringList m_files;
    QString m_target;
    int m_currentIndex = 0;
    bool m_cancelled = false;
    qintptr m_conversion = 0;

    bool m_overwrite = false;
    bool m_copyStarted = false;
    bool m_converting = false;
    bool m_ended = false;
    QString m_partialTarget; // the conversion writes here, then takes the target's name
    QTimer *m_stallTimer = nullptr;
    QStringList m_failedFiles;
    QStringList m_failureLines;
    QString m_conversionFailure;
};
