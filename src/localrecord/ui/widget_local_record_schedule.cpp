/*
 * Builds the editor for recording strategies: a channel tree, the list of strategies, and a form
 * with stream, switch time and one time bar per day. List rows carry only strategy IDs; objects
 * are looked up in the registry on each use, while the groups model holds the current strategy and
 * the channel ticks. Selecting a row stores the bars of the strategy being left, clears the form
 * and loads the new one. Save checks the input first, then stores settings, channel bindings and
 * day bars in that order. Refused input puts the bindings back to the last remembered snapshot.
 */
#include "widget_local_record_schedule.h"
#include "recscheduleboard.h"
#include "widget_recordsche_time.h"
#include "localrecordright.h"

#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkcuruserright.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupsmodel.h"
#include "db/zkusersmodel.h"
#include "device/session/zksubsystemhooks.h"
#include "localrecord/zklocalrecordoperator.h"
#include "localrecord/zklocalrecordstrategy.h"
#include "localrecord/zkrecordschemodelmanager.h"
#include "widgets/clickanswer.h"
#include "widgets/dialog_base.h"
#include "widgets/widget_confirmbox.h"
#include "widgets/zkitemdelegate.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace {
// Texts of the page.
constexpr int kEditorTitle = 1269;
constexpr int kListTitle = 1270;
constexpr int kNewText = 1271;
constexpr int kDeleteText = 1272;
constexpr int kSaveText = 1273;
constexpr int kEveryDayText = 1274;
constexpr int kStreamText = 1275;
constexpr int kMainStreamText = 1276;
constexpr int kSubStreamText = 1277;
constexpr int kSwitchTimeText = 1278;
constexpr int kMinutesText = 1279;
constexpr int kWeekdayTexts[] = {1547, 1548, 1549, 1550, 1551, 1552, 1546}; // Monday ... Sunday
// Messages.
constexpr int kNotAChannelText = 1280;
constexpr int kNoStrategyText = 1281;
constexpr int kEmptyListText = 1282;
constexpr int kZeroMinutesText = 1283;
constexpr int kTooFewMinutesText = 1284;
constexpr int kNoMinutesText = 1285;
constexpr int kNoDayText = 1286;
constexpr int kNoRowText = 1287;
constexpr int kSavedText = 1288;
constexpr int kDaysNotSavedText = 1289;
constexpr int kNotSavedText = 1290;
constexpr int kDeleteQuestion = 533;
constexpr int kDeleteTitle = 1633;
constexpr int kBindingsNotSavedText = 532;
constexpr int kNotDeletedText = 3861;

constexpr int kTreeMaxWidth = 210;
constexpr int kListBoxWidth = 201;
constexpr int kListMaxWidth = 200;
constexpr int kDeleteMaxWidth = 75;
constexpr int kArrowMaxWidth = 15;
constexpr int kArrowIconSize = 30;
constexpr int kDayBoxWidth = 110;
constexpr int kBoxHeight = 30;
constexpr int kStreamBoxMinWidth = 90;
constexpr int kSwitchLabelWidth = 115;
constexpr int kSwitchEditWidth = 50;
constexpr int kSaveMaxWidth = 100;
constexpr int kLoadedRowHeight = 25;
constexpr int kNewRowHeight = 20;
constexpr int kTreeIconSize = 25;
// Rows hold the strategy's ID under this role and no pointer, so a row cannot keep a stale object;
// strategyOfItem turns the ID back into the object.
constexpr int kStrategyIdRole = Qt::UserRole;
// Rows 0 and 1 hold the switch time and the stream, rows 2 to 9 the eight day bars, so the Save
// button comes at 10. Another row above it in buildDayGrid has to move this number too.
constexpr int kSaveRow = 10;

// The one runner shared by all instances of the page. As a function-local static it is constructed
// on first use, so setConfirmRunner may be called before any page exists.
Widget_local_record_schedule::ConfirmRunner &confirmRunner()
{
    static Widget_local_record_schedule::ConfirmRunner runner;
    return runner;
}

// Asks a yes-or-no question and returns true for yes. A runner that was set answers in place of
// the dialog; an empty one leads to the modal Dialog_Base, whose result 0 counts as yes.
bool confirm(int textId, int titleId)
{
    if (confirmRunner())
        return confirmRunner()(textId, titleId);
    Dialog_Base dialog(new Widget_ConfirmBox(uiText(textId)), uiText(titleId), nullptr, true);
    return dialog.exec() == 0;
}

void showToast(int textId)
{
    subsystemHooks()->toast(uiText(textId));
}

QHBoxLayout *rowLayout()
{
    auto *row = new QHBoxLayout;
    row->setSpacing(3);
    row->setContentsMargins(1, 1, 1, 1);
    return row;
}
} // namespace

void Widget_local_record_schedule::setConfirmRunner(ConfirmRunner runner)
{
    confirmRunner() = std::move(runner);
}

