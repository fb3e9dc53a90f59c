/*
 * Builds the camera control panel and turns operator input into request signals for movement,
 * presets and cruise; it sends nothing itself beyond those signals. Pad buttons are watched
 * through an event filter, because a movement must start on press and end on release, while the
 * other controls use ordinary clicks. Two sets of preset and cruise controls are created, and an
 * application flag decides which set stays visible and which one supplies the preset index. After
 * a preset request, markPresetSet and markPresetCleared update the name column of the table. A
 * small confirmation form for clearing a preset is defined at the end.
 */
#include "widget_mainview_ptz.h"

#include "livesupport.h"

#include "common/appconfig.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "widgets/dialog_base.h"
#include "common/skinfont.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kBrandEditionFlag = 18;

// Keys into the text table, resolved through uiText when the widgets are filled.
constexpr int kTextAutoScan = 1051;
constexpr int kTextPreset = 1052;
constexpr int kTextCruise = 1053;
constexpr int kTextPresetClear = 1045;
constexpr int kTextPresetSet = 1046;
constexpr int kTextPresetCall = 1047;
constexpr int kTextCruiseStart = 1048;
constexpr int kTextCruiseStop = 1049;
constexpr int kTextPresetColumn = 1055;
constexpr int kTextNameColumn = 448; // "Name"; text 0 is the program's name
constexpr int kTextConfirmTitle = 1059;
constexpr int kTextConfirmQuestion = 1404;
constexpr int kTextYes = 1498;
constexpr int kTextCancel = 1496;

constexpr int kCellSize = 32;
constexpr int kIconSize = 15;
constexpr int kCompactIconSize = 25;

// One cell of either pad. The name doubles as the key in m_padButtons, so the lookups by literal
// name further down depend on it staying the same.
struct PadSpec
{
    const char *name;
    int row;
    int column;
    const char *icon;
    const char *compactIcon; // null: the cell keeps its icon in both layouts
    quint32 command;         // 0: not a press-and-release button
};

// Direction grid, auto scan in its centre.
constexpr PadSpec kDirections[] = {
    {"left_top_left", 0, 0, "mainview_ptz_upperleft", nullptr, Widget_MainView_PTZ::UpLeft},
    {"left_top_above", 0, 1, "mainview_ptz_up", nullptr, Widget_MainView_PTZ::Up},
    {"left_top_right", 0, 2, "mainview_ptz_upperright", nullptr, Widget_MainView_PTZ::UpRight},
    {"left_middle_left", 1, 0, "mainview_ptz_left", nullptr, Widget_MainView_PTZ::Left},
    {"left_middle_middle", 1, 1, "mainview_ptz_rotation", nullptr, 0},
    {"left_middle_right", 1, 2, "mainview_ptz_right", nullptr, Widget_MainView_PTZ::Right},
    {"left_bottom_left", 2, 0, "mainview_ptz_lowerleft", nullptr, Widget_MainView_PTZ::DownLeft},
    {"left_bottom_below", 2, 1, "mainview_ptz_lower", nullptr, Widget_MainView_PTZ::Down},
    {"left_bottom_right", 2, 2, "mainview_ptz_lowerright", nullptr, Widget_MainView_PTZ::DownRight},
};

// Lens grid; the middle column only shows captions.
constexpr PadSpec kLens[] = {
    {"right_top_plus", 0, 0, "mainview_ptz_plus", "Ptz_Zoom+", Widget_MainView_PTZ::ZoomPlus},
    {"right_top_search", 0, 1, "mainview_ptz_amplifition", nullptr, 0},
    {"right_top_minus", 0, 2, "mainview_ptz_minus", "Ptz_Zoom-", Widget_MainView_PTZ::ZoomMinus},
    {"right_middle_plus", 1, 0, "mainview_ptz_plus", "Ptz_focus+", Widget_MainView_PTZ::FocusPlus},
    {"right_middle_middle", 1, 1, "mainview_ptz_rightmiddle", nullptr, 0},
    {"right_middle_minus", 1, 2, "mainview_ptz_minus", "Ptz_Focus-", Widget_MainView_PTZ::FocusMinus},
    {"right_bottom_plus", 2, 0, "mainview_ptz_plus", "Ptz_IRIS+", Widget_MainView_PTZ::IrisPlus},
    {"right_bottom_middle", 2, 1, "mainview_ptz_rightdown", nullptr, 0},
    {"right_bottom_minus", 2, 2, "mainview_ptz_minus", "Ptz_IRIS-", Widget_MainView_PTZ::IrisMinus},
};

