/*
 * Runs the page where the operator edits the save paths and the keeping rules of local recording,
 * and starts or stops the checked channels. The upper table is a row-for-row copy of ZKTreeModel's
 * save paths, so a table row doubles as the model's index; edits are offered to the model, and
 * OnSave stores the list. The lower table shows the running-info model directly. A timer renews
 * the sizes while the page is visible. The buttons that change something stay enabled for every
 * user, so their slots ask for the schedule right first.
 */
#include "widget_local_record_runninginfo.h"
#include "localrecordright.h"

#include "common/appconfig.h"
#include "common/model_msghelper.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkusersmodel.h"
#include "device/session/zksubsystemhooks.h"
#include "localrecord/zklocaldiskinfo.h"
#include "localrecord/zklocalrecordfilemng.h"
#include "localrecord/zklocalrecordoperator.h"
#include "localrecord/zklocalrecordrunninginfomodel.h"
#include "localrecord/zktreemodel.h"
#include "widgets/clickanswer.h"
#include "widgets/zkcombobox.h"
#include "widgets/zktableview.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr int kSettingsTitle = 1261;
constexpr int kLoopText = 1262;
constexpr int kDurationText = 1263;
constexpr int kDaysText = 1264;
constexpr int kAutoDeleteText = 2125;
constexpr int kLocalRecordRunningInfoSaveText = 1265;
constexpr int kInfoTitle = 1266;
constexpr int kStartText = 1267;
constexpr int kStopText = 1268;
constexpr int kPlaybackOpenText = 1257;
constexpr int kCurrentPathText = 1258;
constexpr int kPickerTitle = 1259;
constexpr int kNoDaysText = 1260;
constexpr int kLocalRecordRunningInfoSavedText = 844;
constexpr int kPathsRefusedText = 3860;
// The first of four consecutive text keys: fillSavePathTable adds the column number, so the
// headers use 537 to 540 and the texts have to follow the order of the columns.
constexpr int kFirstDiskHeader = 537;
constexpr int kFolderMissingText = 8471; // in place of the sizes of a save path whose folder is missing
constexpr int kCopiedDiskText = 8845;    // in place of the free size of a copied disk at a save path
constexpr int kAddPathText = 8472;
constexpr int kTakeNewPlaceText = 8823;
constexpr int kAddNotAbsoluteText = 8824;
constexpr int kAddListedText = 8825;
constexpr int kAddUnmeasuredText = 8826;
constexpr int kAddNoRoomText = 8827;
constexpr int kAddNotMadeText = 8828;
constexpr int kNothingRecordsText = 8829;
constexpr int kNoNewPlaceText = 8830;
constexpr int kNewPlaceTakenText = 8831;
constexpr int kStartedNothingThereText = 8992;
// Column 0 holds the row number with its check box, 1 the path, 2 the total size and 3 the usable
// size. Columns 0, 2 and 3 are written as plain numbers throughout, so moving a column means
// changing each of those places.
constexpr int kDiskColumns = 4;
constexpr int kPathColumn = 1;
constexpr int kPathColumnWidth = 200;
constexpr int kDurationWidth = 30;
constexpr int kShowOrHideHeight = 16;
constexpr int kButtonSpacer = 50;
constexpr int kHeaderBoxX = 6;
constexpr int kHeaderBoxY = 7;
constexpr int kHeaderBoxSize = 16;

// A save path's check box toggles only for a user who may change the settings; for another it
// is drawn grey, as the settings' other controls are.
Qt::ItemFlags savePathCheckFlags(bool allowed)
{
    return allowed ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable : Qt::ItemIsSelectable;
}

// Shown beside the button clicked: the message helper knows it.
void showToast(const QString &text)
{
    subsystemHooks()->toast(text);
}
} // namespace

// The order matters. The controls must exist before they are filled, and they are filled before
// the signals are connected, so that the starting values do not run the slots. The rights come
// last because they override the enabled state that initContent gives the days field.
Widget_local_record_RunningInfo::Widget_local_record_RunningInfo(QWidget *parent)
    : QFrame(parent)
{
    buildForm();
    initContent();
    connectSignals();
    retranslate();
    applyRights();
}

Widget_local_record_RunningInfo::~Widget_local_record_RunningInfo() = default;

QString Widget_local_record_RunningInfo::sizeText(quint64 megabytes)
{
    // Whole gigabytes and a decimal fraction: 1536 MB reads 1.50, never 1.512.
    return QString::number(double(megabytes) / 1024.0, 'f', 2);
}

