/*
 * Runs the page that lists maps as thumbnails and shows one map at a time on a canvas, next to a
 * channel tree and above a bar of buttons. The thumbnail grid, inside a scroll area, and the
 * canvas take turns on screen, and which of them is visible decides whether modify, delete and
 * tree clicks act on the selection or on the open map. Opening a map arrives from the grid as a
 * signal, is noted in the history the grid owns, and always starts in view mode. Edit mode, modify
 * and delete each ask for the e-map right at the moment of use. Showing the list closes nothing by
 * itself, so the paths that leave an open map call closeMap first.
 */
#include "widget_emap.h"
#include "emaptoast.h"

#include "widget_addemap.h"
#include "zkeditemapwidget.h"
#include "zkemap.h"
#include "zkemapforwordandbackup.h"
#include "zkemapimagefiles.h"
#include "zkemappreview.h"
#include "zkemapshowwidget.h"
#include "zkemaptable.h"
#include "zkemaptreeview.h"
#include "zkpiclable.h"

#include "common/appconfig.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkcuruserright.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupsmodel.h"
#include "db/zkrightactions.h"
#include "db/zkusersmodel.h"
#include "device/session/zksubsystemhooks.h"
#include "widgets/dialog_base.h"
#include "widgets/widget_confirmbox.h"
#include "widgets/zkitemdelegate.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The first two values are indexes for editionFlag; the others are text ids, given to uiText for
// titles and questions or to toast for short notices. More text ids stand as plain numbers in the
// constructor's button table.
constexpr int kAccentColourFlag = 48;
constexpr int kMapExportFlag = 34;
constexpr int kExportTitle = 102;
constexpr int kNoSelectionText = 1371;
constexpr int kDeleteMapText = 1372;
constexpr int kModifyMapTitle = 1373;
constexpr int kNoForwardText = 1376;
constexpr int kNoBackText = 1377;
constexpr int kEmapConfirmTitle = 1633;
constexpr int kExportedText = 3982;
constexpr int kNotExportedText = 3983;

QIcon skinIcon(const QString &name)
{
    return QIcon(Model_ServiceLocator::iconPath(name));
}

// Without an AppConfig instance every flag reads as false, so the page falls back to the plain
// colours and hides the export button.
bool editionFlag(int index)
{
    const AppConfig *config = AppConfig::instance();
    return config && config->flag(index);
}

} // namespace

