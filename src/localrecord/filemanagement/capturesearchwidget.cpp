/*
 * Fills in the shared search page for pictures: which folder and name patterns to search, how a
 * result is opened and how files are deleted. The viewer dialog is built on the first open and
 * then reused. m_viewerPath remembers what it shows, so that a change of user can check that
 * picture again.
 */
#include "capturesearchwidget.h"

#include "localrecord/mediafilerights.h"

#include "common/appconfig.h"
#include "common/uitexttable.h"
#include "localMultiPlayback/widget_menu_openpicture.h"
#include "localrecord/filesearch.h"
#include "widgets/dialog_base.h"

#include <QLabel>

namespace {
constexpr int kTitleText = 11;
constexpr int kViewerTitle = 12;
} // namespace

CaptureSearchWidget::CaptureSearchWidget(QWidget *parent)
    : FileSearchWidget(parent)
{
    m_titleLabel->setText(uiText(kTitleText));
}

CaptureSearchWidget::~CaptureSearchWidget()
{
    // Still null when no picture was ever opened, and deleting null does nothing.
    delete m_viewerDialog; // has no parent; owns the viewer
}

QStringList CaptureSearchWidget::searchDirectories() const
{
    const AppConfig *config = AppConfig::instance();
    // Without a configuration the list holds one empty string; it is not an empty list.
    return {config ? config->picturePath.value() : QString()};
}

QStringList CaptureSearchWidget::nameFilters() const
{
    QStringList filters;
    // A suffix such as png becomes *.png. The base class cuts off that leading asterisk when it
    // completes a typed file name.
    for (const QString &suffix : FileSearch::pictureSuffixes())
        filters.append(QStringLiteral("*.") + suffix);
    return filters;
}

void CaptureSearchWidget::openSelectedFile(QString path)
{
    if (!MediaFileRights::allows(path, MediaFileRights::See))
        return;
    if (!m_viewerDialog) {
        m_viewer = new Widget_Menu_OpenPicture(nullptr, nullptr);
        m_viewerDialog = new Dialog_Base(m_viewer, uiText(kViewerTitle), nullptr, false);
        m_viewerDialog->setFixedSize(800, 600);
    }
    m_viewerPath = path;
    m_viewer->setPicturePath(path);
    m_viewerDialog->show();
}

void CaptureSearchWidget::doMouseClicked(QString path)
{
    // Only an open viewer follows a click; the focus stays in the grid for the next click.
    if (!m_viewerDialog || !m_viewerDialog->isVisible() || !MediaFileRights::allows(path, MediaFileRights::See))
        return;
    m_viewerPath = path;
    m_viewer->setPicturePath(path);
}

void CaptureSearchWidget::applyUserRights()
{
    FileSearchWidget::applyUserRights();
    // The viewer shows no picture of the previous user that this one may not see.
    if (m_viewerDialog && m_viewerDialog->isVisible()
        && !MediaFileRights::allows(m_viewerPath, MediaFileRights::See))
        m_viewerDialog->hide();
}

QStringList CaptureSearchWidget::removeFiles(const QStringList &files)
{
    QStringList removed;
    // Only files that are really gone are returned, because the caller takes exactly these out of
    // the grid.
    for (const QString &file : files)
        if (removeMediaFile(file))
            removed.append(file);
    return removed;
}