// The order matters. initContent fills the list and selects a row before connectSignals, so no
// selection handler runs on a half-built form. applyRights needs the bars that initContent
// creates, and rememberBindings takes the snapshot before the model starts holding back ticks.
Widget_local_record_schedule::Widget_local_record_schedule(QWidget *parent)
    : QFrame(parent)
{
    buildForm();
    initContent();
    connectSignals();
    applyRights();
    retranslate();
    rememberBindings();
    // A tick in the tree binds nothing until Save takes it.
    if (ZKGroupsModel *groups = Model_ServiceLocator::groupsModel())
        groups->holdRecordBindingEdits(true);
}

// The hold set in the constructor belongs to the shared groups model and not to this page, so it
// has to be lifted here or it would stay on after the page is gone.
Widget_local_record_schedule::~Widget_local_record_schedule()
{
    if (ZKGroupsModel *groups = Model_ServiceLocator::groupsModel())
        groups->holdRecordBindingEdits(false);
}

ZKRecordScheModelManager *Widget_local_record_schedule::registry() const
{
    return ZKRecordScheModelManager::getInstance();
}

// Creates the widgets without texts, data or connections. The children of m_p2 get no layout here:
// buildDayGrid places them once the strategies are loaded.
void Widget_local_record_schedule::buildForm()
{
    setObjectName(QStringLiteral("Widget_local_record_schedule"));
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Raised);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);

    m_pTreeView = new ZKRecordScheTreeView(this);
    m_pTreeView->setObjectName(QStringLiteral("m_pTreeView"));
    m_pTreeView->setMaximumWidth(kTreeMaxWidth);
    layout->addWidget(m_pTreeView);

    auto *right = new QVBoxLayout;
    m_groupBox = new QGroupBox(this);
    m_groupBox->setObjectName(QStringLiteral("groupBox"));
    auto *editor = new QHBoxLayout(m_groupBox);
    editor->setSpacing(3);
    editor->setContentsMargins(6, 10, 10, 12);

    m_groupBox3 = new QGroupBox(m_groupBox);
    m_groupBox3->setObjectName(QStringLiteral("groupBox_3"));
    m_groupBox3->setFixedWidth(kListBoxWidth);
    auto *listLayout = new QVBoxLayout(m_groupBox3);
    m_pPolyceList = new QListWidget(m_groupBox3);
    m_pPolyceList->setObjectName(QStringLiteral("m_pPolyceList"));
    m_pPolyceList->setMaximumWidth(kListMaxWidth);
    m_pPolyceList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listLayout->addWidget(m_pPolyceList, 1);
    auto *newDel = new QHBoxLayout;
    newDel->setObjectName(QStringLiteral("m_NewDelLayout"));
    newDel->setSpacing(3);
    newDel->setContentsMargins(2, 0, 0, 0);
    newDel->addStretch();
    m_pNewStrategy = new QPushButton(m_groupBox3);
    m_pNewStrategy->setObjectName(QStringLiteral("m_pNewStrategy"));
    m_pDelStrategy = new QPushButton(m_groupBox3);
    m_pDelStrategy->setObjectName(QStringLiteral("m_pDelStrategy"));
    m_pDelStrategy->setMaximumWidth(kDeleteMaxWidth);
    newDel->addWidget(m_pNewStrategy);
    newDel->addWidget(m_pDelStrategy);
    listLayout->addLayout(newDel);
    editor->addWidget(m_groupBox3);

    m_toolButton = new QToolButton(m_groupBox);
    m_toolButton->setObjectName(QStringLiteral("toolButton"));
    m_toolButton->setMaximumWidth(kArrowMaxWidth);
    editor->addWidget(m_toolButton);

    m_p2 = new QFrame(m_groupBox);
    m_p2->setObjectName(QStringLiteral("m_p2"));
    editor->addWidget(m_p2, 1);
    right->addWidget(m_groupBox, 1);
    layout->addLayout(right, 1);

    const char *const weekdayNames[] = {"m_pMonday", "m_pTuesday", "m_pWednesday", "m_pThursday",
                                        "m_pFriday", "m_pSaturday", "m_Sunday"};
    // The order of the names fixes the meaning of the index everywhere else: box i belongs to bar
    // i + 1, as bar 0 stands for every day. Monday is box 0 and bar 1, Sunday is box 6 and bar 7.
    // kWeekdayTexts follows the same order.
    for (const char *name : weekdayNames) {
        auto *box = new QCheckBox(m_p2);
        box->setObjectName(QLatin1String(name));
        box->setFixedHeight(kBoxHeight);
        m_weekdayBoxes.append(box);
    }
    m_pEveryDay = new QCheckBox(m_p2);
    m_pEveryDay->setObjectName(QStringLiteral("m_pEveryDay"));
    m_pEveryDay->setFixedHeight(kBoxHeight);
    m_streamLabel = new QLabel(m_p2);
    m_streamLabel->setObjectName(QStringLiteral("label"));
    m_SavePolyce = new QPushButton(m_p2);
    m_SavePolyce->setObjectName(QStringLiteral("m_SavePolyce"));
    m_SavePolyce->setMaximumWidth(kSaveMaxWidth);

    m_mainStreamBox = new QCheckBox(m_p2);
    m_mainStreamBox->setMinimumWidth(kStreamBoxMinWidth);
    m_subStreamBox = new QCheckBox(m_p2);
    m_subStreamBox->setMinimumWidth(kStreamBoxMinWidth);
    m_switchTimeLabel = new QLabel(m_p2);
    m_switchTimeLabel->setFixedWidth(kSwitchLabelWidth);
    m_switchTimeEdit = new QLineEdit(m_p2);
    m_switchTimeEdit->setFixedWidth(kSwitchEditWidth);
    // The validator limits typing only: an empty field or a number below the minimum is an
    // intermediate state that can stay in the field. SaveStrategyResponse therefore checks the
    // range again.
    m_switchTimeEdit->setValidator(new QIntValidator(kMinSwitchMinutes, kMaxSwitchMinutes, m_switchTimeEdit));
    m_switchTimeUnitLabel = new QLabel(m_p2);
}

