/*
 * Builds the form that the playback pages share and hands out its widgets through public pointers.
 * The constructor creates everything under the given page, so Qt's parent ownership deletes the
 * widgets with it, and this object owns none of them. The page then fills the control strip from
 * left to right by calling addButton for its buttons and addSpeedLabel last. An expanding spacer
 * at each end of the strip keeps that row centred.
 */
#include "playbackpageframe.h"

#include "widgets/zkcombobox.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr int kStripSpacing = 12;
constexpr int kSpeedWidth = 30;
} // namespace

PlaybackPageFrame::PlaybackPageFrame(QWidget *page, int leftWidth, int controlBarHeight, QSize buttonIconSize,
                                     const std::function<QList<QWidget *>(QWidget *left)> &leading)
    : m_iconSize(buttonIconSize)
{
    page->resize(806, 695);
    // Passing page installs this as its layout, so the page must not have one yet.
    pageLayout = new QHBoxLayout(page);
    pageLayout->setObjectName(QStringLiteral("horizontalLayout"));
    pageLayout->setSpacing(0);
    pageLayout->setContentsMargins(0, 0, 0, 0);

    left = new QFrame(page);
    left->setObjectName(QStringLiteral("m_pLayoutLeft"));
    left->setFixedWidth(leftWidth);
    left->setFrameShape(QFrame::StyledPanel);
    left->setFrameShadow(QFrame::Raised);
    leftOuter = new QVBoxLayout(left);
    leftOuter->setObjectName(QStringLiteral("verticalLayout_2"));
    leftOuter->setContentsMargins(0, 0, 0, 5);
    leftBox = new QVBoxLayout;
    leftBox->setObjectName(QStringLiteral("verticalLayout"));
    leftBox->setContentsMargins(10, 5, 10, 0);
    // Called before the shared widgets are made, so the page's own rows also come first in the
    // default tab order. Without a function there are no extra rows.
    const QList<QWidget *> rows = leading ? leading(left) : QList<QWidget *>();
    fileTypeLabel = new QLabel(QStringLiteral("File Type:"), left);
    fileTypeLabel->setObjectName(QStringLiteral("m_pLbFileType"));
    fileTypeCombo = new ZkComboBox(left);
    fileTypeCombo->setObjectName(QStringLiteral("m_pCbFileType"));
    synchronousBox = new QCheckBox(QStringLiteral("Synchronous Playback"), left);
    synchronousBox->setObjectName(QStringLiteral("m_CkbSynchronous"));
    synchronousBox->setStyleSheet(QStringLiteral("QCheckBox:disabled\n{\n    color:rgb(60,60,60);\n}"));
    searchButton = new QPushButton(QStringLiteral("Search"), left);
    searchButton->setObjectName(QStringLiteral("m_pBtnSearch"));
    for (QWidget *row : rows)
        leftBox->addWidget(row);
    // The casts give the list a single element type, which the loop needs to deduce it.
    for (QWidget *row : {static_cast<QWidget *>(fileTypeLabel), static_cast<QWidget *>(fileTypeCombo),
                         static_cast<QWidget *>(synchronousBox), static_cast<QWidget *>(searchButton)})
        leftBox->addWidget(row);
    leftOuter->addLayout(leftBox);
    pageLayout->addWidget(left);

    right = new QVBoxLayout;
    right->setObjectName(QStringLiteral("m_pLayoutRight"));
    right->setSpacing(0);
    stack = new QStackedWidget(page);
    stack->setObjectName(QStringLiteral("m_pVideosStackedWidget"));
    controlBar = new QFrame(page);
    controlBar->setObjectName(QStringLiteral("m_pControlBar"));
    controlBar->setFixedHeight(controlBarHeight);
    controlBar->setAutoFillBackground(true);
    controlBar->setFrameShape(QFrame::StyledPanel);
    controlBar->setFrameShadow(QFrame::Raised);
    // The stretch of 1 gives the panes all spare height, while the control bar keeps its fixed
    // one.
    right->addWidget(stack, 1);
    right->addWidget(controlBar);
    pageLayout->addLayout(right, 1);

    strip = new QHBoxLayout(controlBar);
    strip->setObjectName(QStringLiteral("horizontalLayout_2"));
    strip->setSpacing(kStripSpacing);
    strip->setContentsMargins(0, 0, 0, 0);
    // The left one of the two spacers. The right one comes with addSpeedLabel(), and until then
    // the buttons sit against the right edge.
    strip->addSpacerItem(new QSpacerItem(125, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
}

// Buttons appear in the order of the calls. The name is read as Latin-1 and copied, so the
// caller's string need not outlive the call.
QToolButton *PlaybackPageFrame::addButton(const char *objectName)
{
    auto *button = new QToolButton(controlBar);
    button->setObjectName(QLatin1String(objectName));
    button->setIconSize(m_iconSize);
    button->setAutoRaise(true);
    strip->addWidget(button);
    return button;
}

QLabel *PlaybackPageFrame::addSpeedLabel()
{
    auto *speed = new QLabel(controlBar);
    speed->setObjectName(QStringLiteral("Speed"));
    // A fixed width keeps the buttons from shifting when the label's text changes.
    speed->setFixedWidth(kSpeedWidth);
    strip->addWidget(speed);
    // Closes the row: a button added after this would stand to the right of the spacer, apart from
    // the others.
    strip->addSpacerItem(new QSpacerItem(125, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    return speed;
}