// buildForm must come first, because everything after it uses the widgets it creates. The scroll
// area is the exception: it is made here and takes the grid over from the layout.
widget_Emap::widget_Emap(QWidget *parent)
    : QFrame(parent)
    , m_parentWindow(parent)
{
    buildForm();
    if (ZKGroupsModel *groups = Model_ServiceLocator::groupsModel())
        m_tree->setModel(groups);
    m_tree->setPage(this);
    // The history begins at the list, which is also the first view shown, so the two agree before
    // any map is opened.
    m_grid->history()->setCurrent(ZKEmapForwordAndBackup::kMapList);
    applyButtonSet(ListMode);

    {
        // The table object lives only for this block: it is needed just to read the ids of the
        // channels already placed on maps, which the model then marks.
        ZKEmapObjectTable objects;
        const QList<int> channels = objects.selectAllChannelIds();
        if (ZKGroupsModel *groups = Model_ServiceLocator::groupsModel())
            groups->markChannelsOnMap(channels);
    }
    // Replaces the name given in buildForm, so a style sheet selector or findChild must use this
    // one from here on.
    m_tree->setObjectName(QStringLiteral("TreeView"));
    m_tree->setHeaderHidden(true);
    m_tree->setAnimated(true);
    m_tree->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_tree->setItemDelegate(new ZkItemDelegateForHotSpot(m_tree));
    m_tree->setIconSize(QSize(25, 25));

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("EmappreviewScroll"));
    m_pShow->setObjectName(QStringLiteral("showorhide"));
    m_pTitlebar->setObjectName(QStringLiteral("EMapTitleBar"));
    const struct { QToolButton *button; int tip; const char *icon; } tools[] = {
        {m_pBackUpPicList, 1368, "emap-piclist"}, {m_pAddMap, 1367, "emap-add"},
        {m_pEditMap, 1362, "emap-modify"},        {m_pDelMap, 1361, "emap-del"},
        {m_pAddHotRegion, 1359, "emap-hot-region-add"}, {m_pModifyHotSPot, 1363, "emap-hotspot-modify"},
        {m_pDelhotSpot, 1360, "emap-hotspot-del"}, {m_pClearAlarm, 1366, "clear-alarm"},
        {m_pBackupParMap, 1364, "emap-previous"}, {m_pNext, 1365, "emap-next"}};
    // All ten tool buttons end up with the same object name, so one style rule can address them
    // together. Their separate names from buildForm are gone after this loop, and a findChild for
    // "m_pAddMap" no longer finds anything.
    for (const auto &t : tools) {
        t.button->setObjectName(QStringLiteral("controlbutton"));
        t.button->setToolTip(uiText(t.tip));
        t.button->setIconSize(QSize(30, 30));
        t.button->setIcon(skinIcon(QString::fromLatin1(t.icon)));
    }
    for (QPushButton *b : {m_pMapPreview, m_pMapEdit, m_pMapExport})
        b->setObjectName(QStringLiteral("EmapModelButton"));
    m_pMapPreview->setToolTip(uiText(1370));
    m_pMapEdit->setToolTip(uiText(1369));
    m_pMapExport->setText(uiText(2126));
    m_pMapEdit->setChecked(false);
    m_pMapPreview->setChecked(true);
    m_grid->show();
    m_canvas->hide();
    // buildForm put the grid straight into the row. It has to leave that layout before the scroll
    // area adopts it as its widget. Afterwards the grid itself stays shown and the code hides or
    // shows m_scroll instead, which is why the visibility tests ask m_scroll.
    m_lLayout->removeWidget(m_grid);
    m_scroll->setWidget(m_grid);
    m_scroll->setWidgetResizable(true);
    m_lLayout->addWidget(m_scroll);
    m_scroll->setAutoFillBackground(true);
    // The rule has no selector, so Qt applies it to the scroll area and to its child widgets too,
    // unless they have a style of their own.
    m_scroll->setStyleSheet(editionFlag(kAccentColourFlag)
                                ? QStringLiteral("background:rgb(255,255,255);border:1px solid rgb(1,193,172);")
                                : QStringLiteral("background:rgb(160,160,181);border:1px solid rgb(139,137,137);"));
    m_scroll->show();
    // applyButtonSet has no row for the export button, so this choice holds in every mode.
    m_pMapExport->setVisible(editionFlag(kMapExportFlag));

    connect(m_pShow, &QPushButton::clicked, this, &widget_Emap::showTree);
    connect(m_pMapPreview, &QPushButton::clicked, this, &widget_Emap::showMapPreview);
    connect(m_pMapEdit, &QPushButton::clicked, this, &widget_Emap::showMapEdit);
    connect(m_pMapExport, &QPushButton::clicked, this, &widget_Emap::exportMap);
    connect(m_pBackUpPicList, &QToolButton::clicked, this, &widget_Emap::showPicList);
    connect(m_grid, &ZKEmapPreview::editEmapRequest, this, &widget_Emap::editEmapResponse);
    connect(m_canvas, &ZKEditEmapWidget::showEditEmapObjectButton, this, &widget_Emap::showEditEmapObjectButton);
    connect(m_canvas, &ZKEditEmapWidget::jumpTOTargetMap, this, &widget_Emap::jumpTOTargetMapRes);
    // A double click on the map asks for the modify dialog through a slot that checks the right,
    // never straight through the (perhaps disabled) button.
    connect(m_canvas, &ZKEditEmapWidget::modifyMapReq, this, &widget_Emap::modifyMapFromCanvas);
    connect(m_canvas, &ZKEditEmapWidget::pressEmaoObjectReq, this, &widget_Emap::pressObjectResponse);
    connect(m_pBackupParMap, &QToolButton::clicked, this, &widget_Emap::backup);
    connect(m_pNext, &QToolButton::clicked, this, &widget_Emap::next);
    connect(m_pAddMap, &QToolButton::clicked, this, &widget_Emap::addMap);
    connect(m_pDelMap, &QToolButton::clicked, this, &widget_Emap::deleteMap);
    connect(m_pEditMap, &QToolButton::clicked, this, &widget_Emap::modifyEmapResponse);
    connect(m_pModifyHotSPot, &QToolButton::clicked, m_canvas, &ZKEditEmapWidget::modifyEmapObject);
    connect(m_pDelhotSpot, &QToolButton::clicked, m_canvas, qOverload<>(&ZKEditEmapWidget::deleteEmapObject));
    connect(m_pAddHotRegion, &QToolButton::clicked, m_canvas, &ZKEditEmapWidget::addHotRegion);
    connect(m_tree, &QTreeView::clicked, this, &widget_Emap::pressTreeChannel);
    connect(m_pClearAlarm, &QToolButton::clicked, m_canvas, &ZKEditEmapWidget::clearAllAlarm);
    connect(m_grid, &ZKEmapPreview::deleteEmapUpdateTree, m_canvas, &ZKEditEmapWidget::deleteEmapUpdateTree);
    // With no users model there is no signal to follow, and the page keeps the state applyRights
    // gives it below.
    if (ZKUsersModel *users = Model_ServiceLocator::usersModel())
        connect(users, &ZKUsersModel::curUserChangeSingal, this, &widget_Emap::curUserChangeRes);

    applyRights();
    m_pMapPreview->setText(uiText(1357));
    m_pMapEdit->setText(uiText(1358));
    if (editionFlag(kAccentColourFlag)) {
        m_pMapPreview->setStyleSheet(QStringLiteral("color:rgb(0,175,152)"));
        m_pMapEdit->setStyleSheet(QStringLiteral("color:rgb(0,175,152)"));
    }
}