// Fills the page with data. The strategy list has to be ready before buildDayGrid, which ends by
// loading the current row into the bars it has just made.
void Widget_local_record_schedule::initContent()
{
    if (ZKGroupsModel *groups = Model_ServiceLocator::groupsModel())
        m_pTreeView->setModel(groups);
    // Replaces the object name given in buildForm, so from here on a lookup or style rule has to
    // use this one.
    m_pTreeView->setObjectName(QStringLiteral("TreeView"));
    m_pTreeView->header()->hide();
    m_pTreeView->setAnimated(true);
    m_pTreeView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // A view does not take ownership of its delegate; the tree as parent is what deletes it.
    m_pTreeView->setItemDelegate(new ZKRecordScheludeDelege(m_pTreeView));
    m_pTreeView->setIconSize(QSize(kTreeIconSize, kTreeIconSize));

    fillList();
    if (m_pPolyceList->count() > 0) {
        // The selection signal is not connected yet, so the model has to be told of the current
        // strategy by hand.
        m_pPolyceList->setCurrentRow(0);
        if (ZKGroupsModel *groups = Model_ServiceLocator::groupsModel())
            groups->setCurrentRecordStrategy(strategyOfItem(m_pPolyceList->item(0)));
    } else {
        // An empty list gets a first strategy at once, provided the user has the right. No bars
        // exist at this point, so the load inside that call returns early and buildDayGrid does it
        // afterwards. Without the right the list stays empty.
        newStrateGyResponse();
    }
    buildDayGrid();
    initDecorations();
}

// Adds a row at the end of the list without selecting it. The flags leave out editing, so the name
// cannot be changed in the list.
QListWidgetItem *Widget_local_record_schedule::appendRow(ZKLocalRecordStrategy *strategy, int height)
{
    auto *item = new QListWidgetItem(strategy->Name);
    item->setData(kStrategyIdRole, strategy->ID);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    item->setSizeHint(QSize(0, height));
    m_pPolyceList->addItem(item);
    return item;
}

// Loads the registry and adds one row per listed strategy. It does not clear the list first, so a
// second call would add every row again.
void Widget_local_record_schedule::fillList()
{
    ZKRecordScheModelManager *manager = registry();
    manager->load();
    // Every strategy shown here is one the engine schedules.
    for (ZKLocalRecordStrategy *strategy : manager->listedStrategies())
        appendRow(strategy, kLoadedRowHeight);
}

