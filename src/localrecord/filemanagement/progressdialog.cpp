/*
 * Saves media files elsewhere behind a small progress dialog, either by copying them or by
 * converting one recording to another container. start() chooses the way. For copies, the dialog
 * hands one file at a time to a worker on its own thread and sends the next when doCopyFinished()
 * arrives; for a conversion, the player library reports percentages from its thread, which reach
 * customEvent() as posted events. Both ways end in closeDialog(), and outcome() then holds the
 * text of what failed. Cancelling lets a copy finish its current file but stops a conversion at
 * once.
 */
#include "progressdialog.h"

#include "common/uitexttable.h"
#include "device/sdk/heldrecordfiles.h"
#include "device/sdk/qzkadapterconvert.h"
#include "localrecord/filesearch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

namespace {

constexpr int kCancelText = 1496;
constexpr int kCopyingOneText = 428;
constexpr int kCopyingOfText = 429;
constexpr int kCancellingText = 430;
constexpr int kNotSavedText = 3960;
constexpr int kExistsText = 3961;
constexpr int kUnreadableText = 3962;
constexpr int kUnwritableText = 3963;
constexpr int kNotStartedText = 3965;
constexpr int kConversionFailedText = 3966;
constexpr int kStalledText = 3967;
// Copying goes 1 MiB at a time, so memory use does not grow with the recording.
constexpr qint64 kChunk = 1 << 20;
constexpr int kDefaultStallMs = 60000;

// Shared by all dialogs; a change takes effect the next time a stall timer is started.
int g_stallMs = kDefaultStallMs;

// On the player library's thread: nothing but an event carrying the value.
int conversionProgress(int percent, void *user)
{
    // The event queue takes ownership of the event and delivers it on the dialog's thread, so no
    // widget is touched from here.
    QCoreApplication::postEvent(static_cast<QObject *>(user),
                                new ZKConverStatusEvent(percent, ZKConverStatusEvent::kType));
    return 0;
}

// Lower case: "clip.AVI" is as much a recording as "clip.avi".
QString suffixOf(const QString &path)
{
    return QFileInfo(path).suffix().toLower();
}

} // namespace

// --- FileCopyWorker -------------------------------------------------------------------------

bool FileCopyWorker::copyFile(const QString &from, const QString &to, bool overwrite, QString *reason)
{
    auto refuse = [reason](int textId) {
        if (reason)
            *reason = uiText(textId);
        return false;
    };
    // Read to its end: Loop Recording leaves it meanwhile.
    const HeldRecordFiles::Hold held(QStringList{from});
    QFile in(from);
    if (!QFileInfo(from).isFile() || !in.open(QIODevice::ReadOnly))
        return refuse(kUnreadableText);
    const QFileInfo target(to);
    if (target.exists()) {
        if (!overwrite || !target.isFile())
            return refuse(kExistsText);
        // Canonical paths see through links and "..", so a file reached by another route is still
        // recognised as the source and not replaced by itself.
        if (target.canonicalFilePath() == QFileInfo(from).canonicalFilePath())
            return refuse(kExistsText);
    }
    // Written beside the target and renamed over it at the end: the old file stays until then.
    QSaveFile out(to);
    if (!out.open(QIODevice::WriteOnly))
        return refuse(kUnwritableText);
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(kChunk);
        // An empty chunk alone is no failure; the error state decides.
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
            // After cancelWriting(), commit() discards the temporary file and leaves the target
            // alone.
            out.cancelWriting();
            out.commit();
            return refuse(kUnreadableText);
        }
        if (out.write(chunk) != chunk.size()) {
            out.cancelWriting();
            out.commit();
            return refuse(kUnwritableText);
        }
    }
    // The rename happens here, and late write errors surface here as well, so the file counts as
    // saved only after this succeeds.
    if (!out.commit())
        return refuse(kUnwritableText);
    return true;
}