// Makes the caption cells of the lens pad look like plain pictures although they are push buttons
// like their neighbours.
constexpr const char *kCaptionStyle = "background-color: transparent;\nborder: none;";

QIcon icon(const char *name)
{
    return QIcon(Model_ServiceLocator::iconPath(QString::fromLatin1(name)));
}

// A missing configuration counts as the normal edition. The flag is read again on each call and
// not cached here.
bool brandEdition()
{
    AppConfig *c = AppConfig::instance();
    return c && c->flag(kBrandEditionFlag);
}

// One variable for every panel of the process: true means the next click starts the scan.
bool &autoScanToggle()
{
    static bool startsNext = true;
    return startsNext;
}

QToolButton *toolButton(QWidget *parent, const char *name, const char *iconName)
{
    // The parent given here owns the button; adding it to a layout later only sets its position.
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(icon(iconName));
    b->setIconSize(QSize(kIconSize, kIconSize));
    return b;
}

} // namespace

Widget_MainView_PTZ::Widget_MainView_PTZ(QWidget *parent) : Widget_DialogBase(parent)
{
    // Must be set before applyLayoutVariant reads it. The order of the calls below matters too:
    // buildForm creates the widgets and fills m_padButtons and m_watched, which the later steps
    // use without null checks.
    m_compact = brandEdition();
    buildForm();
    fillPresetTable();
    applyLayoutVariant();
    connectForm();
    applyTexts();
}

Widget_MainView_PTZ::~Widget_MainView_PTZ() = default;