// Lays out the form and creates the bars, then loads the current strategy. This is the point from
// which m_dayBars has its full size, which loadStrategy and everyDayClickedRes test before they
// touch a bar.
void Widget_local_record_schedule::buildDayGrid()
{
    m_dayGrid = new QGridLayout;
    m_dayGrid->setContentsMargins(10, 10, 10, 1);
    m_dayGrid->setVerticalSpacing(20);

    auto *switchRow = rowLayout();
    switchRow->addWidget(m_switchTimeEdit);
    switchRow->addWidget(m_switchTimeUnitLabel);
    switchRow->addStretch();
    m_dayGrid->addWidget(m_switchTimeLabel, 0, 0);
    m_dayGrid->addLayout(switchRow, 0, 1);

    auto *streamRow = rowLayout();
    streamRow->addWidget(m_mainStreamBox);
    streamRow->addWidget(m_subStreamBox);
    streamRow->addStretch();
    m_dayGrid->addWidget(m_streamLabel, 1, 0);
    m_dayGrid->addLayout(streamRow, 1, 1);

    for (int day = 0; day < kDayBars; ++day) {
        auto *bar = new Widget_RecordSche_time(m_p2);
        // A bar starts disabled; loading an entry for its day or ticking its box enables it.
        bar->setDisabled(true);
        bar->show();
        m_dayBars.append(bar);
        // Bar 0 is paired with the every-day box, bars 1 to 7 with Monday to Sunday. For day 3
        // this takes box 2, Wednesday, and puts both into grid row 5.
        QCheckBox *box = day == 0 ? m_pEveryDay : m_weekdayBoxes.at(day - 1);
        box->setFixedWidth(kDayBoxWidth);
        m_dayGrid->addWidget(box, day + 2, 0);
        m_dayGrid->addWidget(bar, day + 2, 1);
    }
    m_dayGrid->addWidget(m_SavePolyce, kSaveRow, 1, Qt::AlignLeft | Qt::AlignTop);
    m_dayGrid->setRowStretch(kSaveRow, 1);
    m_p2->setLayout(m_dayGrid);

    ZKLocalRecordStrategy *strategy = strategyOfItem(m_pPolyceList->currentItem());
    loadStrategy(strategy);
    // With no strategy loadStrategy returns before it sets the field, so the default number of
    // minutes is put in here.
    m_switchTimeEdit->setText(strategy ? QString::number(strategy->SwitchFileTime)
                                       : QString::number(ZKLocalRecordStrategy::kDefaultSwitchFileMinutes));
}

void Widget_local_record_schedule::initDecorations()
{
    m_p2->setObjectName(QStringLiteral("StrategyConcrete"));
    m_toolButton->setObjectName(QStringLiteral("forwordToolButton"));
    m_toolButton->setIcon(QIcon(Model_ServiceLocator::iconPath(QStringLiteral("emap-next"))));
    m_toolButton->setIconSize(QSize(kArrowIconSize, kArrowIconSize));
    m_toolButton->setEnabled(false);
}

void Widget_local_record_schedule::connectSignals()
{
    // The day boxes use stateChanged, which setChecked fires too, so code that sets them either
    // blocks signals or counts on the slots running. The stream boxes use clicked, which
    // setChecked does not fire; that is why SetStreamType can set the other box without being
    // called again.
    connect(m_pTreeView, &QTreeView::doubleClicked, this, &Widget_local_record_schedule::clickTreeItemRes);
    connect(m_pPolyceList, &QListWidget::itemClicked, this, &Widget_local_record_schedule::clickStrategyWidgetItem);
    connect(m_pPolyceList, &QListWidget::currentItemChanged, this, &Widget_local_record_schedule::CurItemChangedRes);
    for (QCheckBox *box : std::as_const(m_weekdayBoxes))
        connect(box, &QCheckBox::stateChanged, this, &Widget_local_record_schedule::stateChangedRes);
    connect(m_pEveryDay, &QCheckBox::stateChanged, this, &Widget_local_record_schedule::everyDayClickedRes);
    connect(m_pNewStrategy, &QPushButton::clicked, this, &Widget_local_record_schedule::newStrateGyResponse);
    connect(m_pDelStrategy, &QPushButton::clicked, this, &Widget_local_record_schedule::delStrateGyResponse);
    connect(m_SavePolyce, &QPushButton::clicked, this, &Widget_local_record_schedule::SaveStrategyResponse);
    connect(m_mainStreamBox, &QCheckBox::clicked, this, &Widget_local_record_schedule::SetStreamType);
    connect(m_subStreamBox, &QCheckBox::clicked, this, &Widget_local_record_schedule::SetStreamType);
    if (ZKGroupsModel *groups = Model_ServiceLocator::groupsModel())
        connect(groups, &ZKGroupsModel::localRecordScheduleStateChange, this, &Widget_local_record_schedule::upatetreeview);
    if (ZKUsersModel *users = Model_ServiceLocator::usersModel())
        connect(users, &ZKUsersModel::curUserChangeSingal, this, &Widget_local_record_schedule::curUserChangeRes);
}

void Widget_local_record_schedule::retranslate()
{
    m_groupBox->setTitle(uiText(kEditorTitle));
    m_groupBox3->setTitle(uiText(kListTitle));
    m_pNewStrategy->setText(uiText(kNewText));
    m_pDelStrategy->setText(uiText(kDeleteText));
    m_SavePolyce->setText(uiText(kSaveText));
    m_pEveryDay->setText(uiText(kEveryDayText));
    for (int i = 0; i < m_weekdayBoxes.size(); ++i)
        m_weekdayBoxes.at(i)->setText(uiText(kWeekdayTexts[i]));
    m_streamLabel->setText(uiText(kStreamText));
    m_mainStreamBox->setText(uiText(kMainStreamText));
    m_subStreamBox->setText(uiText(kSubStreamText));
    m_switchTimeLabel->setText(uiText(kSwitchTimeText));
    m_switchTimeUnitLabel->setText(uiText(kMinutesText));
}