// Rebuilds the table from the model, so check marks and paths not yet stored are lost. The table's
// signals are blocked meanwhile, which means the header check box does not follow by itself: a
// caller has to run OnDiskItemCheckeChanged(0, 0) afterwards, once that box exists.
void Widget_local_record_RunningInfo::fillSavePathTable(QTableWidget *table, ZKTreeModel *model)
{
    QSignalBlocker block(table);
    // clear() removes the header texts along with the cells, which is why the headers are set
    // again on each call.
    table->clear();
    table->setColumnCount(kDiskColumns);
    QStringList headers;
    for (int i = 0; i < kDiskColumns; ++i)
        headers << uiText(kFirstDiskHeader + i);
    table->setHorizontalHeaderLabels(headers);
    table->setColumnWidth(kPathColumn, kPathColumnWidth);
    if (!model) {
        table->setRowCount(0);
        return;
    }
    model->refreshSavePaths();
    const QList<SavePathInfo> paths = model->savePaths();
    table->setRowCount(int(paths.size()));
    for (int row = 0; row < paths.size(); ++row)
        setSavePathRow(table, row, paths.at(row));
}

// Replaces the four items of a row. The table owns the items given to setItem and deletes those
// they replace, so a pointer to an old item of this row must not be used after the call.
void Widget_local_record_RunningInfo::setSavePathRow(QTableWidget *table, int row, const SavePathInfo &entry)
{
    auto *number = new QTableWidgetItem(QString::number(row + 1));
    number->setFlags(savePathCheckFlags(hasLocalRecordScheduleRight()));
    // The flag holds the operator's choice and the folder's state in one value. A missing or full
    // path is therefore still shown as checked; only SavePathUnchecked clears the mark.
    number->setCheckState(entry.flag == ZKTreeModel::SavePathUnchecked ? Qt::Unchecked : Qt::Checked);
    table->setItem(row, 0, number);
    table->setItem(row, kPathColumn, new QTableWidgetItem(QDir::toNativeSeparators(entry.path)));
    const auto [total, free] = sizeTexts(entry, ZKTreeModel::getInstance());
    // An empty text means that the disk could not be measured just now; the figures the model
    // holds for the path stand in for it.
    table->setItem(row, 2, new QTableWidgetItem(total.isEmpty() ? sizeText(entry.totalMB) : total));
    table->setItem(row, 3, new QTableWidgetItem(free.isEmpty() ? sizeText(entry.usableMB) : free));
}

// Gives the texts for the total and free columns. An empty text means "no fresh figure", and the
// callers treat it differently: setSavePathRow falls back to the model's figures, while
// refreshSavePathSizes leaves the cell as it is.
std::pair<QString, QString> Widget_local_record_RunningInfo::sizeTexts(const SavePathInfo &entry, ZKTreeModel *model)
{
    quint64 total = 0;
    quint64 free = 0;
    // A copied disk mounted at the folder is there: its own figures, and that it is not recorded
    // to.
    if (entry.flag == ZKTreeModel::SavePathMissing && entry.missingCause == ZKTreeModel::MissingCopy)
        return {ZKLocalDiskInfo::getDiskSpace(entry.path, &total, &free) ? sizeText(total) : QString(),
                uiText(kCopiedDiskText)};
    // A missing folder has no figures: those of the disk beneath would mislead. An empty mount
    // point is a folder too: only the path's own (its identity found) is there.
    const bool there = entry.flag != ZKTreeModel::SavePathMissing && model && model->isSavePathPresent(entry.path);
    if (!there)
        return {uiText(kFolderMissingText), uiText(kFolderMissingText)};
    if (!ZKLocalDiskInfo::getDiskSpace(entry.path, &total, &free))
        return {};
    return {sizeText(total), sizeText(free)};
}

// Renews only the two size columns, so check marks and paths the operator has not saved yet
// survive each tick of the timer.
void Widget_local_record_RunningInfo::refreshSavePathSizes(QTableWidget *table, ZKTreeModel *model)
{
    if (!model)
        return;
    QSignalBlocker block(table);
    const QList<SavePathInfo> paths = model->savePaths();
    // Both lengths limit the loop because the model's list may have grown or shrunk since the
    // table was filled.
    for (int row = 0; row < table->rowCount() && row < paths.size(); ++row) {
        // A row being edited shows the figures of the folder picked for it.
        if (table->cellWidget(row, kPathColumn))
            continue;
        const auto [total, free] = sizeTexts(paths.at(row), model);
        for (const auto &[column, text] : {std::pair{2, total}, std::pair{3, free}})
            if (QTableWidgetItem *item = table->item(row, column); item && !text.isEmpty())
                item->setText(text);
    }
}

void Widget_local_record_RunningInfo::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    // Refreshed by hand first, as the timer fires only after a full interval and the figures may
    // date from before the page was hidden.
    refreshSavePathSizes(m_pTableDisk, ZKTreeModel::getInstance());
    m_sizeTimer->start();
}

void Widget_local_record_RunningInfo::hideEvent(QHideEvent *event)
{
    // A hidden page needs no figures, so the disks are not measured for it; showEvent starts the
    // timer again.
    m_sizeTimer->stop();
    QFrame::hideEvent(event);
}