void Widget_MainView_PTZ::buildForm()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("Widget_MainView_PTZ"));
    resize(236, 432);
    setStyleSheet(QString());

    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));

    // Control row: direction pad and lens pad.
    auto *controlRow = new QHBoxLayout();
    controlRow->setObjectName(QStringLiteral("horizontalLayout_3"));
    controlRow->setContentsMargins(6, 6, 6, 0);
    auto *directionGrid = new QGridLayout();
    directionGrid->setObjectName(QStringLiteral("gridLayout"));
    directionGrid->setSpacing(0);
    auto *lensGrid = new QGridLayout();
    lensGrid->setObjectName(QStringLiteral("gridLayout_2"));
    lensGrid->setSpacing(0);
    lensGrid->setContentsMargins(5, 0, 0, 0);

    // Creates the buttons of one pad and registers them twice: by name in m_padButtons for later
    // lookups, and by pointer in m_watched together with the command to send. Cells with command 0
    // are left out of m_watched, so the event filter ignores the captions and the auto scan
    // button.
    auto addCells = [this](QGridLayout *grid, const PadSpec *specs, int count) {
        for (int i = 0; i < count; ++i) {
            const PadSpec &s = specs[i];
            auto *b = new QPushButton(this);
            b->setObjectName(QString::fromLatin1(s.name));
            b->setFixedSize(kCellSize, kCellSize);
            b->setIconSize(QSize(kIconSize, kIconSize));
            b->setIcon(icon(s.icon));
            grid->addWidget(b, s.row, s.column);
            m_padButtons.insert(b->objectName(), b);
            if (s.command != 0)
                m_watched.insert(b, s.command);
        }
    };
    addCells(directionGrid, kDirections, int(std::size(kDirections)));
    addCells(lensGrid, kLens, int(std::size(kLens)));
    // The lookup yields null for an unknown name, so these literals must match the names in kLens
    // exactly.
    m_padButtons.value(QStringLiteral("right_top_search"))->setIconSize(QSize(18, 18));
    for (const char *caption : {"right_top_search", "right_middle_middle", "right_bottom_middle"})
        m_padButtons.value(QString::fromLatin1(caption))->setStyleSheet(QString::fromLatin1(kCaptionStyle));
    controlRow->addLayout(directionGrid);
    controlRow->addLayout(lensGrid);
    verticalLayout->addLayout(controlRow);

    // Speed row.
    auto *speedRow = new QHBoxLayout();
    speedRow->setObjectName(QStringLiteral("horizontalLayout_5"));
    speedRow->setSpacing(2);
    m_sliderMinus = new QPushButton(this);
    m_sliderMinus->setObjectName(QStringLiteral("sliderminusButton"));
    m_sliderMinus->setFixedSize(25, 20);
    m_sliderMinus->setIcon(icon("mainview_ptz_minus"));
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName(QStringLiteral("ptzhorizontalSlider"));
    m_slider->setFixedSize(135, 20);
    // The upper bound is the same kMaxSpeed that the movement handlers test before they send.
    m_slider->setRange(0, kMaxSpeed);
    m_slider->setValue(kInitialSpeed);
    m_sliderPlus = new QPushButton(this);
    m_sliderPlus->setObjectName(QStringLiteral("sliderplusButton"));
    m_sliderPlus->setFixedSize(25, 20);
    m_sliderPlus->setIcon(icon("mainview_ptz_plus"));
    speedRow->addWidget(m_sliderMinus);
    speedRow->addWidget(m_slider);
    speedRow->addWidget(m_sliderPlus);
    verticalLayout->addLayout(speedRow);

    // Compact preset row.
    auto *presetRow = new QHBoxLayout();
    presetRow->setObjectName(QStringLiteral("horizontalLayout_6"));
    presetRow->setSpacing(0);
    m_labPreset = new QLabel(this);
    m_labPreset->setObjectName(QStringLiteral("m_pLabPreset"));
    m_labPreset->setMaximumWidth(50);
    m_comPreset = new QComboBox(this);
    m_comPreset->setObjectName(QStringLiteral("m_pComPreset"));
    m_comPreset->setFixedWidth(70);
    m_btnAdd = toolButton(this, "m_pBtnAdd", "mainview_ptz_plus");
    m_btnDel = toolButton(this, "m_pBtnDel", "mainview_ptz_minus");
    m_btnGoto = toolButton(this, "m_pBtnGoto", "mainview_ptz_start");
    presetRow->addWidget(m_labPreset);
    presetRow->addItem(new QSpacerItem(10, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    presetRow->addWidget(m_comPreset);
    presetRow->addItem(new QSpacerItem(20, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // These buttons belong to the compact form; applyLayoutVariant hides them in the normal one.
    for (QToolButton *b : {m_btnAdd, m_btnDel, m_btnGoto}) {
        b->setMaximumSize(25, 25);
        presetRow->addWidget(b);
    }
    verticalLayout->addLayout(presetRow);

    // Compact cruise row.
    auto *cruiseRow = new QHBoxLayout();
    cruiseRow->setObjectName(QStringLiteral("horizontalLayout_7"));
    cruiseRow->setSpacing(0);
    m_labCruise = new QLabel(this);
    m_labCruise->setObjectName(QStringLiteral("m_pLabCruise"));
    m_labCruise->setMaximumWidth(50);
    m_comCruise = new QComboBox(this);
    m_comCruise->setObjectName(QStringLiteral("m_pComCruise"));
    m_comCruise->setFixedWidth(70);
    m_btnStart = toolButton(this, "m_pBtnStart", "mainview_ptz_start");
    m_btnStop = toolButton(this, "m_pBtnStop", "mainview_ptz_stop");
    cruiseRow->addWidget(m_labCruise);
    cruiseRow->addItem(new QSpacerItem(25, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    cruiseRow->addWidget(m_comCruise);
    cruiseRow->addItem(new QSpacerItem(55, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    for (QToolButton *b : {m_btnStart, m_btnStop}) {
        b->setMaximumSize(25, 25);
        cruiseRow->addWidget(b);
    }
    verticalLayout->addLayout(cruiseRow);

    // Page buttons.
    auto *pageRow = new QHBoxLayout();
    pageRow->setObjectName(QStringLiteral("horizontalLayout_2"));
    pageRow->setSpacing(0);
    // The two page buttons switch the stack below: presets are page 0 and cruise is page 1, the
    // indices that slot_1 and slot_2 set.
    m_presetButton = new QPushButton(this);
    m_presetButton->setObjectName(QStringLiteral("presetButton"));
    m_presetButton->setMinimumSize(67, 27);
    m_presetButton->setMaximumSize(100, 27);
    m_patternButton = new QPushButton(this);
    m_patternButton->setObjectName(QStringLiteral("patternButton"));
    m_patternButton->setFixedSize(67, 27);
    pageRow->addWidget(m_presetButton);
    pageRow->addWidget(m_patternButton);
    verticalLayout->addLayout(pageRow);

    // Page stack: presets, cruise.
    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("ptzstackedWidget"));
    m_stack->setMinimumHeight(150);
    // Created without a parent; the stack takes ownership when the page is added. The order of the
    // two addWidget calls fixes the page indices.
    auto *presetPage = new QWidget();
    presetPage->setObjectName(QStringLiteral("presetpage"));
    auto *presetLayout = new QVBoxLayout(presetPage);
    presetLayout->setObjectName(QStringLiteral("verticalLayout_2"));
    auto *presetButtons = new QHBoxLayout();
    presetButtons->setObjectName(QStringLiteral("horizontalLayout_4"));
    presetButtons->addItem(new QSpacerItem(60, 15, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_presetPlay = toolButton(presetPage, "m_preset_play", "mainview_ptz");
    m_presetEdit = toolButton(presetPage, "m_preset_edit", "mainview_ptz_pen");
    m_presetDelete = toolButton(presetPage, "m_preset_delete", "mainview_ptz_eas");
    for (QToolButton *b : {m_presetPlay, m_presetEdit, m_presetDelete}) {
        b->setMinimumSize(20, 20);
        presetButtons->addWidget(b);
    }
    presetLayout->addLayout(presetButtons);
    m_presetTable = new QTableWidget(presetPage);
    m_presetTable->setObjectName(QStringLiteral("presettable"));
    m_presetTable->setStyleSheet(QString());
    presetLayout->addWidget(m_presetTable);
    m_stack->addWidget(presetPage);

    auto *patternPage = new QWidget();
    patternPage->setObjectName(QStringLiteral("patternpage"));
    m_patternPlay = toolButton(patternPage, "m_pattern_play", "mainview_ptz");
    // The cruise page has no layout, so its two buttons are placed by hand. The first covers x 144
    // to 166 and the second starts at 168, which leaves a gap of one pixel.
    m_patternPlay->setGeometry(144, 0, 23, 23);
    m_patternStop = toolButton(patternPage, "m_pattern_stop", "mainview-stop");
    m_patternStop->setGeometry(168, 0, 23, 23);
    m_stack->addWidget(patternPage);
    m_stack->setCurrentIndex(0);
    verticalLayout->addWidget(m_stack);

    // One style rule covers every small button of the panel.
    for (QWidget *w : std::initializer_list<QWidget *>{m_btnAdd, m_btnDel, m_btnGoto, m_btnStart, m_btnStop,
                                                       m_presetPlay, m_presetEdit, m_presetDelete, m_patternPlay,
                                                       m_patternStop, m_sliderMinus, m_sliderPlus})
        w->setObjectName(QStringLiteral("toolbutton"));
}

// Sets up a read-only table with one row per preset: the number in column 0 and a name in column 1
// that starts empty. The empty name has a meaning, since presetDelete takes it as nothing to clear
// and markPresetSet as a cell it may fill.
void Widget_MainView_PTZ::fillPresetTable()
{
    QTableWidget *t = m_presetTable;
    t->setColumnCount(2);
    t->setRowCount(kPresetCount);
    t->setHorizontalHeaderLabels({uiText(kTextPresetColumn), uiText(kTextNameColumn)});
    t->verticalHeader()->hide();
    // Changes only the family on a copy of the header's font, so its size and weight stay as they
    // were.
    QFont headerFont = t->horizontalHeader()->font();
    headerFont.setFamily(SkinFont::family());
    t->horizontalHeader()->setFont(headerFont);
    t->setColumnWidth(0, 53);
    t->setColumnWidth(1, 126);
    t->setShowGrid(false);
    t->setFocusPolicy(Qt::NoFocus);
    // Cells cannot be edited in place.
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    const QString zero = tr("0");
    for (int r = 0; r < kPresetCount; ++r) {
        const int number = r + 1;
        // Pads to two digits: row 0 reads 01, row 8 reads 09 and row 9 reads 10. Row and preset
        // index are equal, while the number shown is one higher.
        const QString text = number < 10 ? zero + QString::number(number) : QString::number(number);
        t->setItem(r, 0, new QTableWidgetItem(text));
        t->setItem(r, 1, new QTableWidgetItem(QString()));
    }
    // Gives the table a current row from the start, so presetIndex returns 0 and not -1 before the
    // operator has chosen anything.
    t->setCurrentCell(0, 0);
    t->selectRow(0);
}

// Hides the controls of the form not in use. Both sets exist in either case, which lets
// connectForm and applyTexts address all of them without asking which form is active.
void Widget_MainView_PTZ::applyLayoutVariant()
{
    if (m_compact) {
        m_stack->hide();
        m_presetButton->hide();
        m_patternButton->hide();
        for (const PadSpec &s : kLens) {
            QPushButton *b = m_padButtons.value(QString::fromLatin1(s.name));
            // In the lens pad, command 0 marks the captions. They have no compact icon, so they
            // are hidden and skipped before the icon swap below.
            if (s.command == 0) {
                b->hide();
                continue;
            }
            b->setIcon(icon(s.compactIcon));
            b->setIconSize(QSize(kCompactIconSize, kCompactIconSize));
        }
    } else {
        for (QWidget *w : std::initializer_list<QWidget *>{m_labPreset, m_labCruise, m_comPreset, m_comCruise,
                                                           m_btnAdd, m_btnDel, m_btnGoto, m_btnStart, m_btnStop})
            w->hide();
    }
}

// Ties the matching buttons of both forms to the same slots, for example m_presetEdit and m_btnAdd
// to presetedit. The slots then find the chosen preset through presetIndex, whichever form was
// used.
void Widget_MainView_PTZ::connectForm()
{
    connect(m_presetButton, &QPushButton::clicked, this, &Widget_MainView_PTZ::slot_1);
    connect(m_patternButton, &QPushButton::clicked, this, &Widget_MainView_PTZ::slot_2);
    connect(m_sliderMinus, &QPushButton::clicked, this, &Widget_MainView_PTZ::slot_4);
    connect(m_sliderPlus, &QPushButton::clicked, this, &Widget_MainView_PTZ::slot_5);
    connect(m_presetEdit, &QToolButton::clicked, this, &Widget_MainView_PTZ::presetedit);
    connect(m_btnAdd, &QToolButton::clicked, this, &Widget_MainView_PTZ::presetedit);
    connect(m_presetPlay, &QToolButton::clicked, this, &Widget_MainView_PTZ::presetPlay);
    connect(m_btnGoto, &QToolButton::clicked, this, &Widget_MainView_PTZ::presetPlay);
    connect(m_presetDelete, &QToolButton::clicked, this, &Widget_MainView_PTZ::presetDelete);
    connect(m_btnDel, &QToolButton::clicked, this, &Widget_MainView_PTZ::presetDelete);
    connect(m_patternPlay, &QToolButton::clicked, this, &Widget_MainView_PTZ::patternplay);
    connect(m_btnStart, &QToolButton::clicked, this, &Widget_MainView_PTZ::patternplay);
    connect(m_patternStop, &QToolButton::clicked, this, &Widget_MainView_PTZ::patternstop);
    connect(m_btnStop, &QToolButton::clicked, this, &Widget_MainView_PTZ::patternstop);
    // The centre cell has command 0 and is therefore not watched; it acts on a complete click and
    // toggles, where its neighbours act on press and release.
    connect(m_padButtons.value(QStringLiteral("left_middle_middle")), &QPushButton::clicked, this,
            &Widget_MainView_PTZ::startOrStopAutoScan);
    // Relies on buildForm having filled m_watched, since a button added to it later would get no
    // filter.
    for (auto it = m_watched.cbegin(); it != m_watched.cend(); ++it)
        it.key()->installEventFilter(this);
}

void Widget_MainView_PTZ::applyTexts()
{
    m_padButtons.value(QStringLiteral("left_middle_middle"))->setToolTip(uiText(kTextAutoScan));
    m_labPreset->setText(uiText(kTextPreset));
    m_labCruise->setText(uiText(kTextCruise));
    m_btnAdd->setToolTip(uiText(kTextPresetSet));
    m_btnDel->setToolTip(uiText(kTextPresetClear));
    m_btnGoto->setToolTip(uiText(kTextPresetCall));
    m_presetButton->setText(uiText(kTextPreset));
    m_patternButton->setText(uiText(kTextCruise));
    m_presetPlay->setToolTip(uiText(kTextPresetCall));
    m_presetEdit->setToolTip(uiText(kTextPresetSet));
    m_presetDelete->setToolTip(uiText(kTextPresetClear));
    m_patternPlay->setToolTip(uiText(kTextCruiseStart));
    m_patternStop->setToolTip(uiText(kTextCruiseStop));

    // Keeps the preset list from signalling index changes while it is emptied and filled again.
    const QSignalBlocker block(m_comPreset);
    m_comPreset->clear();
    // Entries count from 1 and are added in order, so the entry shown as 5 has index 4, the same
    // index as the table row shown as 05.
    for (int i = 1; i <= kPresetCount; ++i)
        m_comPreset->addItem(QString::number(i));
    // Refilling the list therefore always returns the choice to the first preset.
    m_comPreset->setCurrentIndex(0);
    m_comCruise->clear();
    m_comCruise->addItem(QStringLiteral("1"));
    m_comCruise->setCurrentIndex(0);
}

// Takes the zero-based index, not the number shown: index 32 is the entry shown as 33, and index
// 91 the one shown as 92.
bool Widget_MainView_PTZ::isBuiltInPreset(int index)
{
    return index == 32 || index == 33 || (index >= 91 && index <= 98);
}

// Reports the toggle shared by the panels of the process: true while the scan is off as far as the
// clicks tell, false after a click that started it.
bool Widget_MainView_PTZ::autoScanStartsNext()
{
    return autoScanToggle();
}

// Asks for the flag at the time of the call, whereas applyLayoutVariant works from the m_compact
// value taken in the constructor.
bool Widget_MainView_PTZ::compactNow() const
{
    return brandEdition();
}

// Gives the zero-based preset from the compact list or the table. Both return -1 when nothing is
// current, which is why the callers give up on a negative index before converting it to quint32.
int Widget_MainView_PTZ::presetIndex() const
{
    return compactNow() ? m_comPreset->currentIndex() : m_presetTable->currentRow();
}

void Widget_MainView_PTZ::setNameCell(int row, const QString &text)
{
    // The table owns the new item and deletes the one it replaces, so a pointer fetched from this
    // cell earlier must not be used after the call.
    m_presetTable->setItem(row, 1, new QTableWidgetItem(text));
}

// Marks a preset as stored in the table. When called while presetedit is emitting its request, it
// uses the row that request was for; at other times it falls back to the current row. The compact
// form has no name column and needs no mark.
void Widget_MainView_PTZ::markPresetSet()
{
    if (compactNow())
        return;
    const int row = m_pendingSetRow >= 0 ? m_pendingSetRow : m_presetTable->currentRow();
    // Used up at once, so a second call cannot mark the same pending row again.
    m_pendingSetRow = -1;
    if (row < 0 || row >= kPresetCount)
        return;
    // A name the operator gave is kept; an empty cell says the set went through.
    QTableWidgetItem *name = m_presetTable->item(row, 1);
    if (!name || name->text().isEmpty())
        setNameCell(row, tr("Preset completed"));
}

// Counterpart of markPresetSet: it empties the name of the pending row, or of the current row if
// no clear request is being emitted. With the name gone, presetDelete treats that preset as having
// nothing to clear.
void Widget_MainView_PTZ::markPresetCleared()
{
    if (compactNow())
        return;
    const int row = m_pendingClearRow >= 0 ? m_pendingClearRow : m_presetTable->currentRow();
    m_pendingClearRow = -1;
    if (row < 0 || row >= kPresetCount)
        return;
    QTableWidgetItem *name = m_presetTable->item(row, 1);
    // An already empty cell is left alone, which saves creating a new item for no change.
    if (name && !name->text().isEmpty())
        setNameCell(row, QString());
}

// Sends the button's command with stop 0 on press and stop 1 on release, so the camera moves for
// as long as the button is held. Each path returns false, which lets the event go on to the button
// so that it still draws itself pressed and emits its own signals.
bool Widget_MainView_PTZ::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease)
        return false;
    // The map serves as both the membership test and the source of the command. Since addCells
    // puts only push buttons in it, the cast to QWidget below is valid.
    const auto it = m_watched.constFind(watched);
    if (it == m_watched.cend())
        return false;
    // Mouse events still reach the filters of a disabled button; a disabled panel steers nothing.
    auto *button = static_cast<QWidget *>(watched);
    if (!button->isEnabled())
        return false;
    const quint32 stop = type == QEvent::MouseButtonPress ? 0 : 1;
    // Read anew for each event, so the stop request carries the slider's value at release, which
    // may differ from the one sent at press.
    const int speed = m_slider->value();
    if (speed > kMaxSpeed)
        return false;
    emit ptzNormalCtrlReq(it.value(), stop, quint32(speed));
    return false;
}

// Sends alternating requests: the first click of the process sends stop 0, the second stop 1, the
// third stop 0 again. Because the toggle is shared, a scan started in one panel is stopped by the
// next click in another.
void Widget_MainView_PTZ::startOrStopAutoScan()
{
    const int speed = m_slider->value();
    // Checked before the toggle is touched, so a refused click does not change what the next one
    // means.
    if (speed > kMaxSpeed)
        return;
    bool &startsNext = autoScanToggle();
    const quint32 stop = startsNext ? 0 : 1;
    // Flipped before the signal goes out, so a directly connected receiver that asks
    // autoScanStartsNext already gets the new state.
    startsNext = !startsNext;
    emit ptzNormalCtrlReq(AutoScan, stop, quint32(speed));
}

void Widget_MainView_PTZ::slot_1()
{
    m_stack->setCurrentIndex(0);
}

void Widget_MainView_PTZ::slot_2()
{
    m_stack->setCurrentIndex(1);
}

void Widget_MainView_PTZ::slot_4()
{
    // No bounds check is needed here or in slot_5, because the slider clamps the value to its
    // range: at 0 a further step down stays at 0.
    m_slider->setValue(m_slider->value() - 1);
}

void Widget_MainView_PTZ::slot_5()
{
    m_slider->setValue(m_slider->value() + 1);
}

void Widget_MainView_PTZ::presetPlay()
{
    const int index = presetIndex();
    if (index < 0)
        return;
    // Sends the zero-based index: choosing the row shown as 05 sends 4.
    emit ptzPresetCtrlReq(quint32(index), PresetCall);
}

// Asks for the chosen preset to be stored. Despite the name nothing is edited here; the table
// changes only if markPresetSet is called.
void Widget_MainView_PTZ::presetedit()
{
    const int index = presetIndex();
    if (index < 0)
        return;
    // Refused before any signal is sent, so a built-in preset leaves neither a request nor a
    // pending row behind.
    if (isBuiltInPreset(index)) {
        LiveNotice::message(QStringLiteral("This is a special built-in PTZ point,can't be set!"), 0, kToastMs);
        return;
    }
    // Remembers the row only for the duration of the emit. A receiver that answers within the call
    // marks exactly this row; -1 stands for no pending row, which is also the value in the compact
    // form.
    m_pendingSetRow = compactNow() ? -1 : index;
    emit ptzPresetCtrlReq(quint32(index), PresetSet);
    m_pendingSetRow = -1;
}

// Asks for a preset to be cleared, after confirmation. In the table form an empty name ends the
// call before the question appears. The compact form has no names to test, so there the question
// comes up for any chosen preset.
void Widget_MainView_PTZ::presetDelete()
{
    const int index = presetIndex();
    if (index < 0)
        return;
    if (!compactNow()) {
        QTableWidgetItem *name = m_presetTable->item(index, 1);
        if (!name || name->text().isEmpty())
            return;
    }
    if (!confirmClear())
        return;
    // Uses the index read before the dialog opened, so the row marked and the preset requested
    // stay the same even if the selection changed while the question was up.
    m_pendingClearRow = compactNow() ? -1 : index;
    emit ptzPresetCtrlReq(quint32(index), PresetClear);
    m_pendingClearRow = -1;
}

// Shows the question and waits for the answer. Only ResultAccept counts as yes; any other result
// leaves the preset alone.
bool Widget_MainView_PTZ::confirmClear()
{
    auto *content = new widget_mainview_ptz_preset_informatiom();
    Dialog_Base dialog(content, uiText(kTextConfirmTitle), nullptr);
    return dialog.exec() == ResultAccept;
}

void Widget_MainView_PTZ::patternplay()
{
    // The first argument is 0 to start and 1 to stop, like the stop value of the movement
    // requests. The second is fixed at 0 and is not read from the cruise list, which holds a
    // single entry.
    emit ptzCruiseCtrlReq(0, 0);
}

void Widget_MainView_PTZ::patternstop()
{
    emit ptzCruiseCtrlReq(1, 0);
}

// ---------------------------------------------------------------------------------------------

widget_mainview_ptz_preset_informatiom::widget_mainview_ptz_preset_informatiom(QWidget *parent)
    : Widget_DialogBase(parent)
{
    // The question form only reports the answer: each button leads to a slot that emits
    // doneRequest with a result code, and closing the dialog is left to the receiver.
    setObjectName(QStringLiteral("widget_mainview_ptz_preset_informatiom"));
    setFixedSize(291, 100);
    setStyleSheet(QString());
    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    // This spacer and the one after the label both stretch vertically, so the question stays about
    // midway above the button frame.
    verticalLayout->addItem(new QSpacerItem(20, 27, QSizePolicy::Minimum, QSizePolicy::Expanding));
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("preinflabel"));
    m_label->setMinimumSize(131, 31);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setText(uiText(kTextConfirmQuestion));
    verticalLayout->addWidget(m_label);
    verticalLayout->addItem(new QSpacerItem(20, 26, QSizePolicy::Minimum, QSizePolicy::Expanding));
    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("preinfoframe"));
    m_frame->setMinimumHeight(40);
    m_frame->setFrameShape(QFrame::StyledPanel);
    m_frame->setFrameShadow(QFrame::Raised);
    auto *frameLayout = new QVBoxLayout(m_frame);
    frameLayout->setObjectName(QStringLiteral("verticalLayout_2"));
    frameLayout->setContentsMargins(0, 3, 0, 3);
    auto *row = new QHBoxLayout();
    row->setObjectName(QStringLiteral("horizontalLayout"));
    // Three equal stretching spacers, before, between and after the buttons, spread the pair
    // evenly across the frame.
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_btnYes = new QPushButton(m_frame);
    m_btnYes->setObjectName(QStringLiteral("m_btnYes"));
    m_btnYes->setMinimumSize(100, 20);
    m_btnYes->setText(uiText(kTextYes));
    row->addWidget(m_btnYes);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_btnCancel = new QPushButton(m_frame);
    m_btnCancel->setObjectName(QStringLiteral("m_btnCancel"));
    m_btnCancel->setMinimumSize(100, 20);
    m_btnCancel->setText(uiText(kTextCancel));
    row->addWidget(m_btnCancel);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    frameLayout->addLayout(row);
    verticalLayout->addWidget(m_frame);

    connect(m_btnYes, &QPushButton::clicked, this, &widget_mainview_ptz_preset_informatiom::additems);
    connect(m_btnCancel, &QPushButton::clicked, this, &widget_mainview_ptz_preset_informatiom::cancel);
}

// Reached from the Yes button; it adds nothing and only reports acceptance, the one result that
// confirmClear takes as consent.
void widget_mainview_ptz_preset_informatiom::additems()
{
    emit doneRequest(ResultAccept, nullptr);
}

void widget_mainview_ptz_preset_informatiom::cancel()
{
    // The payload is null here as in additems, since the result code is the whole answer.
    emit doneRequest(ResultCancel, nullptr);
}
