#pragma once

#include "filesearchwidget.h"

class Dialog_Base;
class Widget_Menu_OpenPicture;

// The pictures tab: snapshots in the picture folder, shown in the picture viewer on a double
// click; once the viewer is open a click switches its picture.
class CaptureSearchWidget : public FileSearchWidget
{
    Q_OBJECT
public:
    explicit CaptureSearchWidget(QWidget *parent = nullptr);
    ~CaptureSearchWidget() override;

    QStringList removeFiles(const QStringList &files) override;
    QStringList searchDirectories() const override;
    QStringList nameFilters() const override;

    Dialog_Base *viewerDialog() const { return m_viewerDialog; }
    Widget_Menu_OpenPicture *viewer() const { return m_viewer; }

public slots:
    void openSelectedFile(QString path) override;
    void doMouseClicked(QString path) override;
    void applyUserRights() override;

private:
    Widget_Menu_OpenPicture *m_viewer = nullptr;
    Dialog_Base *m_viewerDialog = nullptr;
    QString m_viewerPath; // the search result the viewer shows
};