// Creates the controls and their layouts only. The values come from initContent and the texts from
// retranslate, so a new control usually needs a line in those as well, and one in applyRights if
// it depends on the user's right.
void Widget_local_record_RunningInfo::buildForm()
{
    setObjectName(QStringLiteral("Widget_local_record_manger"));
    resize(461, 400);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Raised);
    auto *layout = new QVBoxLayout(this);

    m_pGroupBoxDisk = new QGroupBox(this);
    m_pGroupBoxDisk->setObjectName(QStringLiteral("m_pGroupBoxDisk"));
    auto *diskLayout = new QVBoxLayout(m_pGroupBoxDisk);
    auto *firstRow = new QHBoxLayout;
    m_pCheckLoop = new QCheckBox(m_pGroupBoxDisk);
    m_pCheckLoop->setObjectName(QStringLiteral("m_pCheckLoop"));
    m_label = new QLabel(m_pGroupBoxDisk);
    m_label->setObjectName(QStringLiteral("label"));
    m_pEditDurationDay = new QLineEdit(m_pGroupBoxDisk);
    m_pEditDurationDay->setObjectName(QStringLiteral("m_pEditDurationDay"));
    m_pEditDurationDay->setFixedWidth(kDurationWidth);
    m_label2 = new QLabel(m_pGroupBoxDisk);
    m_label2->setObjectName(QStringLiteral("label_2"));
    m_pChkAutoDel = new QCheckBox(m_pGroupBoxDisk);
    m_pChkAutoDel->setObjectName(QStringLiteral("m_pChkAutoDel"));
    firstRow->addWidget(m_pCheckLoop);
    firstRow->addStretch();
    firstRow->addWidget(m_label);
    firstRow->addWidget(m_pEditDurationDay);
    firstRow->addWidget(m_label2);
    firstRow->addWidget(m_pChkAutoDel);
    firstRow->addStretch();
    diskLayout->addLayout(firstRow);
    m_pTableDisk = new QTableWidget(m_pGroupBoxDisk);
    m_pTableDisk->setObjectName(QStringLiteral("m_pTableDisk"));
    m_pTableDisk->horizontalHeader()->setStretchLastSection(true);
    diskLayout->addWidget(m_pTableDisk);
    auto *saveRow = new QHBoxLayout;
    saveRow->addStretch();
    m_pBtnSave = new QPushButton(m_pGroupBoxDisk);
    m_pBtnSave->setObjectName(QStringLiteral("m_pBtnSave"));
    m_pBtnAddPath = new QPushButton(m_pGroupBoxDisk);
    m_pBtnAddPath->setObjectName(QStringLiteral("m_pBtnAddPath"));
    saveRow->addWidget(m_pBtnAddPath);
    m_pBtnTakeNewPlace = new QPushButton(m_pGroupBoxDisk);
    m_pBtnTakeNewPlace->setObjectName(QStringLiteral("m_pBtnTakeNewPlace"));
    saveRow->addWidget(m_pBtnTakeNewPlace);
    saveRow->addWidget(m_pBtnSave);
    saveRow->addSpacing(kButtonSpacer);
    diskLayout->addLayout(saveRow);
    layout->addWidget(m_pGroupBoxDisk);

    // A child of the page and not of the disk group, since it has to stay in view to bring the
    // hidden group back.
    m_pBtnShowOrHide = new QPushButton(this);
    m_pBtnShowOrHide->setFixedHeight(kShowOrHideHeight);
    layout->addWidget(m_pBtnShowOrHide);

    m_pGroupBoxInfo = new QGroupBox(this);
    m_pGroupBoxInfo->setObjectName(QStringLiteral("m_pGroupBoxInfo"));
    auto *infoLayout = new QVBoxLayout(m_pGroupBoxInfo);
    m_pTableInfo = new ZkTableView(m_pGroupBoxInfo);
    m_pTableInfo->setObjectName(QStringLiteral("m_pTableInfo"));
    m_pTableInfo->horizontalHeader()->setStretchLastSection(true);
    infoLayout->addWidget(m_pTableInfo);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    m_pBtnStart = new QPushButton(m_pGroupBoxInfo);
    m_pBtnStart->setObjectName(QStringLiteral("m_pBtnStart"));
    m_pBtnStop = new QPushButton(m_pGroupBoxInfo);
    m_pBtnStop->setObjectName(QStringLiteral("m_pBtnStop"));
    buttonRow->addWidget(m_pBtnStart);
    buttonRow->addWidget(m_pBtnStop);
    buttonRow->addSpacing(kButtonSpacer);
    infoLayout->addLayout(buttonRow);
    layout->addWidget(m_pGroupBoxInfo);
}