// Runs on the copy thread. A failure is sent ahead of copyFinished(), which follows in either
// case, so the dialog has noted the reason before it moves on to the next file.
void FileCopyWorker::doCopy(QString from, QString to)
{
    QString reason;
    if (!copyFile(from, to, m_overwrite, &reason))
        emit copyFailed(from, reason);
    emit copyFinished();
}

// --- ProgressDialog -------------------------------------------------------------------------

void ProgressDialog::setStallTimeout(int milliseconds)
{
    // Zero or a negative value brings back the default.
    g_stallMs = milliseconds > 0 ? milliseconds : kDefaultStallMs;
}

int ProgressDialog::stallTimeout()
{
    return g_stallMs;
}

ProgressDialog::ProgressDialog(const QStringList &files, const QString &target, QWidget *parent)
    : Widget_DialogBase(parent)
    , m_files(files)
    , m_target(target)
{
    setFixedSize(400, 90);
    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("fileCopyProgressBar"));
    m_progressBar->setFixedHeight(16);
    // Counts files; startConversion() changes the range to percent.
    m_progressBar->setMaximum(int(files.size()));
    m_cancelButton = new QPushButton(uiText(kCancelText), this);
    m_cancelButton->setFixedSize(80, 25);
    m_statusLabel = new QLabel(this);
    // No parent, because an object with a parent cannot be moved to another thread.
    m_worker = new FileCopyWorker;
    m_copyThread = new QThread(this);
    m_copyThread->setObjectName(QStringLiteral("fileCopy"));

    connect(m_worker, &FileCopyWorker::copyFailed, this, &ProgressDialog::doCopyFailed);
    connect(m_worker, &FileCopyWorker::copyFinished, this, &ProgressDialog::doCopyFinished);
    connect(this, &ProgressDialog::addCopyFile, m_worker, &FileCopyWorker::doCopy);
    connect(m_copyThread, &QThread::finished, this, &ProgressDialog::closeDialog);
    connect(m_copyThread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_cancelButton, &QPushButton::clicked, this, &ProgressDialog::doCancelButtonClicked);
    // From here on addCopyFile() is queued to the copy thread, and the worker's signals are queued
    // back to the dialog.
    m_worker->moveToThread(m_copyThread);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);
    layout->addWidget(m_statusLabel);
    layout->addWidget(m_progressBar);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(m_cancelButton);
    row->addStretch();
    layout->addLayout(row);
    layout->addSpacing(5);
}

ProgressDialog::~ProgressDialog()
{
    // No callback may reach a dialog that is gone.
    stopConversion();
    // quit() takes effect once the worker returns to its event loop, so wait() lasts until the
    // file being copied is done.
    if (m_copyThread->isRunning()) {
        m_copyThread->quit();
        m_copyThread->wait();
    }
    // A started thread deleted the worker when it finished.
    if (!m_copyStarted)
        delete m_worker;
}

// True for a single recording whose suffix changes: "clip.rf" to "clip.avi" is converted, while
// "clip.AVI" to "clip.avi" is a plain copy. Several files are always copied.
bool ProgressDialog::convertsFile(const QStringList &files, const QString &target)
{
    if (files.size() != 1)
        return false;
    // The suffixes decide, not text anywhere in the path (a folder may be called "x.rfiles").
    const QString source = suffixOf(files.first());
    if (source != QLatin1String("rf") && source != QLatin1String("avi"))
        return false;
    return suffixOf(target) != source;
}

QStringList ProgressDialog::destinations(const QStringList &files, const QString &target)
{
    // For one file the target is the file's own path; for several it is a folder in which each
    // keeps its name. copyCurrentFile() builds the same paths, so the two must stay in step.
    if (files.size() == 1)
        return {target};
    QStringList result;
    const QString folder = QDir(target).absolutePath();
    for (const QString &file : files)
        result.append(QDir(folder).filePath(QFileInfo(file).fileName()));
    return result;
}

