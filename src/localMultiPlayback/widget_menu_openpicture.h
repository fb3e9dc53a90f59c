#pragma once

#include "widgets/widget_dialogbase.h"

#include <QPixmap>

class QLabel;
class ZkFileComboBox;

// Shows one picture from the PC, scaled to fit 800 x 550; the file is picked in the combo box.
class Widget_Menu_OpenPicture : public Widget_DialogBase
{
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 800;
    static constexpr int kMaxHeight = 550;

    Widget_Menu_OpenPicture(void *userData, QWidget *parent);

    // Puts the path at the top of the list and shows it.
    void setPicturePath(const QString &path);

    ZkFileComboBox *fileComboBox() const { return m_pSelectPicture; }
    QLabel *pictureLabel() const { return m_showPictureLabel; }

    // The picture as it is shown: fitted into kMaxWidth x kMaxHeight, aspect kept.
    static QPixmap fitted(const QPixmap &picture);

public slots:
    void OpenFile();
    // The logged-in user changed: a console picture he may not see leaves the viewer.
    void applyUserRights();

private:
    void dropCurrentEntry();

    ZkFileComboBox *m_pSelectPicture;
    QLabel *m_showPictureLabel;
    QPixmap m_picture;
};