void Widget_local_record_RunningInfo::initContent()
{
    m_pBtnShowOrHide->setIcon(QIcon(Model_ServiceLocator::iconPath(QStringLiteral("hide-down"))));
    m_pBtnShowOrHide->setObjectName(QStringLiteral("showorhide"));

    AppConfig *config = AppConfig::instance();
    m_pCheckLoop->setChecked(config->localRecordSaveIsCover.value());
    m_pChkAutoDel->setChecked(config->localRecordAutoCover.value());
    // Set by hand: the loop box is not connected yet, so checking it above did not run
    // OnLoopStateChanged.
    m_pEditDurationDay->setEnabled(m_pCheckLoop->isChecked());
    m_pEditDurationDay->setValidator(new QIntValidator(kDurationMin, kDurationMax, m_pEditDurationDay));
    m_pEditDurationDay->setText(QString::number(config->localRecordDurationDays.value()));

    fillSavePathTable(m_pTableDisk, ZKTreeModel::getInstance());
    for (QTableView *table : {static_cast<QTableView *>(m_pTableDisk), static_cast<QTableView *>(m_pTableInfo)}) {
        table->verticalHeader()->hide();
        table->horizontalHeader()->show();
        table->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
        table->setFocusPolicy(Qt::NoFocus);
        // Without this a double click would open a text editor in the path cell, where
        // OnDiskItemDoubleClick puts its folder picker.
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setSelectionMode(QAbstractItemView::SingleSelection);
    }
    m_pTableDisk->setShowGrid(false);
    m_pTableInfo->setShowGrid(true);
    m_pTableInfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_model = ZKLocalRecordRunningInfoModel::getInstance();
    m_pTableInfo->setModel(m_model);
    m_pTableInfo->setItemDelegate(QTableDiskDelegate::getInstance());
    // The check column marks what Start and Stop act on; it is stored at once.
    QTableDiskDelegate::getInstance()->setTogglePermission(&hasLocalRecordScheduleRight);

    // Only prepared here; showEvent starts it and hideEvent stops it.
    m_sizeTimer = new QTimer(this);
    m_sizeTimer->setInterval(kSizeRefreshMs);
    connect(m_sizeTimer, &QTimer::timeout, this,
            [this] { refreshSavePathSizes(m_pTableDisk, ZKTreeModel::getInstance()); });

    // Lies on the header at a fixed position as a child widget; the header knows nothing of it.
    // Its state is therefore kept in step by OnDiskItemCheckeChanged and its clicks are handled by
    // OnCheckDisk.
    m_diskHeaderBox = new QCheckBox(m_pTableDisk->horizontalHeader());
    m_diskHeaderBox->setGeometry(kHeaderBoxX, kHeaderBoxY, kHeaderBoxSize, kHeaderBoxSize);
    // The first count. The table was filled with its signals blocked and before this box existed,
    // so nothing has set the box until now.
    OnDiskItemCheckeChanged(0, 0);

    // Notices standing in the corner of the screen would cover the buttons at the page's corner,
    // among them those the notices ask the operator to use.
    if (Model_MsgHelper *helper = Model_ServiceLocator::msgHelper())
        for (QWidget *control : std::initializer_list<QWidget *>{m_pBtnStart, m_pBtnStop, m_pBtnSave, m_pBtnAddPath, m_pBtnTakeNewPlace})
            helper->keepClear(control);
}

// Runs once, after the first filling. What is connected here reacts to later changes, by the
// operator or by code that does not block the table's signals.
void Widget_local_record_RunningInfo::connectSignals()
{
    connect(m_pBtnShowOrHide, &QPushButton::clicked, this, &Widget_local_record_RunningInfo::OnShowOrHideDisk);
    connect(m_pBtnSave, &QPushButton::clicked, this, &Widget_local_record_RunningInfo::OnSave);
    connect(m_pBtnAddPath, &QPushButton::clicked, this, &Widget_local_record_RunningInfo::OnAddSavePath);
    connect(m_pBtnTakeNewPlace, &QPushButton::clicked, this, &Widget_local_record_RunningInfo::OnTakeNewPlace);
    connect(m_pBtnStart, &QPushButton::clicked, this, &Widget_local_record_RunningInfo::OnStartCheckedRecord);
    connect(m_pBtnStop, &QPushButton::clicked, this, &Widget_local_record_RunningInfo::OnStopCheckedRecord);
    connect(m_pTableDisk, &QTableWidget::cellChanged, this, &Widget_local_record_RunningInfo::OnDiskItemCheckeChanged);
    connect(m_pTableDisk, &QTableWidget::itemDoubleClicked, this, &Widget_local_record_RunningInfo::OnDiskItemDoubleClick);
    connect(m_pTableDisk, &QTableWidget::currentItemChanged, this, &Widget_local_record_RunningInfo::currentItemChangedRes);
    // clicked comes only from the operator, not from setCheckState. With stateChanged, a count
    // that sets this box after one row changed would run OnCheckDisk and force the same state on
    // all rows.
    connect(m_diskHeaderBox, &QCheckBox::clicked, this, &Widget_local_record_RunningInfo::OnCheckDisk);
    connect(m_pCheckLoop, &QCheckBox::stateChanged, this, &Widget_local_record_RunningInfo::OnLoopStateChanged);
    connect(m_pTableInfo->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &Widget_local_record_RunningInfo::onHeaderClicked);
    connect(this, &Widget_local_record_RunningInfo::StopOrStartRecord, ZKLocalRecordFileMng::getInstance(),
            &ZKLocalRecordFileMng::dirFullNoRecordChanege);
    // Another user may log in while the page exists, so what was enabled for the last one is
    // decided again.
    if (ZKUsersModel *users = Model_ServiceLocator::usersModel())
        connect(users, &ZKUsersModel::curUserChangeSingal, this, &Widget_local_record_RunningInfo::applyRights);
}