void ProgressDialog::start()
{
    if (convertsFile(m_files, m_target)) {
        startConversion();
        return;
    }
    // Set before the thread starts, as the worker reads it there without a lock.
    m_worker->setOverwrite(m_overwrite);
    m_copyStarted = true;
    m_copyThread->start();
    m_progressBar->setValue(0);
    if (m_files.size() == 1) {
        // Handled apart from copyCurrentFile(), which would take the target for a folder.
        setStatus(uiText(kCopyingOneText) + QFileInfo(m_target).fileName());
        emit addCopyFile(m_files.first(), m_target);
        return;
    }
    copyCurrentFile();
}

void ProgressDialog::setStatus(const QString &text)
{
    // Long media names lose their middle, not their end: to the room the label has, borders and
    // the skin's padding taken off.
    layout()->activate();
    m_statusLabel->setToolTip(text);
    m_statusLabel->setText(m_statusLabel->fontMetrics().elidedText(text, Qt::ElideMiddle,
                                                                   m_statusLabel->contentsRect().width()));
}

void ProgressDialog::copyCurrentFile()
{
    const QString file = m_files.value(m_currentIndex);
    const QString destination = QDir(QDir(m_target).absolutePath()).filePath(QFileInfo(file).fileName());
    setStatus(uiText(kCopyingOfText).arg(m_currentIndex + 1).arg(m_files.size()) + QFileInfo(file).fileName());
    emit addCopyFile(file, destination);
}

void ProgressDialog::doCopyFailed(const QString &from, const QString &reason)
{
    m_failedFiles.append(from);
    m_failureLines.append(QFileInfo(from).fileName() + QStringLiteral(": ") + reason);
}

void ProgressDialog::doCopyFinished()
{
    // Counts failed files too, so one bad file does not hold up the rest. After the last file, or
    // the current one when cancelled, the thread is told to quit and its finished() closes the
    // dialog.
    ++m_currentIndex;
    if (!m_cancelled && m_currentIndex < m_files.size()) {
        m_progressBar->setValue(m_currentIndex);
        copyCurrentFile();
        return;
    }
    m_copyThread->quit();
}

void ProgressDialog::closeDialog()
{
    // Cancelling can queue a second call behind the one from endConversion(); doneRequest() must
    // go out once. The result is the same for success, failure and cancelling.
    if (m_ended)
        return;
    m_ended = true;
    emit doneRequest(ResultCancel, nullptr);
}

void ProgressDialog::doCancelButtonClicked()
{
    // For copies this flag is all that happens: doCopyFinished() reads it on this same thread, and
    // the file in progress is still completed.
    m_cancelled = true;
    m_statusLabel->setText(uiText(kCancellingText));
    m_cancelButton->setEnabled(false);
    if (m_converting) {
        // A conversion has no file boundary to wait for: it stops now, and its partial output goes.
        stopConversion();
        QMetaObject::invokeMethod(this, &ProgressDialog::closeDialog, Qt::QueuedConnection);
    }
}

QString ProgressDialog::outcome() const
{
    if (!m_conversionFailure.isEmpty())
        return m_conversionFailure;
    if (m_failureLines.isEmpty())
        return {};
    // With 2 of 5 files failed, the heading gets 2 and 5, and two lines of name and reason follow.
    return uiText(kNotSavedText).arg(m_failureLines.size()).arg(m_files.size()) + QLatin1Char('\n')
        + m_failureLines.join(QLatin1Char('\n'));
}

// --- conversion -----------------------------------------------------------------------------