// Sets which controls can be used by the current user's right. It has to run again after
// clearEditor, which enables the weekday boxes whatever the right.
void Widget_local_record_schedule::applyRights()
{
    const bool disabled = !hasLocalRecordScheduleRight();
    // New, Delete and Save stay usable and say which right is lacking when clicked.
    for (QWidget *w : {static_cast<QWidget *>(m_SavePolyce), static_cast<QWidget *>(m_pNewStrategy),
                       static_cast<QWidget *>(m_pDelStrategy)})
        w->setEnabled(true);
    for (QWidget *w : {static_cast<QWidget *>(m_switchTimeEdit), static_cast<QWidget *>(m_mainStreamBox),
                       static_cast<QWidget *>(m_subStreamBox), static_cast<QWidget *>(m_pEveryDay)})
        w->setDisabled(disabled);
    for (QCheckBox *box : std::as_const(m_weekdayBoxes))
        box->setDisabled(disabled);
    // The bars show the strategy to every user; only one with the right draws on them.
    for (Widget_RecordSche_time *bar : std::as_const(m_dayBars))
        bar->board()->setDisabled(disabled);
}

void Widget_local_record_schedule::curUserChangeRes()
{
    applyRights();
}

// Returns null for no item, for a row without a readable ID, and for an ID the registry finds no
// strategy for. Callers treat these cases alike, so they need no check on the item beforehand.
ZKLocalRecordStrategy *Widget_local_record_schedule::strategyOfItem(QListWidgetItem *item) const
{
    if (!item)
        return nullptr;
    bool ok = false;
    const qint64 id = item->data(kStrategyIdRole).toLongLong(&ok);
    return ok ? registry()->strategyById(id) : nullptr;
}

// Searches the rows by ID. Null means that the strategy has no row in the list.
QListWidgetItem *Widget_local_record_schedule::itemOfStrategy(const ZKLocalRecordStrategy *strategy) const
{
    if (!strategy)
        return nullptr;
    for (int row = 0; row < m_pPolyceList->count(); ++row)
        if (m_pPolyceList->item(row)->data(kStrategyIdRole).toLongLong() == strategy->ID)
            return m_pPolyceList->item(row);
    return nullptr;
}

// Puts a strategy's stored days, stream and switch time into the form. It sets what the strategy
// has and resets nothing else, so a change to another strategy calls clearEditor first. No
// strategy, an ID of -1 or bars not yet built leave the form as it is.
void Widget_local_record_schedule::loadStrategy(ZKLocalRecordStrategy *strategy)
{
    if (!strategy || strategy->ID == -1 || m_dayBars.size() != kDayBars)
        return;
    // The boxes' own rules would give the same states one step at a time.
    QSignalBlocker everyDayBlock(m_pEveryDay);
    for (const ZKLocalRecordStrategyTime *time : registry()->timesOfStrategy(strategy->ID)) {
        // The stored day is the bar index: 0 for every day, 1 to 7 for Monday to Sunday. An entry
        // with weekDay 3 goes to bar 3 and ticks box 2, Wednesday. Entries outside the bars are
        // skipped.
        const int day = time->weekDay;
        if (day < 0 || day >= kDayBars)
            continue;
        m_dayBars.at(day)->setSchedule(time->NomalRecord);
        m_dayBars.at(day)->setDisabled(false);
        if (day == 0) {
            m_pEveryDay->setChecked(true);
        } else {
            QSignalBlocker block(m_weekdayBoxes.at(day - 1));
            m_weekdayBoxes.at(day - 1)->setChecked(true);
        }
    }
    // An every-day entry takes precedence over weekday entries: its bar is the one left enabled,
    // and the seven others are disabled even if the loop above has just enabled them.
    if (m_pEveryDay->isChecked()) {
        m_dayBars.at(0)->setDisabled(false);
        for (int i = 0; i < m_weekdayBoxes.size(); ++i) {
            QSignalBlocker block(m_weekdayBoxes.at(i));
            m_weekdayBoxes.at(i)->setChecked(true);
            m_weekdayBoxes.at(i)->setDisabled(true);
            m_dayBars.at(i + 1)->setDisabled(true);
        }
    }
    // 0 is the main stream and 1 the sub stream, the values SaveStrategyResponse writes. Another
    // value leaves both boxes as they were.
    if (strategy->LocalRecordStreamType == 0) {
        m_mainStreamBox->setChecked(true);
        m_subStreamBox->setChecked(false);
    } else if (strategy->LocalRecordStreamType == 1) {
        m_mainStreamBox->setChecked(false);
        m_subStreamBox->setChecked(true);
    }
    m_switchTimeEdit->setText(QString::number(strategy->SwitchFileTime));
}