void Widget_local_record_RunningInfo::applyRights()
{
    const bool allowed = hasLocalRecordScheduleRight();
    for (QWidget *control : std::initializer_list<QWidget *>{m_pCheckLoop, m_pChkAutoDel, m_diskHeaderBox})
        control->setEnabled(allowed);
    // The buttons stay usable and say which right is lacking when clicked.
    for (QWidget *button : std::initializer_list<QWidget *>{m_pBtnSave, m_pBtnAddPath, m_pBtnTakeNewPlace, m_pBtnStart, m_pBtnStop})
        button->setEnabled(true);
    m_pTableInfo->viewport()->update(); // its check column is drawn grey or not
    // The days field needs both the right and the loop option. OnLoopStateChanged applies the same
    // two conditions, so a change to the rule belongs in both places.
    m_pEditDurationDay->setEnabled(allowed && m_pCheckLoop->isChecked());
    // Changing an item's flags counts as a change of its cell, so each row would otherwise set off
    // a new count for the header box.
    QSignalBlocker block(m_pTableDisk);
    for (int row = 0; row < m_pTableDisk->rowCount(); ++row) {
        if (QTableWidgetItem *check = m_pTableDisk->item(row, 0))
            check->setFlags(savePathCheckFlags(allowed));
        // A folder picker the last user left open picks nothing for this one.
        if (!allowed && m_pTableDisk->cellWidget(row, kPathColumn))
            m_pTableDisk->removeCellWidget(row, kPathColumn);
    }
}

// Sets the texts of the controls, but not the column headers of the save-path table: those come
// from fillSavePathTable.
void Widget_local_record_RunningInfo::retranslate()
{
    setWindowTitle(QString());
    m_pGroupBoxDisk->setTitle(uiText(kSettingsTitle));
    m_pCheckLoop->setText(uiText(kLoopText));
    m_label->setText(uiText(kDurationText));
    m_label2->setText(uiText(kDaysText));
    m_pChkAutoDel->setText(uiText(kAutoDeleteText));
    m_pBtnSave->setText(uiText(kLocalRecordRunningInfoSaveText));
    m_pBtnAddPath->setText(uiText(kAddPathText));
    m_pBtnTakeNewPlace->setText(uiText(kTakeNewPlaceText));
    m_pGroupBoxInfo->setTitle(uiText(kInfoTitle));
    m_pBtnStart->setText(uiText(kStartText));
    m_pBtnStop->setText(uiText(kStopText));
}

void Widget_local_record_RunningInfo::OnShowOrHideDisk()
{
    // isVisible() is also false when a parent is hidden. A click comes while the page is on
    // screen, so here it gives the group's own state.
    const bool shown = m_pGroupBoxDisk->isVisible();
    m_pGroupBoxDisk->setVisible(!shown);
    m_pBtnShowOrHide->setIcon(QIcon(Model_ServiceLocator::iconPath(shown ? QStringLiteral("show-up")
                                                                         : QStringLiteral("hide-down"))));
}

void Widget_local_record_RunningInfo::OnLoopStateChanged()
{
    m_pEditDurationDay->setEnabled(m_pCheckLoop->isChecked() && hasLocalRecordScheduleRight());
}

// Counts the checked rows and sets the header box to match. The row argument is not used, so a
// call with (0, 0) simply means "count again". With three rows, 0 checked gives unchecked, 3 gives
// checked, and 1 or 2 give partially checked.
void Widget_local_record_RunningInfo::OnDiskItemCheckeChanged(int, int column)
{
    if (column != 0)
        return;
    int checked = 0;
    const int rows = m_pTableDisk->rowCount();
    for (int row = 0; row < rows; ++row)
        if (QTableWidgetItem *item = m_pTableDisk->item(row, 0); item && item->checkState() == Qt::Checked)
            ++checked;
    m_diskHeaderBox->setTristate(true);
    // Zero is tested first so that an empty table, where 0 checked equals 0 rows, shows an
    // unchecked box.
    m_diskHeaderBox->setCheckState(checked == 0 ? Qt::Unchecked : checked == rows ? Qt::Checked : Qt::PartiallyChecked);
}

// Copies the state of the header box to every row. Only the table changes here; the model learns
// of it in OnSave.
void Widget_local_record_RunningInfo::OnCheckDisk()
{
    if (refusedWithoutScheduleRight("check of every save path")) {
        // The click has already changed the box, so a new count puts back the state that fits the
        // rows.
        OnDiskItemCheckeChanged(0, 0);
        return;
    }
    m_diskHeaderBox->setTristate(false);
    // Read once before the loop, because each changed row runs OnDiskItemCheckeChanged, which sets
    // the header box again. Clearing three checked rows shows why: after the first row the box is
    // partially checked and isChecked() is true again. From an unchecked box the click leads to
    // partially checked, which also reads as true, so all rows are checked.
    const Qt::CheckState state = m_diskHeaderBox->isChecked() ? Qt::Checked : Qt::Unchecked;
    for (int row = 0; row < m_pTableDisk->rowCount(); ++row)
        if (QTableWidgetItem *item = m_pTableDisk->item(row, 0))
            item->setCheckState(state);
}