void ProgressDialog::startConversion()
{
    m_converting = true;
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    setStatus(uiText(kCopyingOneText) + QFileInfo(m_target).fileName());
    // Written under a name of its own and renamed at 100: a failed or cancelled conversion
    // leaves an existing target as it was. The suffix chooses the container.
    const QFileInfo target(m_target);
    // "/v/clip.avi" is written as "/v/.clip.converting.avi". The same folder keeps the final
    // rename within one file system.
    m_partialTarget = target.absoluteDir().filePath(QStringLiteral(".") + target.completeBaseName()
                                                    + QStringLiteral(".converting.") + target.suffix());
    char source[FileSearch::kPathBufferSize];
    char partial[FileSearch::kPathBufferSize];
    if (!FileSearch::copyToBuffer(source, m_files.first(), FileSearch::kPathBufferSize)
        || !FileSearch::copyToBuffer(partial, m_partialTarget, FileSearch::kPathBufferSize)) {
        endConversion(uiText(kNotStartedText));
        return;
    }
    // Asked before the library starts, so a refusal leaves no partial file to remove.
    if (QFileInfo::exists(m_target) && !m_overwrite) {
        endConversion(uiText(kNotSavedText).arg(1).arg(1) + QLatin1Char('\n') + QFileInfo(m_files.first()).fileName()
                      + QStringLiteral(": ") + uiText(kExistsText));
        return;
    }
    m_stallTimer = new QTimer(this);
    m_stallTimer->setSingleShot(true);
    connect(m_stallTimer, &QTimer::timeout, this, &ProgressDialog::stalled);
    // Progress posted before the handle is stored does no harm to the order: it waits in the queue
    // until control returns to the event loop, and customEvent() then finds m_conversion set.
    m_conversion = QZKAdapterConvertFileStart(source, partial, this, &conversionProgress);
    if (!m_conversion) {
        QFile::remove(m_partialTarget);
        endConversion(uiText(kNotStartedText));
        return;
    }
    m_stallTimer->start(g_stallMs);
}

// Used by cancelling, a stall, a failure and the destructor, and may run twice: without a handle
// it only stops the timer. The library is stopped before its output is removed, and the zero
// handle makes customEvent() ignore progress still in the queue.
void ProgressDialog::stopConversion()
{
    if (m_stallTimer)
        m_stallTimer->stop();
    if (!m_conversion)
        return;
    QZKAdapterConvertFileStop(m_conversion);
    m_conversion = 0;
    QFile::remove(m_partialTarget);
}

// An empty text means success. Otherwise the one source file is listed as failed.
void ProgressDialog::endConversion(const QString &failure)
{
    if (!failure.isEmpty()) {
        m_conversionFailure = failure;
        m_failedFiles = m_files;
    }
    // Queued: the dialog may not be running its loop yet.
    QMetaObject::invokeMethod(this, &ProgressDialog::closeDialog, Qt::QueuedConnection);
}

// Reached when no progress came for the whole timeout. The time runs from the latest report, not
// from the start, so a long conversion may take longer in total.
void ProgressDialog::stalled()
{
    stopConversion();
    endConversion(uiText(kStalledText));
}

void ProgressDialog::customEvent(QEvent *event)
{
    if (int(event->type()) == ZKConverStatusEvent::kType && m_conversion) {
        const int progress = static_cast<ZKConverStatusEvent *>(event)->progress();
        // A value outside 0 to 100 is taken as the library's report of failure.
        if (progress < 0 || progress > 100) {
            stopConversion();
            endConversion(uiText(kConversionFailedText));
        } else if (progress == 100) {
            m_progressBar->setValue(100);
            m_stallTimer->stop();
            // Stopped here and not through stopConversion(), which would delete the finished file.
            // The handle is cleared so that a repeated 100 is ignored.
            QZKAdapterConvertFileStop(m_conversion);
            m_conversion = 0;
            // rename() replaces the target in one step; QFile::rename would refuse an existing one.
            const QByteArray from = QFile::encodeName(m_partialTarget);
            const QByteArray to = QFile::encodeName(m_target);
            if (std::rename(from.constData(), to.constData()) != 0) {
                // The old target, if there was one, is still in place; just the converted copy
                // goes.
                QFile::remove(m_partialTarget);
                endConversion(uiText(kNotSavedText).arg(1).arg(1) + QLatin1Char('\n')
                              + QFileInfo(m_files.first()).fileName() + QStringLiteral(": ") + uiText(kUnwritableText));
            } else {
                endConversion(QString());
            }
        } else {
            m_progressBar->setValue(progress);
            // Each report below 100 restarts the full waiting time.
            m_stallTimer->start(g_stallMs);
        }
    }
    Widget_DialogBase::customEvent(event);
}
