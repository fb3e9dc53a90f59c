/*
 * Builds the file page and wires it together: a device tree at the left, a narrow button that
 * folds it away, and two search tabs above a bar with delete and save-as. The constructor lays out
 * the form first, then adds the tree and the tabs, and connects the signals last. Delete and
 * save-as are handed to the search view of the current tab, which does the work. The tree's
 * enabled state follows the search mode of that same tab.
 */
#include "widget_filemanagement.h"

#include "capturesearchwidget.h"
#include "videosearchwidget.h"

#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkgroupsmodel.h"
#include "widgets/zkitemdelegate.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QPushButton>
#include <QSpacerItem>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {
constexpr int kPicturesTab = 1008;
constexpr int kVideosTab = 1009;
// Used as both minimum and maximum width, so the side panel cannot be resized.
constexpr int kSidePanelWidth = 205;
constexpr int kActionButton = 35;
constexpr int kActionIcon = 33;
} // namespace

Widget_FileManagement::Widget_FileManagement(QWidget *parent)
    : QFrame(parent)
    , m_parentWindow(parent)
{
    // Has to come first: it creates the buttons, the tab widget and the layout that the rest of
    // the constructor uses.
    setupUi();
    // The panel starts out visible, and the icon names what the next click will do.
    setShowHideIcon(QStringLiteral("hide"));
    // Replaces the object name given in setupUi(), so a style rule or lookup by name has to use
    // this one.
    m_btnShow->setObjectName(QStringLiteral("showorhide"));

    m_channelTree = new QTreeView(this);
    m_channelTree->setAnimated(true);
    m_channelTree->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The header is hidden below but still sets the column width: sized to its contents and not
    // stretched, a long name makes the tree scroll sideways instead of being cut off.
    m_channelTree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_channelTree->header()->setStretchLastSection(false);
    m_channelTree->setHeaderHidden(true);
    m_channelTree->setFocusPolicy(Qt::NoFocus);
    m_channelTree->setIconSize(QSize(25, 25));
    // A view does not own its delegate; the tree as parent is what frees it.
    m_channelTree->setItemDelegate(new ZkItemDelegate(m_channelTree));
    m_channelTree->setModel(Model_ServiceLocator::groupsModel());
    // The layout belongs to the side panel, so the tree becomes a child of that panel and is
    // hidden and shown with it.
    m_groupLayout->addWidget(m_channelTree, 1);
    m_groupLayout->setSpacing(3);

    m_deleteBtn->setIcon(QIcon(Model_ServiceLocator::iconPath(QStringLiteral("delete-icon"))));
    m_saveAsBtn->setIcon(QIcon(Model_ServiceLocator::iconPath(QStringLiteral("Save-icon"))));
    for (QToolButton *button : {m_deleteBtn, m_saveAsBtn}) {
        button->setFixedSize(kActionButton, kActionButton);
        button->setIconSize(QSize(kActionIcon, kActionIcon));
    }

    m_pictureView = new CaptureSearchWidget(this);
    m_videoView = new VideoSearchWidget(this);
    m_tabWidget->addTab(m_pictureView, uiText(kPicturesTab));
    m_tabWidget->addTab(m_videoView, uiText(kVideosTab));

    // The slots take no arguments, so the checked flag of clicked() and the index of
    // currentChanged() are dropped.
    connect(m_deleteBtn, &QToolButton::clicked, this, &Widget_FileManagement::deleteFiles);
    connect(m_saveAsBtn, &QToolButton::clicked, this, &Widget_FileManagement::savaAs);
    connect(m_btnShow, &QPushButton::clicked, this, &Widget_FileManagement::showOrHideWidget);
    connect(m_channelTree, &QTreeView::clicked, m_pictureView, &FileSearchWidget::doTreeItemClicked);
    connect(m_channelTree, &QTreeView::clicked, m_videoView, &FileSearchWidget::doTreeItemClicked);
    connect(m_pictureView, &FileSearchWidget::checkStatusRequest, this, &Widget_FileManagement::checkStatus);
    connect(m_videoView, &FileSearchWidget::checkStatusRequest, this, &Widget_FileManagement::checkStatus);
    // Connected after both tabs were added, so the change of tab caused by adding the first one
    // does not call checkStatus().
    connect(m_tabWidget, &QTabWidget::currentChanged, this, &Widget_FileManagement::checkStatus);
}

Widget_FileManagement::~Widget_FileManagement() = default;