// Puts a folder picker over the path cell. It is refused while local playback is open and for the
// row the model gives as its current save path.
void Widget_local_record_RunningInfo::OnDiskItemDoubleClick(QTableWidgetItem *item)
{
    if (!item || item->column() != kPathColumn || !hasLocalRecordScheduleRight())
        return;
    ZKTreeModel *model = ZKTreeModel::getInstance();
    // Beside the cell double-clicked: the table is no control the message helper places by.
    const QRect cell = m_pTableDisk->visualItemRect(item);
    if (model->localPlaybackOpen()) {
        ClickAnswer::show(m_pTableDisk->viewport(), uiText(kPlaybackOpenText), {}, cell);
        return;
    }
    if (item->row() == model->currentSavePathIndexValue()) {
        ClickAnswer::show(m_pTableDisk->viewport(), uiText(kCurrentPathText), {}, cell);
        return;
    }
    // Made without a parent because setCellWidget hands it to the table, which deletes it when the
    // cell widget is removed.
    auto *box = new ZkFileComboBox;
    box->addItem(item->text());
    box->setDialogTitle(uiText(kPickerTitle));
    box->setFileMode(QFileDialog::Directory);
    box->setOption(QFileDialog::ShowDirsOnly);
    box->setDefaultDirectory(item->text());
    m_pTableDisk->setCellWidget(item->row(), kPathColumn, box);
    // Connected after addItem: the first entry of an empty box becomes the current one, and that
    // change would already offer the unchanged path to the model.
    connect(box, &QComboBox::currentIndexChanged, this, [this, box] { currentIndexChangedRes(box->currentText()); });
}

// Offers the picked folder to the model for the table's current row, which the double click
// selected. If the model refuses, the cells keep their former path and sizes while the picker
// still shows the new folder.
void Widget_local_record_RunningInfo::currentIndexChangedRes(const QString &text)
{
    if (refusedWithoutScheduleRight("save path change"))
        return;
    QTableWidgetItem *current = m_pTableDisk->currentItem();
    if (!current)
        return;
    const int row = current->row();
    quint64 total = 0;
    quint64 free = 0;
    if (!ZKTreeModel::getInstance()->changeSavePath(row, text, &total, &free, false))
        return;
    QSignalBlocker block(m_pTableDisk);
    if (QTableWidgetItem *item = m_pTableDisk->item(row, 2))
        item->setText(sizeText(total));
    if (QTableWidgetItem *item = m_pTableDisk->item(row, 3))
        item->setText(sizeText(free));
    if (QTableWidgetItem *item = m_pTableDisk->item(row, kPathColumn))
        item->setText(text);
}

// Closes the picker when the operator moves to another cell and carries its text into the path
// cell, where OnSave reads it. This includes a folder the model refused before, so OnSave offers
// it once more and reports the row if it is refused again.
void Widget_local_record_RunningInfo::currentItemChangedRes(QTableWidgetItem *current, QTableWidgetItem *previous)
{
    if (!previous || previous == current || previous->column() != kPathColumn)
        return;
    auto *box = qobject_cast<QComboBox *>(m_pTableDisk->cellWidget(previous->row(), kPathColumn));
    if (!box || !box->isVisible())
        return;
    // The text has to be taken before the next line, which gives the picker up for deletion.
    previous->setText(box->currentText());
    m_pTableDisk->removeCellWidget(previous->row(), kPathColumn);
}