// The canvas is a child widget and is deleted only by the base class destructor, after this body,
// so it can still close its map here.
widget_Emap::~widget_Emap()
{
    m_canvas->closeMap();
}

// Creates the widgets and layouts with placeholder texts; the constructor sets the final texts,
// icons and connections. The title bar is added after the row of tree and views, which puts it at
// the bottom of the page.
void widget_Emap::buildForm()
{
    resize(743, 619);
    setWindowTitle(QStringLiteral("Form"));
    m_verticalLayout = new QVBoxLayout(this);
    m_verticalLayout->setObjectName(QStringLiteral("m_verticalLayout"));
    m_verticalLayout->setSpacing(0);
    m_verticalLayout->setContentsMargins(0, 0, 0, 0);
    // Made without a parent: addLayout further down hands it to the vertical layout, which then
    // owns it. The layout of the mode buttons is handled the same way.
    m_lLayout = new QHBoxLayout;
    m_lLayout->setObjectName(QStringLiteral("m_lLayout"));
    m_lLayout->setSpacing(0);
    m_tree = new ZKEmapTreeView(this);
    m_tree->setObjectName(QStringLiteral("m_pTreeView"));
    m_tree->setMinimumSize(200, 0);
    m_tree->setMaximumWidth(200);
    m_pShow = new QPushButton(this);
    m_pShow->setObjectName(QStringLiteral("m_pShow"));
    m_pShow->setMinimumSize(10, 0);
    m_pShow->setMaximumWidth(10);
    m_pShow->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    m_pShow->setCheckable(true);
    m_pShow->setIcon(skinIcon(QStringLiteral("hide")));
    m_grid = new ZKEmapPreview(this);
    m_grid->setObjectName(QStringLiteral("widget"));
    m_canvas = new ZKEditEmapWidget(this);
    m_canvas->setObjectName(QStringLiteral("widget_2"));
    m_lLayout->addWidget(m_tree);
    m_lLayout->addWidget(m_pShow);
    m_lLayout->addWidget(m_canvas);
    m_lLayout->addWidget(m_grid);
    m_verticalLayout->addLayout(m_lLayout);

    m_pTitlebar = new QFrame(this);
    m_pTitlebar->setObjectName(QStringLiteral("m_pTitlebar"));
    m_pTitlebar->setMinimumSize(5, 40);
    m_pTitlebar->setFrameShape(QFrame::StyledPanel);
    m_pTitlebar->setFrameShadow(QFrame::Raised);
    auto *bar = new QHBoxLayout(m_pTitlebar);
    bar->setObjectName(QStringLiteral("horizontalLayout_2"));
    auto *modes = new QHBoxLayout;
    modes->setObjectName(QStringLiteral("horizontalLayout_3"));
    const auto modeButton = [this](const char *name, const QString &text, bool checkable) {
        auto *b = new QPushButton(text, m_pTitlebar);
        b->setObjectName(QString::fromLatin1(name));
        b->setMinimumSize(80, 30);
        b->setMaximumSize(150, 30);
        b->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        b->setCheckable(checkable);
        return b;
    };
    m_pMapPreview = modeButton("m_pMapPreview", QStringLiteral("Map Preview"), true);
    m_pMapEdit = modeButton("m_pMapEdit", QStringLiteral("Edit Map"), true);
    m_pMapExport = modeButton("m_pMapExport", QStringLiteral("PushButton"), false);
    modes->addWidget(m_pMapPreview);
    modes->addWidget(m_pMapEdit);
    modes->addWidget(m_pMapExport);
    bar->addLayout(modes);
    bar->addItem(new QSpacerItem(88, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // Each call also appends the button to the bar, so the order of the calls below is the order
    // on screen.
    const auto toolButton = [this, bar](const char *name, const char *text) {
        auto *b = new QToolButton(m_pTitlebar);
        b->setObjectName(QString::fromLatin1(name));
        b->setFixedSize(30, 30);
        b->setText(QString::fromLatin1(text));
        bar->addWidget(b);
        return b;
    };
    m_pBackUpPicList = toolButton("m_pBackUpPicList", "B_L");
    m_pAddMap = toolButton("m_pAddMap", "E_a");
    m_pEditMap = toolButton("m_pEditMap", "E_m");
    m_pDelMap = toolButton("m_pDelMap", "E_d");
    m_pAddHotRegion = toolButton("m_pAddHotRegion", "O_a");
    m_pModifyHotSPot = toolButton("m_pModifyHotSPot", "O_m");
    m_pDelhotSpot = toolButton("m_pDelhotSpot", "O_d");
    m_pClearAlarm = toolButton("m_pClearAlarm", "C_A");
    m_pBackupParMap = toolButton("m_pBackupParMap", "B_p");
    m_pNext = toolButton("m_pNext", "N");
    bar->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_verticalLayout->addWidget(m_pTitlebar);
}

// Sets button visibility only; the canvas's edit mode and the checked marks are left to the
// callers. The two hot spot buttons are hidden in every column, so a mode change clears them until
// showEditEmapObjectButton brings them back.
void widget_Emap::applyButtonSet(Mode mode)
{
    // S shows, H hides, '.' keeps.
    const struct { QWidget *button; char set[3]; } rows[] = {
        {m_pMapPreview, {'H', 'S', 'S'}},   {m_pMapEdit, {'H', 'S', 'S'}},      {m_pAddMap, {'S', 'H', 'H'}},
        {m_pEditMap, {'S', 'H', 'S'}},      {m_pDelMap, {'S', 'H', 'S'}},       {m_pAddHotRegion, {'H', 'H', 'S'}},
        {m_pModifyHotSPot, {'H', 'H', 'H'}}, {m_pDelhotSpot, {'H', 'H', 'H'}},  {m_pClearAlarm, {'H', 'S', 'H'}},
        {m_pBackUpPicList, {'H', 'S', 'S'}}, {m_pBackupParMap, {'H', 'S', 'H'}}, {m_pNext, {'H', '.', '.'}},
    };
    for (const auto &row : rows) {
        // The number behind mode picks the column, so the Mode values must run from 0 to 2 in the
        // order of the columns. For m_pNext, 0 gives 'H' and hides it, while 1 and 2 give '.' and
        // leave it as it was, because its visibility follows the history.
        const char c = row.set[mode];
        if (c == 'S')
            row.button->show();
        else if (c == 'H')
            row.button->hide();
    }
}

// Changes buttons only. Unlike showMapEdit it asks for no right and leaves the canvas's edit mode
// and the checked marks alone.
void widget_Emap::showMapEditButtons()
{
    m_pEditMap->show();
    m_pDelMap->show();
    m_pAddHotRegion->show();
    m_pClearAlarm->hide();
}

// With tell set, a missing right is reported to the operator; without it the answer is silent, as
// a double click on the map needs.
bool widget_Emap::hasEmapRight(bool tell) const
{
    return tell ? ZKRights::check(ZKRights::EmapEdit) : ZKRights::allows(ZKRights::EmapEdit);
}

// A lacking right is told by each button when clicked, not by grey buttons.
void widget_Emap::applyRights()
{
    for (QWidget *b : std::initializer_list<QWidget *>{
             m_pMapPreview, m_pMapEdit, m_pMapExport, m_pBackUpPicList, m_pAddMap, m_pEditMap, m_pDelMap,
             m_pAddHotRegion, m_pModifyHotSPot, m_pDelhotSpot, m_pClearAlarm, m_pBackupParMap})
        b->setEnabled(true);
    m_canvas->setEditMode(false);
}

// The right was asked for the previous user when edit mode was entered, so a change of user takes
// the canvas out of it and the next attempt asks again.
void widget_Emap::curUserChangeRes()
{
    applyRights();
}

// Returns the id of the open map, kMapList when the list is on show, or else the history's current
// entry, for instance when the canvas is visible but holds no map.
int widget_Emap::currentMapId() const
{
    // What is on show is what a restart shows again; the history only says where Back goes.
    if (m_canvas->isVisibleTo(this) && m_canvas->currentMap() && m_canvas->currentMap()->emap())
        return int(m_canvas->currentMap()->emap()->ID);
    // isVisibleTo(this) ignores whether the page itself is on screen. With the page hidden,
    // isVisible() would be false for both views and the answer would wrongly fall through to the
    // history.
    if (m_scroll->isVisibleTo(this))
        return ZKEmapForwordAndBackup::kMapList;
    return m_grid->history()->current();
}

// Passes false, as for a link on a map: this is a new step. Only next() and backup() pass true,
// since they have already moved within the history.
void widget_Emap::showMapById(int id)
{
    m_grid->openMapById(id, false);
}

void widget_Emap::closePreviewWindow()
{
    m_canvas->closePreviewWindow();
}

// Goes by the tree's real visibility and ignores the button's checked state, so the two cannot
// drift apart. The icon names what the next click will do.
void widget_Emap::showTree(bool)
{
    if (m_tree->isVisibleTo(this)) {
        m_tree->hide();
        m_pShow->setIcon(skinIcon(QStringLiteral("show")));
    } else {
        m_tree->show();
        m_pShow->setIcon(skinIcon(QStringLiteral("hide")));
    }
}

void widget_Emap::showMapPreview(bool)
{
    applyButtonSet(ViewMode);
    m_canvas->setEditMode(false);
    // The marks are inverted: the button of the active mode is unchecked and the other one
    // checked. Both are set explicitly because a click has already toggled the pressed button by
    // the time this slot runs.
    m_pMapPreview->setChecked(false);
    m_pMapEdit->setChecked(true);
}

void widget_Emap::showMapEdit(bool)
{
    if (!hasEmapRight(true)) {
        // In view mode the edit button is checked and the click has just unchecked it. Setting it
        // again restores the look of view mode, and neither canvas nor buttons have changed yet.
        m_pMapEdit->setChecked(true);
        return;
    }
    applyButtonSet(EditMode);
    m_canvas->setEditMode(true);
    m_pMapPreview->setChecked(true);
    m_pMapEdit->setChecked(false);
}

// Only swaps the views and buttons. Closing the open map and recording the step in the history are
// up to the caller.
void widget_Emap::showList()
{
    m_scroll->show();
    m_canvas->hide();
    applyButtonSet(ListMode);
    // Must follow applyButtonSet, whose list set hides Back. Whoever arrives here has come from
    // another view, so Back is offered again.
    m_pBackupParMap->show();
    m_pNext->hide();
}

// Puts the given map on the canvas. A label without a record is ignored and the present view
// stays.
void widget_Emap::editEmapResponse(ZKPicLable *picLable, bool fromHistory)
{
    if (!picLable || !picLable->emap())
        return;
    // A step taken by Back or Forward is already in the history. Pushing it again would record the
    // same visit as a new one.
    if (!fromHistory)
        m_grid->history()->push(int(picLable->emap()->ID));
    m_pBackupParMap->show();
    m_pNext->hide();
    m_pMapPreview->setChecked(true);
    m_pMapEdit->setChecked(false);
    // Measured before the scroll area is hidden: it fills the space the canvas is about to take,
    // while the canvas, still hidden, may not have been laid out to that size yet.
    const int aw = m_scroll->width(), ah = m_scroll->height();
    // One map is shown at a time: the one shown now is closed (stored, and no longer marked
    // open), or after adding several maps the earlier ones would stay "already open".
    if (m_canvas->currentMap() && m_canvas->currentMap() != picLable)
        m_canvas->closeMap();
    m_scroll->hide();
    m_canvas->show();
    showMapPreview(true);
    if (!m_canvas->openMap(picLable, aw, ah)) {
        // The map's image is missing or unreadable: back to the list.
        m_grid->history()->push(ZKEmapForwordAndBackup::kMapList);
        showList();
    }
}

// Here the return to the list counts as a step of its own, so Back can lead to the map just left.
void widget_Emap::showPicList()
{
    m_grid->history()->push(ZKEmapForwordAndBackup::kMapList);
    m_canvas->closeMap();
    showList();
}

void widget_Emap::jumpTOTargetMapRes(int mapId, bool)
{
    m_canvas->closeMap();
    m_grid->openMapById(mapId, false);
    // closeMap ran first, so a current map at this point can only be the newly opened one.
    if (!m_canvas->currentMap())
        showList(); // the linked map is gone
}

// The history answers in three ways: a value of 0 or more is a map id, so 7 opens map 7; kNowhere
// means there is no step to take; any other negative value stands for the list, which needs work
// only when it is not already showing.
void widget_Emap::next()
{
    ZKEmapForwordAndBackup *history = m_grid->history();
    const int v = history->next();
    if (v >= 0) {
        m_canvas->closeMap();
        m_grid->openMapById(v, true);
    } else if (v == ZKEmapForwordAndBackup::kNowhere) {
        toast(kNoForwardText);
        m_pBackupParMap->show();
        m_pNext->hide();
        return;
    } else if (!m_scroll->isVisibleTo(this)) {
        m_canvas->closeMap();
        showList();
    }
    // Has to come last, because both editEmapResponse and showList hide Next on the way, even when
    // more forward steps remain.
    m_pNext->setVisible(history->canGoForward());
    m_pBackupParMap->show();
}

// The mirror of next(), with the same three kinds of answer from the history.
void widget_Emap::backup()
{
    ZKEmapForwordAndBackup *history = m_grid->history();
    const int v = history->back();
    if (v >= 0) {
        m_canvas->closeMap();
        m_grid->openMapById(v, true);
    } else if (v == ZKEmapForwordAndBackup::kNowhere) {
        toast(kNoBackText);
        m_pBackupParMap->hide();
        m_pNext->show();
        return;
    } else if (!m_scroll->isVisibleTo(this)) {
        m_canvas->closeMap();
        showList();
    }
    // Set after the view has changed, since editEmapResponse and showList both show Back
    // regardless of the history. Next is shown without asking, because a step back leaves
    // somewhere to go forward to.
    m_pBackupParMap->setVisible(history->canGoBack());
    m_pNext->show();
}

// The canvas asks for this when its object buttons should appear or go. Flag 0 dresses them for a
// hot spot and 1 for a hot region; any other value shows them with the icons they last had.
void widget_Emap::showEditEmapObjectButton(bool isShow, int flag)
{
    if (!isShow) {
        m_pModifyHotSPot->hide();
        m_pDelhotSpot->hide();
        return;
    }
    m_pModifyHotSPot->show();
    m_pDelhotSpot->show();
    if (flag == 0) {
        m_pModifyHotSPot->setIcon(skinIcon(QStringLiteral("emap-hotspot-modify")));
        m_pModifyHotSPot->setToolTip(uiText(1363));
        m_pDelhotSpot->setIcon(skinIcon(QStringLiteral("emap-hotspot-del")));
        m_pDelhotSpot->setToolTip(uiText(1360));
    } else if (flag == 1) {
        m_pModifyHotSPot->setIcon(skinIcon(QStringLiteral("emap-hot-region-modify")));
        m_pModifyHotSPot->setToolTip(uiText(1374));
        m_pDelhotSpot->setIcon(skinIcon(QStringLiteral("emap-hot-region-del")));
        m_pDelhotSpot->setToolTip(uiText(1375));
    }
}

void widget_Emap::pressTreeChannel(QModelIndex index)
{
    auto *groups = qobject_cast<ZKGroupsModel *>(m_tree->model());
    // This test must precede the cast below: internalPointer carries no type, and only for a
    // channel item may it be read as a ZKGroupChannel.
    if (!groups || groups->itemType(index) != ZKGroupsModel::ChannelItem)
        return;
    const int channelId = int(static_cast<ZKGroupChannel *>(index.internalPointer())->ID);
    // On the list the click highlights the maps that hold the channel; on an open map it selects
    // the channel's object. If both views or neither are visible, nothing happens.
    if (m_scroll->isVisibleTo(this) && !m_canvas->isVisibleTo(this))
        m_grid->highlightMapsOfChannel(channelId);
    else if (!m_scroll->isVisibleTo(this) && m_canvas->isVisibleTo(this))
        m_canvas->selectObjectOfChannel(channelId);
}

// The reverse of pressTreeChannel: an object pressed on the map is found in the tree. An id that
// is not on the open map yields a null channel and is ignored.
void widget_Emap::pressObjectResponse(int channelId)
{
    ZKGroupChannel *channel = m_canvas->channelsOnMap().value(channelId);
    auto *groups = qobject_cast<ZKGroupsModel *>(m_tree->model());
    if (!channel || !groups)
        return;
    const QModelIndex index = groups->indexOfChannel(channel);
    if (!index.isValid())
        return;
    // The channel's parent is its device and the device's parent is the group. Both are opened,
    // outer one first, so that the channel's row can be seen.
    const QModelIndex device = index.parent();
    const QModelIndex group = device.parent();
    if (group.isValid() && !m_tree->isExpanded(group))
        m_tree->expand(group);
    if (device.isValid() && !m_tree->isExpanded(device))
        m_tree->expand(device);
    // Changing the current index does not emit clicked, so this does not call pressTreeChannel and
    // bounce back to the canvas.
    m_tree->setCurrentIndex(index);
}

void widget_Emap::addMap()
{
    m_grid->addEmapResponse(); // asks the right itself, as the empty list's button does
}

void widget_Emap::modifyMapFromCanvas()
{
    // Asked by a double click on the map; without the right it is silently ignored.
    if (hasEmapRight(false))
        modifyEmapResponse();
}

void widget_Emap::modifyEmapResponse()
{
    if (!hasEmapRight(true))
        return;
    ZKPicLable *label = nullptr;
    // Remembered before the dialog runs, so the result goes to the view from which the operator
    // asked.
    const bool gridShown = m_scroll->isVisibleTo(this);
    if (gridShown) {
        if (!m_grid->selection()) {
            toast(kNoSelectionText);
            return;
        }
        label = m_grid->selection()->picLabel();
    } else {
        label = m_canvas->currentMap();
        if (!label)
            return;
    }
    auto *content = new Widget_AddEmap(label, this);
    QObject *result = nullptr;
    int code = ResultCancel;
    {
        Dialog_Base frame(content, uiText(kModifyMapTitle), nullptr, true);
        frame.activateWindow();
        code = frame.exec();
        // Fetched while the frame still exists. The record it points to must outlive the frame, as
        // it is used after this block and deleted at the end of the method.
        result = frame.resultObject();
    }
    auto *changed = qobject_cast<ZKEmap *>(result);
    if (code == ResultAccept && changed) {
        if (gridShown) {
            m_grid->updateThumbnail(changed);
        } else if (m_canvas->isVisibleTo(this)) {
            // The canvas is reloaded only if the grid reports success; otherwise it keeps showing
            // the map as it was.
            const bool stored = m_grid->updateThumbnail(changed);
            if (stored)
                m_canvas->reloadMap(*changed);
        }
    }
    // This method owns the returned record, whether or not it was applied. After a cancel the
    // pointer may be null, which delete accepts.
    delete changed;
}

void widget_Emap::deleteMap()
{
    if (!hasEmapRight(true))
        return;
    const bool gridShown = m_scroll->isVisibleTo(this);
    if (gridShown && !m_grid->selection()) {
        toast(kNoSelectionText);
        return;
    }
    int code = ResultCancel;
    {
        Dialog_Base frame(new Widget_ConfirmBox(uiText(kDeleteMapText)), uiText(kEmapConfirmTitle), nullptr, true);
        frame.activateWindow();
        code = frame.exec();
    }
    // The confirm box answers yes with ResultDone, not with ResultAccept as the modify dialog
    // does. Any other code leaves the map alone.
    if (code != ResultDone)
        return;
    if (gridShown) {
        m_grid->deleteSelectedMap();
        m_canvas->forgetMap();
    } else if (m_canvas->isVisibleTo(this)) {
        // deleteSelectedMap works on the grid's selection, so the open map's thumbnail must be
        // found and selected first. The label is read before showPicList closes the map. If no
        // thumbnail matches, the selection is cleared and nothing is deleted, but the page still
        // returns to the list.
        ZKPicLable *shown = m_canvas->currentMap();
        ZKEmapShowWidget *thumbnail = nullptr;
        for (ZKEmapShowWidget *t : m_grid->thumbnails())
            if (shown && t->picLabel() == shown)
                thumbnail = t;
        m_grid->setSelection(thumbnail);
        showPicList();
        if (thumbnail)
            m_grid->deleteSelectedMap();
        m_canvas->forgetMap();
    }
    m_grid->history()->push(ZKEmapForwordAndBackup::kMapList);
    m_pBackupParMap->show();
    m_pNext->hide();
}

// Copies the files directly inside source, hidden ones included, and skips subfolders. It stops at
// the first failure and leaves what was copied so far in place. A source without files still
// counts as success.
bool widget_Emap::copyMapFolder(const QString &source, const QString &target, bool replace)
{
    QDir to(target);
    if (!to.exists() && !QDir().mkpath(to.absolutePath()))
        return false;
    const QFileInfoList entries = QDir(source).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo &entry : entries) {
        if (entry.isDir())
            continue;
        const QString destination = to.absoluteFilePath(entry.fileName());
        // QFile::copy refuses to overwrite, so an existing file has to go first. With replace
        // false, a name already present in target makes the copy fail and the method return false.
        if (replace && QFile::exists(destination))
            QFile::remove(destination);
        if (!QFile::copy(entry.absoluteFilePath(), destination))
            return false;
    }
    return true;
}

// Export changes no map: it stays usable without the e-map right, as Next and the tree toggle do.
bool widget_Emap::exportMapTo(const QString &folder)
{
    // An empty folder name is refused before any copying and ends in the same notice as a failed
    // copy.
    const bool ok = !folder.isEmpty() && copyMapFolder(ZKEmapImageFiles::imageFolder(), folder, true);
    toast(ok ? kExportedText : kNotExportedText);
    return ok;
}

void widget_Emap::exportMap()
{
    auto *dialog = new QFileDialog(nullptr, QString(), QString(), QString());
    // The file dialog is placed inside Dialog_Base as an ordinary widget, which works only with
    // Qt's own dialog, not with the one of the platform.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setDirectory(QDir::homePath());
    QString folder;
    int code = ResultCancel;
    {
        Dialog_Base frame(dialog, uiText(kExportTitle), nullptr, true);
        code = frame.exec();
        if (code == ResultAccept) {
            const QStringList chosen = dialog->selectedFiles();
            // With nothing selected, the folder the dialog is currently showing is taken. The path
            // is copied out here, while the frame and its content still exist.
            folder = chosen.isEmpty() ? dialog->directory().absolutePath() : QDir(chosen.first()).absolutePath();
        }
    }
    // A cancelled dialog ends without any notice, whereas exportMapTo always reports an outcome.
    if (code == ResultAccept)
        exportMapTo(folder);
}
