/*
 * Fills the recordings tab of the file search with three things: where to look, which names to
 * match, and what a double click or a delete does. The base class supplies the searching and the
 * grid. Opening checks the viewing right first, then goes to a replaceable opener or to the main
 * window's player.
 */
#include "videosearchwidget.h"

#include "localrecord/mediafilerights.h"

#include "common/appconfig.h"
#include "common/uitexttable.h"
#include "localrecord/filesearch.h"
#include "mainwindow/window_main.h"

#include <QFile>
#include <QLabel>

namespace {
constexpr int kVideoSearchWidgetTitleText = 764;
constexpr int kNotDeletedText = 765;

// One process-wide opener behind a reference, so the setter and every tab use the same object;
// setting an empty function brings back the main window's player.
std::function<void(const QString &)> &fileOpener()
{
    static std::function<void(const QString &)> opener;
    return opener;
}
} // namespace

VideoSearchWidget::VideoSearchWidget(QWidget *parent)
    : FileSearchWidget(parent)
{
    m_titleLabel->setText(uiText(kVideoSearchWidgetTitleText));
}

void VideoSearchWidget::setFileOpener(std::function<void(const QString &)> opener)
{
    fileOpener() = std::move(opener);
}

QStringList VideoSearchWidget::searchDirectories() const
{
    const AppConfig *config = AppConfig::instance();
    return {config ? config->videoPath.value() : QString()};
}

QStringList VideoSearchWidget::nameFilters() const
{
    QStringList filters;
    for (const QString &suffix : FileSearch::videoSuffixes())
        filters.append(QStringLiteral("*.") + suffix);
    return filters;
}

void VideoSearchWidget::openSelectedFile(QString path)
{
    if (!MediaFileRights::allows(path, MediaFileRights::See))
        return;
    if (fileOpener())
        fileOpener()(path);
    else
        Window_Main::openVideoFile(path);
}

void VideoSearchWidget::doMouseClicked(QString)
{
}

QStringList VideoSearchWidget::removeFiles(const QStringList &files)
{
    // Only files really removed are returned; one that stays is skipped and the loop goes on.
    QStringList removed;
    for (const QString &file : files) {
        bool refused = false;
        if (!removeMediaFile(file, &refused)) {
            if (!refused) // a refusal has told why already
                showNotice(uiText(kNotDeletedText));
            continue;
        }
        // Reached only once the recording is gone, so a recording that could not be deleted keeps
        // its picture. A failure to remove the picture does not change the result.
        const QString picture = FileSearch::thumbnailOfVideo(file, false);
        if (!picture.isEmpty())
            QFile::remove(picture);
        removed.append(file);
    }
    return removed;
}