// Empties the bars and unticks the days; stream and switch time keep their values until the next
// load. Signals are blocked because the slots of the boxes would otherwise run for each change,
// and after the last strategy was deleted each would show the empty-list message.
void Widget_local_record_schedule::clearEditor()
{
    for (Widget_RecordSche_time *bar : std::as_const(m_dayBars)) {
        bar->clearSchedule();
        bar->setDisabled(true);
    }
    for (QCheckBox *box : std::as_const(m_weekdayBoxes)) {
        QSignalBlocker block(box);
        box->setChecked(false);
        box->setEnabled(true);
    }
    QSignalBlocker block(m_pEveryDay);
    m_pEveryDay->setChecked(false);
}

// Runs when another row becomes current, by click, by key or from code. Either item may be null:
// without a previous one nothing is stored, without a current one the form stays empty.
void Widget_local_record_schedule::CurItemChangedRes(QListWidgetItem *current, QListWidgetItem *previous)
{
    // The bars of the strategy being left are kept without asking; its stream and switch time
    // wait for Save.
    if (ZKLocalRecordStrategy *left = strategyOfItem(previous); left && hasLocalRecordScheduleRight())
        saveDayMasks(left->ID);
    // Must come after saveDayMasks, which reads its entries from these very bars.
    clearEditor();
    if (ZKLocalRecordStrategy *strategy = strategyOfItem(current)) {
        if (ZKGroupsModel *groups = Model_ServiceLocator::groupsModel())
            groups->setCurrentRecordStrategy(strategy);
        loadStrategy(strategy);
    }
    // clearEditor has enabled the weekday boxes for everyone, so the right has to be applied once
    // more.
    applyRights();
    rememberBindings();
}

// Also runs for a click on the row that is already current, where no change signal comes. The
// stored values are then loaded over the form.
void Widget_local_record_schedule::clickStrategyWidgetItem(QListWidgetItem *item)
{
    ZKLocalRecordStrategy *strategy = strategyOfItem(item);
    if (!strategy) {
        // Beside the row clicked: a list is no control the message helper places by.
        ClickAnswer::show(m_pPolyceList->viewport(), uiText(kNoStrategyText), {},
                          item ? m_pPolyceList->visualItemRect(item) : QRect());
        return;
    }
    if (ZKGroupsModel *groups = Model_ServiceLocator::groupsModel())
        groups->setCurrentRecordStrategy(strategy);
    loadStrategy(strategy);
}

// Enables or disables the bar of the weekday box that sent the signal. It depends on sender(), so
// a direct call finds no box and changes nothing. Wednesday, for example, is box 2 and switches
// bar 3.
void Widget_local_record_schedule::stateChangedRes(int state)
{
    if (m_pPolyceList->count() == 0) {
        showToast(kEmptyListText);
        return;
    }
    const int index = int(m_weekdayBoxes.indexOf(qobject_cast<QCheckBox *>(sender())));
    if (index < 0 || index + 1 >= m_dayBars.size())
        return;
    if (state == Qt::Checked)
        m_dayBars.at(index + 1)->setDisabled(false);
    else if (state == Qt::Unchecked)
        m_dayBars.at(index + 1)->setDisabled(true);
}

// Ticking every day ticks and locks the weekday boxes and leaves bar 0 as the one to draw on.
// Unticking it clears and unlocks them, so no day is chosen afterwards.
void Widget_local_record_schedule::everyDayClickedRes(int state)
{
    if (m_pPolyceList->count() == 0) {
        showToast(kEmptyListText);
        return;
    }
    if (m_dayBars.size() != kDayBars)
        return;
    const bool everyDay = state == Qt::Checked;
    // Each setChecked here runs stateChangedRes, which enables the weekday's bar when ticked. The
    // loop below has to follow, since it disables those bars again.
    for (QCheckBox *box : std::as_const(m_weekdayBoxes))
        if (box->isChecked() != everyDay)
            box->setChecked(everyDay);
    m_dayBars.at(0)->setDisabled(!everyDay);
    for (int i = 0; i < m_weekdayBoxes.size(); ++i) {
        m_weekdayBoxes.at(i)->setDisabled(everyDay);
        m_dayBars.at(i + 1)->setDisabled(true);
    }
}

// Makes the two stream boxes exclusive: the other box always takes the opposite state. Unticking
// the main stream thus ticks the sub stream, and neither can be left with both empty by a click.
void Widget_local_record_schedule::SetStreamType()
{
    auto *clicked = qobject_cast<QCheckBox *>(sender());
    QCheckBox *other = clicked == m_mainStreamBox ? m_subStreamBox : m_mainStreamBox;
    if (clicked)
        other->setChecked(!clicked->isChecked());
}

