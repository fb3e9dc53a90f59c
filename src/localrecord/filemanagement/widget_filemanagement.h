#pragma once

#include <QFrame>
#include <QPointer>

class CaptureSearchWidget;
class QGridLayout;
class QHBoxLayout;
class QPushButton;
class QTabWidget;
class QToolButton;
class QTreeView;
class QVBoxLayout;
class VideoSearchWidget;

// The file page: the device tree beside a pictures tab and a recordings tab, with delete and
// save-as buttons acting on the tab shown. A tree click reaches both tabs, so each keeps the
// item last clicked.
class Widget_FileManagement : public QFrame
{
    Q_OBJECT
public:
    explicit Widget_FileManagement(QWidget *parent = nullptr);
    ~Widget_FileManagement() override;

    QWidget *parentWindow() const { return m_parentWindow; }
    Q_INVOKABLE void setParentWindow(QWidget *window) { m_parentWindow = window; }

    CaptureSearchWidget *pictureView() const { return m_pictureView; }
    VideoSearchWidget *videoView() const { return m_videoView; }
    QTreeView *channelTree() const { return m_channelTree; }
    QTabWidget *tabWidget() const { return m_tabWidget; }
    QFrame *sidePanel() const { return m_groupTreeWidget; }
    QPushButton *showHideButton() const { return m_btnShow; }
    QToolButton *deleteButton() const { return m_deleteBtn; }
    QToolButton *saveAsButton() const { return m_saveAsBtn; }
    // The skin icon the show/hide button shows now.
    QString showHideIconName() const { return m_showHideIcon; }

public slots:
    void deleteFiles();
    void savaAs();
    void showOrHideWidget();
    void checkStatus();

private:
    void setupUi();
    void setShowHideIcon(const QString &name);

    QPointer<QWidget> m_parentWindow;
    CaptureSearchWidget *m_pictureView;
    VideoSearchWidget *m_videoView;
    QTreeView *m_channelTree;

    // The form.
    QFrame *m_groupTreeWidget;
    QVBoxLayout *m_groupLayout;
    QPushButton *m_btnShow;
    QTabWidget *m_tabWidget;
    QToolButton *m_deleteBtn;
    QToolButton *m_saveAsBtn;
    QString m_showHideIcon;
};