// Creates the fixed form: row 0 of the grid holds the side panel, the fold button and the tabs,
// row 1 the action buttons. In row 0 only the tabs have a stretch factor, so they take the width
// that a hidden panel gives up.
void Widget_FileManagement::setupUi()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("Widget_FileManagement"));
    resize(630, 496);
    setWindowTitle(QStringLiteral("Form"));

    auto *grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout_3"));
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(0);

    auto *row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("horizontalLayout_2"));
    row->setSpacing(0);
    m_groupTreeWidget = new QFrame(this);
    m_groupTreeWidget->setObjectName(QStringLiteral("m_pGroupTreeWidget"));
    m_groupTreeWidget->setMinimumWidth(kSidePanelWidth);
    m_groupTreeWidget->setMaximumWidth(kSidePanelWidth);
    m_groupTreeWidget->setFrameShape(QFrame::StyledPanel);
    m_groupTreeWidget->setFrameShadow(QFrame::Raised);
    auto *panelGrid = new QGridLayout(m_groupTreeWidget);
    panelGrid->setObjectName(QStringLiteral("gridLayout"));
    panelGrid->setSpacing(0);
    panelGrid->setContentsMargins(0, 0, 0, 0);
    m_groupLayout = new QVBoxLayout;
    m_groupLayout->setObjectName(QStringLiteral("m_pGroupLayout"));
    m_groupLayout->setSpacing(0);
    panelGrid->addLayout(m_groupLayout, 0, 0);
    row->addWidget(m_groupTreeWidget);

    m_btnShow = new QPushButton(this);
    m_btnShow->setObjectName(QStringLiteral("m_pBtnShow"));
    m_btnShow->setMaximumWidth(10);
    m_btnShow->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Expanding);
    m_btnShow->setIconSize(QSize(8, 8));
    row->addWidget(m_btnShow);

    m_tabWidget = new QTabWidget(this);
    m_tabWidget->setObjectName(QStringLiteral("tabWidget"));
    row->addWidget(m_tabWidget, 1);
    grid->addLayout(row, 0, 0);

    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    auto *buttons = new QGridLayout(frame);
    buttons->setObjectName(QStringLiteral("gridLayout_2"));
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setHorizontalSpacing(20);
    buttons->setVerticalSpacing(5);
    // This spacer and its twin in column 3 expand equally and keep the two buttons in the middle.
    buttons->addItem(new QSpacerItem(247, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 0);
    m_deleteBtn = new QToolButton(frame);
    m_deleteBtn->setObjectName(QStringLiteral("m_pDeleteBtn"));
    m_deleteBtn->setText(QStringLiteral("..."));
    buttons->addWidget(m_deleteBtn, 0, 1);
    m_saveAsBtn = new QToolButton(frame);
    m_saveAsBtn->setObjectName(QStringLiteral("m_pSaveAsBtn"));
    m_saveAsBtn->setText(QStringLiteral("..."));
    buttons->addWidget(m_saveAsBtn, 0, 2);
    buttons->addItem(new QSpacerItem(247, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 3);
    grid->addWidget(frame, 1, 0);
}

void Widget_FileManagement::setShowHideIcon(const QString &name)
{
    // The name is kept because the icon built from it cannot be relied on to give it back;
    // showHideIconName() reads it.
    m_showHideIcon = name;
    m_btnShow->setIcon(QIcon(Model_ServiceLocator::iconPath(name)));
}

void Widget_FileManagement::deleteFiles()
{
    // The cast gives null when there is no current tab or it is not a search view, and the click
    // then does nothing.
    if (auto *view = qobject_cast<FileSearchWidget *>(m_tabWidget->currentWidget()))
        view->deleteSelectedFiles();
}

void Widget_FileManagement::savaAs()
{
    if (auto *view = qobject_cast<FileSearchWidget *>(m_tabWidget->currentWidget()))
        view->saveSelectedFiles();
}

void Widget_FileManagement::showOrHideWidget()
{
    // isHidden() tells whether the panel itself was hidden, whereas isVisible() would also be
    // false while the whole page is not on screen.
    if (m_groupTreeWidget->isHidden()) {
        setShowHideIcon(QStringLiteral("hide"));
        m_groupTreeWidget->show();
    } else {
        setShowHideIcon(QStringLiteral("show"));
        m_groupTreeWidget->hide();
    }
}

void Widget_FileManagement::checkStatus()
{
    // Either tab may have sent the signal, but only the tab shown counts: a change of mode in the
    // other one leaves the tree as it is until that tab is selected, which calls this again.
    auto *view = qobject_cast<FileSearchWidget *>(m_tabWidget->currentWidget());
    m_channelTree->setEnabled(!(view && view->searchOption() == FileSearchWidget::SearchOrphans));
}
