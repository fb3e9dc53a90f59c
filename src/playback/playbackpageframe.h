#pragma once

#include <QList>
#include <QSize>

#include <functional>

class QCheckBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class QWidget;
class ZkComboBox;

// The form both playback pages share: on the left a panel with the file type, the synchronous
// box and the search button (the page puts its tree above them and its calendar before the
// button); on the right the stack of panes over the control strip of the page's buttons.
class PlaybackPageFrame
{
public:
    // leading makes the page's own rows that stand above the file type, in the left panel.
    PlaybackPageFrame(QWidget *page, int leftWidth, int controlBarHeight, QSize buttonIconSize,
                      const std::function<QList<QWidget *>(QWidget *left)> &leading = {});

    // A button at the end of the control strip.
    QToolButton *addButton(const char *objectName);
    // The speed label, which closes the strip.
    QLabel *addSpeedLabel();

    QHBoxLayout *pageLayout = nullptr;
    QFrame *left = nullptr;
    QVBoxLayout *leftOuter = nullptr; // the tree goes in at its top
    QVBoxLayout *leftBox = nullptr;   // file type, synchronous box, search button
    QLabel *fileTypeLabel = nullptr;
    ZkComboBox *fileTypeCombo = nullptr;
    QCheckBox *synchronousBox = nullptr;
    QPushButton *searchButton = nullptr;
    QVBoxLayout *right = nullptr;
    QStackedWidget *stack = nullptr;
    QFrame *controlBar = nullptr;
    QHBoxLayout *strip = nullptr;

private:
    QSize m_iconSize;
};