// Stores the settings and then each row's check mark and path. One refused path does not undo the
// rest: the settings and the accepted rows stay stored, and the refused rows are named to the
// operator.
void Widget_local_record_RunningInfo::OnSave()
{
    if (refusedWithoutScheduleRight("save of the local-record settings"))
        return;
    bool ok = false;
    const int days = m_pEditDurationDay->text().toInt(&ok, 10);
    // Checked before anything is written, so an empty days field leaves the settings and paths
    // untouched.
    if (!ok) {
        m_pEditDurationDay->setFocus();
        QToolTip::showText(m_pEditDurationDay->mapToGlobal(QPoint(0, 0)), uiText(kNoDaysText), m_pEditDurationDay);
        return;
    }
    // An open picker in the current cell is dropped without reading it: an accepted folder is
    // already in the cell through currentIndexChangedRes, and a refused one is given up here.
    if (QTableWidgetItem *current = m_pTableDisk->currentItem();
        current && m_pTableDisk->cellWidget(current->row(), current->column()))
        m_pTableDisk->removeCellWidget(current->row(), current->column());

    AppConfig *config = AppConfig::instance();
    config->localRecordSaveIsCover.setValue(m_pCheckLoop->isChecked());
    config->localRecordAutoCover.setValue(m_pChkAutoDel->isChecked());
    config->localRecordDurationDays.setValue(days);

    ZKTreeModel *model = ZKTreeModel::getInstance();
    QStringList refused;
    for (int row = 0; row < m_pTableDisk->rowCount(); ++row) {
        QTableWidgetItem *check = m_pTableDisk->item(row, 0);
        QTableWidgetItem *path = m_pTableDisk->item(row, kPathColumn);
        if (!check || !path)
            continue;
        model->setSavePathChecked(row, check->checkState());
        // Read anew for each row, as the calls for earlier rows may have changed the list.
        const QList<SavePathInfo> stored = model->savePaths();
        // Has to be worked out before changeSavePath, after which the stored path may already be
        // the new one. The cell shows native separators, so on Windows a text of D:\Rec is turned
        // into D:/Rec before it is compared.
        const bool unchanged = row < stored.size()
                               && QDir::fromNativeSeparators(path->text()) == stored.at(row).path;
        quint64 total = 0;
        quint64 free = 0;
        // A path the operator left as it was is no refusal, even on a full drive.
        if (!model->changeSavePath(row, path->text(), &total, &free, true) && !unchanged)
            refused << QString::number(row + 1);
    }
    // Sent after the settings and the model's paths have their new values, so that a slot reading
    // them finds those.
    emit StopOrStartRecord(m_pCheckLoop->isChecked());
    // Done ahead of the check for refusals, so the rows that were accepted are stored even when
    // others were not.
    model->saveSavePaths();
    if (!refused.isEmpty()) {
        // The rows keep their former paths; saying "saved" would hide that.
        fillSavePathTable(m_pTableDisk, model);
        OnDiskItemCheckeChanged(0, 0);
        // The numbers are those shown in column 0, which count from 1: refusals at rows 0 and 2
        // are reported as "1, 3".
        showToast(uiText(kPathsRefusedText).arg(refused.join(QStringLiteral(", "))));
        return;
    }
    // Saved, but with no checked save path there (only missing ones, or none checked) no
    // channel records.
    const QList<SavePathInfo> saved = model->savePaths();
    const bool recordable = std::any_of(saved.cbegin(), saved.cend(), [](const SavePathInfo &entry) {
        return entry.flag == ZKTreeModel::SavePathUsable || entry.flag == ZKTreeModel::SavePathFull;
    });
    const bool checked = std::any_of(saved.cbegin(), saved.cend(), [](const SavePathInfo &entry) {
        return entry.flag != ZKTreeModel::SavePathUnchecked;
    });
    // Three outcomes after a save without refusals. With one checked path whose folder is missing,
    // recordable is false and checked is true, so the operator reads that nothing records; with no
    // path checked he gets the operator class's text for that case.
    showToast(uiText(recordable ? kLocalRecordRunningInfoSavedText
                     : checked  ? kNothingRecordsText
                                : ZKLocalRecordOperator::kTextNoPathChecked));
}

void Widget_local_record_RunningInfo::OnAddSavePath()
{
    if (refusedWithoutScheduleRight("addition of a save path"))
        return;
    if (ZKTreeModel::getInstance()->localPlaybackOpen()) {
        showToast(uiText(kPlaybackOpenText));
        return;
    }
    const QString folder = QFileDialog::getExistingDirectory(this, uiText(kPickerTitle));
    // A cancelled dialog returns an empty text and adds nothing. addSavePath repeats the checks
    // above, since the user or the playback state can change while the dialog is open.
    if (!folder.isEmpty())
        addSavePath(folder);
}

// Adds a folder to the model's list, stores the list and shows the row. A refusal leaves the table
// as it was and is shown at the "Add save path" button.
void Widget_local_record_RunningInfo::addSavePath(const QString &folder)
{
    if (refusedWithoutScheduleRight("addition of a save path"))
        return;
    ZKTreeModel *model = ZKTreeModel::getInstance();
    // The folder may come by another way than this page's picker: the answer belongs to
    // "Add save path" all the same.
    const auto refuse = [this](const QString &text) { ClickAnswer::show(m_pBtnAddPath, text); };
    if (model->localPlaybackOpen()) {
        refuse(uiText(kPlaybackOpenText));
        return;
    }
    quint64 total = 0;
    quint64 free = 0;
    ZKTreeModel::AddRefusal refusal = ZKTreeModel::AddAccepted;
    const int index = model->addSavePath(folder, &total, &free, &refusal);
    // A negative index means refused, with the cause in refusal; otherwise it is the row of the
    // path in the model's list and so in the table.
    if (index < 0) {
        // The one cause that applies.
        const QString shown = QDir::toNativeSeparators(folder);
        switch (refusal) {
        case ZKTreeModel::AddNotAbsolute:
            refuse(uiText(kAddNotAbsoluteText).arg(shown));
            break;
        case ZKTreeModel::AddListed:
            refuse(uiText(kAddListedText).arg(shown));
            break;
        case ZKTreeModel::AddUnmeasured:
            refuse(uiText(kAddUnmeasuredText).arg(shown));
            break;
        case ZKTreeModel::AddNoRoom:
            // Both figures are whole megabytes, unlike the table, where sizeText turns them into
            // gigabytes.
            refuse(uiText(kAddNoRoomText).arg(shown).arg(free).arg(ZKTreeModel::kReserveMB));
            break;
        // Takes every cause without a case of its own, so a cause added to the model later is
        // reported with this general text until it gets one.
        default:
            refuse(uiText(kAddNotMadeText).arg(shown));
            break;
        }
        return;
    }
    // Stored at once: the next start reads the list back as it is now. The other rows keep
    // what the operator is still editing.
    model->saveSavePaths();
    {
        QSignalBlocker block(m_pTableDisk);
        // A listed path that was missing is made again in its own row.
        if (index >= m_pTableDisk->rowCount())
            m_pTableDisk->insertRow(index);
        // The signals are blocked here, so the count after this block is what brings the header
        // box up to date with the new row.
        setSavePathRow(m_pTableDisk, index, model->savePaths().at(index));
    }
    // A console that had no usable path records there by itself: the disk rule looks for one.
    OnDiskItemCheckeChanged(0, 0);
}