// Creates a strategy in the registry under a name made from those already in the list, then adds
// its row and selects it. If the registry returns none, list and form stay unchanged.
void Widget_local_record_schedule::newStrateGyResponse()
{
    if (refusedWithoutScheduleRight("new strategy"))
        return;
    QStringList names;
    for (int row = 0; row < m_pPolyceList->count(); ++row)
        names << m_pPolyceList->item(row)->text();
    ZKLocalRecordStrategy *strategy = registry()->newStrategy(ZKRecordScheModelManager::newStrategyName(names));
    if (!strategy) {
        showToast(kNotSavedText);
        return;
    }
    QListWidgetItem *item = appendRow(strategy, kNewRowHeight);
    // Once the signals are connected, this runs CurItemChangedRes, which stores the bars of the
    // strategy being left. The bars may be cleared only after that, or the former strategy would
    // lose its days.
    m_pPolyceList->setCurrentItem(item);
    for (Widget_RecordSche_time *bar : std::as_const(m_dayBars))
        bar->clearSchedule();
    ZKLocalRecordStrategy *current = strategyOfItem(m_pPolyceList->currentItem());
    if (!current) {
        showToast(kNoStrategyText);
        return;
    }
    if (ZKGroupsModel *groups = Model_ServiceLocator::groupsModel())
        groups->setCurrentRecordStrategy(current);
    loadStrategy(current);
}

// Deletes the current strategy after a question and moves on to the row that becomes current.
// Answering no loads the stored strategy into the form again.
void Widget_local_record_schedule::delStrateGyResponse()
{
    if (refusedWithoutScheduleRight("strategy delete"))
        return;
    QListWidgetItem *item = m_pPolyceList->currentItem();
    ZKLocalRecordStrategy *strategy = strategyOfItem(item);
    if (!strategy) {
        showToast(m_pPolyceList->count() == 0 ? kEmptyListText : kNoStrategyText);
        return;
    }
    // Asked before the registry takes its schedule lock: the question's event loop may run
    // device events whose handlers take the same lock.
    if (!confirm(kDeleteQuestion, kDeleteTitle)) {
        clickStrategyWidgetItem(item);
        return;
    }
    if (!registry()->deleteStrategy(strategy)) {
        showToast(kNotDeletedText);
        return;
    }
    {
        // The deleted strategy's bars are not stored on the way out.
        QSignalBlocker block(m_pPolyceList);
        // takeItem gives up ownership of the row, so it is deleted here.
        delete m_pPolyceList->takeItem(m_pPolyceList->row(item));
        if (m_pPolyceList->count() > 0 && !m_pPolyceList->currentItem())
            m_pPolyceList->setCurrentRow(0);
    }
    // With the list's signals blocked CurItemChangedRes did not run, so its steps are done here by
    // hand, without storing the bars. When the last row is gone, next is null: the model is left
    // without a current strategy and the form stays empty.
    clearEditor();
    ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
    ZKLocalRecordStrategy *next = strategyOfItem(m_pPolyceList->currentItem());
    if (groups)
        groups->setCurrentRecordStrategy(next);
    loadStrategy(next);
    applyRights();
    rememberBindings();
}

void Widget_local_record_schedule::refuseSwitchTime(int textId)
{
    m_switchTimeEdit->setFocus();
    QToolTip::showText(m_switchTimeEdit->mapToGlobal(QPoint(0, 0)), uiText(textId), m_switchTimeEdit);
}

// Takes the model's present bindings as the state refuseSave goes back to. It is called at the
// start, after a change or deletion of the strategy, and after the bindings were saved.
void Widget_local_record_schedule::rememberBindings()
{
    if (ZKGroupsModel *groups = Model_ServiceLocator::groupsModel())
        m_savedBindings = groups->recordBindings();
}

// Puts the channel bindings back to the snapshot when Save is refused for its input. The entries
// of the form itself are kept, so the user can correct them.
void Widget_local_record_schedule::refuseSave()
{
    ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
    if (!groups)
        return;
    // The ticks since the last Save never bound anything: they are dropped.
    groups->dropRecordBindingEdits();
    // A strategy deleted meanwhile is no binding to go back to.
    QHash<qint64, ZKGroupsModel::RecordBinding> bindings = m_savedBindings;
    const QList<ZKLocalRecordStrategy *> strategies = registry()->strategies();
    // Compares pointers without following them, as the strategy may be deleted already. An entry
    // with a null strategy stays in. Erasing works on the copy and leaves m_savedBindings whole.
    for (auto it = bindings.begin(); it != bindings.end();)
        it = it->strategy && !strategies.contains(it->strategy) ? bindings.erase(it) : std::next(it);
    groups->restoreRecordBindings(bindings);
}

// Checks everything before it stores anything, and each check that fails after the one for the
// right goes through refuseSave. The three stores then run in turn, and one that fails ends the
// call with its own message, so later ones are not tried.
void Widget_local_record_schedule::SaveStrategyResponse()
{
    if (refusedWithoutScheduleRight("strategy save"))
        return;
    if (m_pPolyceList->count() == 0) {
        refuseSave();
        showToast(kEmptyListText);
        return;
    }
    bool ok = false;
    const int minutes = m_switchTimeEdit->text().toInt(&ok, 10);
    // 0 means accepted; otherwise this is the number of the message. An empty field, letters or -5
    // give kNoMinutesText, as does a value above the maximum. Zero is tested before the minimum,
    // or it would be reported as too few.
    const int refusal = !ok || minutes < 0 || minutes > kMaxSwitchMinutes ? kNoMinutesText
                        : minutes == 0                                   ? kZeroMinutesText
                        : minutes < kMinSwitchMinutes                    ? kTooFewMinutesText
                                                                         : 0;
    if (refusal) {
        refuseSave();
        refuseSwitchTime(refusal);
        return;
    }
    bool anyDay = m_pEveryDay->isChecked();
    for (const QCheckBox *box : std::as_const(m_weekdayBoxes))
        anyDay = anyDay || box->isChecked();
    if (!anyDay) {
        refuseSave();
        showToast(kNoDayText);
        return;
    }
    QListWidgetItem *item = m_pPolyceList->currentItem();
    if (!item) {
        refuseSave();
        showToast(kNoRowText);
        return;
    }
    ZKLocalRecordStrategy *strategy = strategyOfItem(item);
    if (!strategy) {
        refuseSave();
        return;
    }
    const quint16 streamType = m_mainStreamBox->isChecked() ? 0 : 1;
    if (!registry()->saveStrategySettings(strategy, quint16(minutes), streamType)) {
        showToast(kNotSavedText);
        return;
    }
    if (ZKGroupsModel *groups = Model_ServiceLocator::groupsModel()) {
        // The channels ticked since the last Save move now, and only now.
        groups->commitRecordBindingEdits();
        if (!groups->saveRecordSchedules()) {
            showToast(kBindingsNotSavedText);
            return;
        }
    }
    // The bindings are stored now, so they become the state a later refusal returns to, even if
    // storing the days below fails.
    rememberBindings();
    showToast(saveDayMasks(strategy->ID) == -1 ? kDaysNotSavedText : kSavedText);
}

// Stores the bars as the strategy's new week and returns 0, or -1 on failure. Bars that report
// their day disabled are left out: with only the bars of Monday and Wednesday enabled the list
// holds the entries 1 and 3. If all are disabled, an empty list is passed.
int Widget_local_record_schedule::saveDayMasks(qint64 strategyId)
{
    if (strategyId == -1)
        return -1;
    QList<ZKLocalRecordStrategyTime *> times;
    for (int day = 0; day < m_dayBars.size(); ++day) {
        const Widget_RecordSche_time *bar = m_dayBars.at(day);
        if (bar->isDayDisabled())
            continue;
        auto *time = new ZKLocalRecordStrategyTime;
        time->StrategyID = strategyId;
        time->weekDay = day;
        time->NomalRecord = bar->schedule();
        // The page edits the normal schedule only; the motion and alarm masks are written with no
        // half hour set.
        time->MotionRecord = QBitArray(ZKLocalRecordStrategyTime::kHalfHours);
        time->AlarmRecord = QBitArray(ZKLocalRecordStrategyTime::kHalfHours);
        times.append(time);
    }
    // All of the week or nothing: a failed insert keeps the former entries.
    return registry()->replaceTimesOfStrategy(strategyId, times) ? 0 : -1;
}

// A double click on a channel selects the strategy it is bound to. Nothing happens if it has none
// or if that strategy is already the current one.
void Widget_local_record_schedule::clickTreeItemRes(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
    if (!index.parent().isValid() || !index.parent().parent().isValid() || !groups
        || groups->itemType(index) != ZKGroupsModel::ChannelItem) {
        ClickAnswer::show(m_pTreeView->viewport(), uiText(kNotAChannelText), {}, m_pTreeView->visualRect(index));
        return;
    }
    // The pointer may be cast only after the check of the item type above, since indexes of other
    // kinds need not point to a channel.
    auto *channel = static_cast<ZKGroupChannel *>(index.internalPointer());
    ZKLocalRecordStrategy *bound = channel ? groups->editedRecordStrategy(channel) : nullptr;
    if (!bound || bound->ID == -1 || bound == groups->currentRecordStrategy())
        return;
    if (QListWidgetItem *item = itemOfStrategy(bound)) {
        // Selecting the row runs CurItemChangedRes, which stores the former bars and loads the new
        // ones. If the row was already current no signal comes, so the model is set explicitly
        // below.
        m_pPolyceList->setCurrentItem(item);
        groups->setCurrentRecordStrategy(bound);
    }
}

// Repaints the one entry whose schedule state changed and leaves the rest of the tree alone.
void Widget_local_record_schedule::upatetreeview(const QModelIndex &index)
{
    m_pTreeView->update(index);
}