// Moves the selected save path to the place its disk was found at, which the model keeps in
// movedTo. Without a selected row, or with an empty movedTo, there is nothing to take and the
// button says so.
void Widget_local_record_RunningInfo::OnTakeNewPlace()
{
    if (refusedWithoutScheduleRight("move of a save path to the new place of its disk"))
        return;
    // Allowed while local playback is open: its disk left the old place, so nothing is played
    // from there, and the listed files follow it without the selection or the panes changing.
    ZKTreeModel *model = ZKTreeModel::getInstance();
    QTableWidgetItem *current = m_pTableDisk->currentItem();
    const QList<SavePathInfo> paths = model->savePaths();
    const int row = current ? current->row() : -1;
    // The refusal points to "Add save path": it leaves that button uncovered.
    const auto refuse = [this] { ClickAnswer::show(m_pBtnTakeNewPlace, uiText(kNoNewPlaceText), {m_pBtnAddPath}); };
    if (row < 0 || row >= paths.size() || paths.at(row).movedTo.isEmpty()) {
        refuse();
        return;
    }
    // Both are taken from the copy of the list made before the move, because afterwards the
    // model's row holds the new path and the message needs the old one too.
    const QString from = paths.at(row).path;
    const QString to = paths.at(row).movedTo;
    const int moved = model->takeMovedSavePath(row);
    // A negative result alone is no failure: if the row now holds the new path, the move counts as
    // done and the message gives 0 for the number. If the row is gone, value() returns an entry
    // with an empty path, which cannot equal the non-empty target, so the move is refused.
    if (moved < 0 && model->savePaths().value(row).path != to) {
        refuse();
        return;
    }
    fillSavePathTable(m_pTableDisk, model);
    OnDiskItemCheckeChanged(0, 0);
    showToast(uiText(kNewPlaceTakenText).arg(QDir::toNativeSeparators(from), QDir::toNativeSeparators(to)).arg(std::max(moved, 0)));
}

void Widget_local_record_RunningInfo::OnStartCheckedRecord()
{
    if (refusedWithoutScheduleRight("start of the checked recordings"))
        return;
    // Nothing was started in this case, so the question of a save path does not arise.
    if (!m_model || !m_model->startCheckedChannels())
        return;
    // Started, but without a save path to record to nothing records: said beside the button,
    // pointing to the paths' Save. The channels begin by themselves once a path has room.
    if (const QString why = noRecordingReason(); !why.isEmpty())
        ClickAnswer::show(m_pBtnStart, why, {m_pBtnSave});
}

// Returns why started channels cannot record, or an empty text when the model has a usable save
// path. The recorder's own notice is preferred; the general text fills in when there is none, so a
// missing path always gives a reason.
QString Widget_local_record_RunningInfo::noRecordingReason()
{
    ZKTreeModel *model = ZKTreeModel::getInstance();
    if (!model || !model->noUsableSavePath())
        return {};
    const QString why = ZKLocalRecordOperator::noRoomNotice();
    return why.isEmpty() ? uiText(kStartedNothingThereText) : why;
}

void Widget_local_record_RunningInfo::OnStopCheckedRecord()
{
    if (refusedWithoutScheduleRight("stop of the checked recordings"))
        return;
    if (m_model)
        m_model->stopCheckedChannels();
}

// Checks or clears all channels from the header of column 0. The right is asked for last, so that
// a click on another column does not tell the user that a right is lacking.
void Widget_local_record_RunningInfo::onHeaderClicked(int section)
{
    if (section != 0 || !m_model || refusedWithoutScheduleRight("check of every recording channel"))
        return;
    // Any state but 1, the value stored below for "all checked", makes the click check everything;
    // only from 1 does it clear the rows.
    const bool checkAll = m_model->headerCheckState() != 1;
    m_model->setHeaderCheckState(checkAll ? 1 : 0);
    // The value is a bool, not a Qt::CheckState: true converts to 1, while Qt::Checked is 2, so
    // the model's setData has to read it as yes or no.
    for (int row = 0; row < m_model->rowCount(); ++row)
        m_model->setData(m_model->index(row, 0), checkAll, Qt::CheckStateRole);
}
