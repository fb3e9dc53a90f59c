/*
 * Builds and runs the page where alarm strategies are listed, edited and matched to channels.
 * Picking a list row loads that strategy's reaction records into m_shownConfigs and from there
 * into one panel per alarm type; saving copies the panels back into the same records and writes
 * them in one transaction. The list, the strategy manager and the groups model have to stay in
 * step: list rows are used as indexes into the manager, and the groups model is told which
 * strategy is current. Editing needs the alarm configuration right, which is tested again at each
 * action.
 */
#include "widget_alarmconfig.h"

#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkcuruserright.h"
#include "db/zkrightactions.h"
#include "db/zkdatabase.h"
#include "db/zkgroup.h"
#include "db/zkgroupchannel.h"
#include "db/zkgroupdevice.h"
#include "db/zkgroupsmodel.h"
#include "db/zkusersmodel.h"
#include "device/session/zkalarmstrategy.h"
#include "device/session/zkalarmstrategymng.h"
#include "device/session/zkdevice.h"
#include "device/session/zksubsystemhooks.h"
#include "widgets/dialog_base.h"
#include "widgets/widget_confirmbox.h"
#include "widgets/zkcombobox.h"
#include "widgets/zkitemdelegate.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QToolTip>
#include <QTreeView>
#include <QVBoxLayout>

namespace {
// Keys for uiText(). A changed number makes the page show a different text.
enum Text {
    TextVideoLoss = 837,
    TextRecord = 838,
    TextPopup = 839,
    TextCapture = 840,
    TextSoundFile = 841,
    TextIncomplete = 842,
    TextNotSaved = 843,
    TextSaved = 844,
    TextSave = 845,
    TextRecordNotNumber = 846,
    TextRecordRange = 847,
    TextRecordTime = 848,
    TextPopupNotNumber = 849,
    TextPopupRange = 850,
    TextPopupTime = 851,
    TextPickAChannel = 852,
    TextPictures = 853,
    TextNew = 854,
    TextMotion = 855,
    TextMinutes = 856,
    TextAlarmInput = 857,
    TextDelete = 858,
    TextCountNotNumber = 859,
    TextConfirmDelete = 860,
    TextSound = 861,
    TextStrategyName = 862,
    TextStrategyPrefix = 863,
    TextConfirmTitle = 1633,
};

// Sound flag of each alarm type in a channel's alarm-sound word.
uint32_t soundBit(int alarmType)
{
    // Each type owns one bit, so saving can switch the sound of one type without touching the
    // others. An unknown type gives 0, which changes nothing when it is set or cleared.
    switch (alarmType) {
    case AlarmMotion: return 1;
    case AlarmVideoLoss: return 2;
    case AlarmInput: return 4;
    default: return 0;
    }
}

constexpr int kRowHeight = 25;

void message(const QString &text)
{
    subsystemHooks()->toast(text);
}

ZKGroupsModel *groupsModel()
{
    // The model registered with the locator goes first; the shared instance is the fallback.
    ZKGroupsModel *model = Model_ServiceLocator::groupsModel();
    return model ? model : ZKGroupsModel::instance();
}

// On a text that is not a number, an empty one included, *value becomes 0 and the result is false,
// so the result must be tested before the value is used.
bool readInt(const QLineEdit *field, int *value)
{
    bool ok = false;
    *value = field->text().toInt(&ok, 10);
    return ok;
}
} // namespace

// The order matters: the widgets must exist before the list is filled, and the first strategy is
// loaded before the signals are connected, so this first fill does not run the slots. The rights
// are applied after that, because setControlsDisabled() reads which boxes are ticked.
Widget_AlarmConfig::Widget_AlarmConfig(QWidget *parent)
    : QFrame(parent)
{
    setupUi();
    buildPanels();
    m_hostWindow = parent;

    m_pTreeView->setModel(groupsModel());
    m_pTreeView->setObjectName(QStringLiteral("TreeView"));
    m_pTreeView->header()->hide();
    m_pTreeView->setAnimated(true);
    m_pTreeView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_pTreeView->setItemDelegate(new ZKAlarmCionfigDelege(m_pTreeView));
    m_pTreeView->setIconSize(QSize(25, 25));
    m_pTreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);

    fillStrategyList();
    if (QListWidgetItem *first = listWidget->item(0)) {
        // setCurrentItem() only moves the selection and does not emit itemClicked, so the strategy
        // has to be loaded by a direct call.
        itemClickRes(first);
        listWidget->setCurrentItem(first);
    }

    m_pmotionPanel->setObjectName(QStringLiteral("AlarmSettingPanel"));
    m_VideoLostPannel->setObjectName(QStringLiteral("AlarmSettingPanel"));
    m_IOPannel->setObjectName(QStringLiteral("AlarmSettingPanel"));
    for (Panel &p : m_panels) {
        p.soundFile->setDialogTitle(uiText(TextSoundFile));
        p.soundFile->setFileMode(QFileDialog::ExistingFile);
    }

    connect(m_pNewStartrgy, &QPushButton::clicked, this, &Widget_AlarmConfig::addStrategy);
    connect(m_pDelStrategy, &QPushButton::clicked, this, &Widget_AlarmConfig::delStraTegy);
    connect(m_strategySave, &QPushButton::clicked, this, &Widget_AlarmConfig::SaveConcreteStrategy);
    // textEdited fires on typing but not on setText(), so filling the panels raises no refusals.
    // The video loss panel is absent here because it has no number fields.
    for (QLineEdit *field : {m_panels[0].recordTime, m_panels[0].popupTime, m_panels[1].recordTime,
                             m_panels[1].popupTime, m_panels[1].pictureCount})
        connect(field, &QLineEdit::textEdited, this, &Widget_AlarmConfig::validateLineEdit);
    for (QCheckBox *box : {m_panels[0].record, m_panels[1].record, m_panels[0].popup, m_panels[1].popup,
                           m_panels[0].sound, m_panels[1].sound, m_panels[2].sound})
        connect(box, &QCheckBox::stateChanged, this, &Widget_AlarmConfig::stateChangedRes);
    connect(m_pTreeView, &QTreeView::doubleClicked, this, &Widget_AlarmConfig::clickTreeItemRes);
    connect(listWidget, &QListWidget::itemClicked, this, &Widget_AlarmConfig::itemClickRes);
    connect(listWidget, &QListWidget::currentItemChanged, this, &Widget_AlarmConfig::currentItemChangedres);
    // The rights depend on who is logged in, so the controls are switched again when the user
    // changes.
    if (ZKUsersModel *users = Model_ServiceLocator::usersModel())
        connect(users, &ZKUsersModel::curUserChangeSingal, this, &Widget_AlarmConfig::curUserChangeRes);

    setControlsDisabled(!hasRight());

    label->setText(uiText(TextMotion));
    label_2->setText(uiText(TextVideoLoss));
    label_3->setText(uiText(TextAlarmInput));
    m_pNewStartrgy->setText(uiText(TextNew));
    m_pDelStrategy->setText(uiText(TextDelete));
    m_strategySave->setText(uiText(TextSave));
}

Widget_AlarmConfig::~Widget_AlarmConfig() = default;

void Widget_AlarmConfig::setupUi()
{
    setObjectName(QStringLiteral("Widget_AlarmConfig"));
    resize(529, 476);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Raised);

    auto *horizontalLayout_3 = new QHBoxLayout(this);
    horizontalLayout_3->setObjectName(QStringLiteral("horizontalLayout_3"));
    horizontalLayout_3->setSpacing(8);
    horizontalLayout_3->setContentsMargins(4, 4, 4, 4);

    m_pTreeView = new QTreeView(this);
    m_pTreeView->setObjectName(QStringLiteral("m_pTreeView"));
    m_pTreeView->setFixedWidth(210);
    horizontalLayout_3->addWidget(m_pTreeView);

    auto *verticalLayout_2 = new QVBoxLayout;
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    listWidget = new QListWidget(this);
    listWidget->setObjectName(QStringLiteral("listWidget"));
    listWidget->setFixedWidth(200);
    verticalLayout_2->addWidget(listWidget);
    auto *horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_pNewStartrgy = new QPushButton(this);
    m_pNewStartrgy->setObjectName(QStringLiteral("m_pNewStartrgy"));
    m_pNewStartrgy->setMinimumSize(50, 30);
    m_pNewStartrgy->setMaximumSize(110, 30);
    horizontalLayout->addWidget(m_pNewStartrgy);
    m_pDelStrategy = new QPushButton(this);
    m_pDelStrategy->setObjectName(QStringLiteral("m_pDelStrategy"));
    m_pDelStrategy->setMinimumSize(50, 30);
    m_pDelStrategy->setMaximumSize(70, 30);
    horizontalLayout->addWidget(m_pDelStrategy);
    verticalLayout_2->addLayout(horizontalLayout);
    horizontalLayout_3->addLayout(verticalLayout_2);

    // The reactions scroll while Save stays below them: with the alarm list open in a small
    // window the three panels do not fit, and Save must not slide out of the window.
    auto *rightColumn = new QVBoxLayout;
    rightColumn->setObjectName(QStringLiteral("rightColumn"));
    m_settingsScroll = new QScrollArea(this);
    m_settingsScroll->setObjectName(QStringLiteral("m_settingsScroll"));
    m_settingsScroll->setFrameShape(QFrame::NoFrame);
    // Lets the settings widget grow with the scroll area; otherwise it would keep its own size and
    // leave the rest of the column empty.
    m_settingsScroll->setWidgetResizable(true);
    m_settingsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *settings = new QWidget;
    settings->setObjectName(QStringLiteral("AlarmSettings"));
    m_settingsScroll->setWidget(settings);
    // The page's own background shows through, as before.
    m_settingsScroll->viewport()->setAutoFillBackground(false);
    settings->setAutoFillBackground(false);
    rightColumn->addWidget(m_settingsScroll, 1);
    auto *verticalLayout_5 = new QVBoxLayout(settings);
    verticalLayout_5->setObjectName(QStringLiteral("verticalLayout_5"));
    verticalLayout_5->setSpacing(30);
    verticalLayout_5->setContentsMargins(0, 20, 0, 0);
    // Builds a caption above a frame and hands both back through the reference parameters. Equal
    // stretch factors share spare height evenly among the three panels.
    auto column = [&](const char *layoutName, QLabel *&caption, const char *captionName, QFrame *&frame,
                      const char *frameName) {
        auto *box = new QVBoxLayout;
        box->setObjectName(QLatin1String(layoutName));
        box->setSpacing(0);
        caption = new QLabel(settings);
        caption->setObjectName(QLatin1String(captionName));
        box->addWidget(caption);
        frame = new QFrame(settings);
        frame->setObjectName(QLatin1String(frameName));
        frame->setFrameShape(QFrame::StyledPanel);
        frame->setFrameShadow(QFrame::Raised);
        box->addWidget(frame, 1);
        verticalLayout_5->addLayout(box, 1);
    };
    column("verticalLayout", label, "label", m_pmotionPanel, "m_pmotionPanel");
    column("verticalLayout_3", label_2, "label_2", m_VideoLostPannel, "m_VideoLostPannel");
    column("verticalLayout_4", label_3, "label_3", m_IOPannel, "m_IOPannel");
    auto *horizontalLayout_2 = new QHBoxLayout;
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_strategySave = new QPushButton(this);
    m_strategySave->setObjectName(QStringLiteral("m_strategySave"));
    m_strategySave->setFixedHeight(30);
    horizontalLayout_2->addWidget(m_strategySave);
    horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    rightColumn->addLayout(horizontalLayout_2);
    horizontalLayout_3->addLayout(rightColumn, 1);
}

void Widget_AlarmConfig::buildPanels()
{
    buildPanel(AlarmMotion, m_pmotionPanel);
    buildPanel(AlarmVideoLoss, m_VideoLostPannel);
    buildPanel(AlarmInput, m_IOPannel);
}

// Fills the panel of one alarm type. Motion and alarm input get capture, record and popup rows,
// alarm input also a picture count, while video loss gets the sound controls alone. Methods that
// loop over all panels therefore test the pointers of the optional controls before using them;
// sound and soundFile are built for each type and used without a test.
void Widget_AlarmConfig::buildPanel(int type, QFrame *frame)
{
    Panel &p = m_panels[type];
    p.frame = frame;
    auto *grid = new QGridLayout(frame);
    grid->setContentsMargins(40, 20, 10, 20);
    grid->setHorizontalSpacing(6);
    if (type != AlarmVideoLoss)
        grid->setVerticalSpacing(6);

    auto box = [&](int text) {
        auto *b = new QCheckBox(uiText(text), frame);
        b->setFixedWidth(150);
        return b;
    };
    // A unit pointer marks a time field: it gets the minutes label and the range validator. The
    // picture count passes null and gets neither.
    auto field = [&](QLabel *&caption, int captionText, QLineEdit *&edit, QLabel **unit) {
        auto *row = new QHBoxLayout;
        row->setSpacing(2);
        caption = new QLabel(uiText(captionText), frame);
        edit = new QLineEdit(frame);
        edit->setFixedWidth(70);
        row->addWidget(caption);
        row->addWidget(edit);
        if (unit) {
            *unit = new QLabel(uiText(TextMinutes), frame);
            row->addWidget(*unit);
            // The validator still lets unfinished input, such as an empty field, stand while
            // typing, so checkTime() tests the number again on save.
            edit->setValidator(new QIntValidator(kMinTime, kMaxTime, edit));
        }
        row->addStretch();
        return row;
    };
    int row = 0;
    if (type != AlarmVideoLoss) {
        p.capture = box(TextCapture);
        grid->addWidget(p.capture, row, 0);
        if (type == AlarmInput) {
            grid->addLayout(field(p.pictureCountLabel, TextPictures, p.pictureCount, nullptr), row, 1);
            // Hidden but still in use: fillPanels() puts the stored count here and saving reads it
            // back, so the value survives a save unchanged.
            p.pictureCountLabel->hide();
            p.pictureCount->hide();
        }
        ++row;
        p.record = box(TextRecord);
        grid->addWidget(p.record, row, 0);
        grid->addLayout(field(p.recordTimeLabel, TextRecordTime, p.recordTime, &p.recordUnit), row++, 1);
        p.popup = box(TextPopup);
        grid->addWidget(p.popup, row, 0);
        grid->addLayout(field(p.popupTimeLabel, TextPopupTime, p.popupTime, &p.popupUnit), row++, 1);
    }
    // The sound box lands in row 0 for video loss and in row 3 for the other types, after their
    // capture, record and popup rows.
    p.sound = box(TextSound);
    grid->addWidget(p.sound, row++, 0);
    p.soundFileLabel = new QLabel(uiText(TextSoundFile), frame);
    p.soundFileLabel->setFixedWidth(110);
    p.soundFile = new ZkFileComboBox(frame);
    p.soundFile->setFixedWidth(200);
    grid->addWidget(p.soundFileLabel, row, 0);
    grid->addWidget(p.soundFile, row, 1);
    // Kept and written back as read, never shown.
    p.soundFileLabel->hide();
    p.soundFile->hide();
    grid->setColumnStretch(2, 1); // rows keep to the left edge
}

bool Widget_AlarmConfig::hasRight() const
{
    const ZKCurUserRight *right = Model_ServiceLocator::curUserRight();
    // Without a rights object the user counts as having no right.
    return right && right->hasAlarmConfigRight();
}

void Widget_AlarmConfig::appendStrategyItem(const QString &name)
{
    auto *item = new QListWidgetItem(name, listWidget);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    item->setSizeHint(QSize(0, kRowHeight));
}

// Row n of the list must stand for strategy n of the manager, because itemClickRes() and
// delStraTegy() look strategies up by row. Sorting the list or skipping a name would make them
// load or delete a different strategy.
void Widget_AlarmConfig::fillStrategyList()
{
    const QStringList names = ZKAlarmConfigModelMng::instance()->strategyListNames();
    for (const QString &name : names)
        appendStrategyItem(name);
}

void Widget_AlarmConfig::clearControls()
{
    for (Panel &p : m_panels) {
        for (QCheckBox *b : {p.capture, p.record, p.popup, p.sound})
            if (b)
                b->setChecked(false);
        for (QLineEdit *e : {p.pictureCount, p.recordTime, p.popupTime})
            if (e)
                e->clear();
        // Drops the path of the strategy shown before, so that it does not pile up behind the one
        // fillPanels() inserts.
        p.soundFile->clear();
    }
}

void Widget_AlarmConfig::fillPanels()
{
    for (const ZKAlarmConfig *c : std::as_const(m_shownConfigs)) {
        // AlarmType is used as an index into m_panels, so a record with a type outside the known
        // range is skipped before the access.
        if (c->AlarmType < AlarmMotion || c->AlarmType > AlarmVideoLoss)
            continue;
        Panel &p = m_panels[c->AlarmType];
        if (c->AlarmType != AlarmVideoLoss) {
            p.capture->setChecked(c->TriggerCapture);
            p.recordTime->setText(QString::number(c->TriggerRecordTime));
            p.record->setChecked(c->TriggerRecord);
            p.popupTime->setText(QString::number(c->TriggerPopupTime));
            p.popup->setChecked(c->TriggerPopup);
            if (p.pictureCount)
                p.pictureCount->setText(QString::number(c->CapturePicCount));
        }
        // The stored path becomes the current entry, since saving takes currentText() as the
        // record's sound file.
        p.soundFile->insertItem(0, c->SoundFilePath);
        p.soundFile->setCurrentIndex(0);
        p.sound->setChecked(c->TriggerSound);
    }
    // setChecked() emits stateChanged only when the state really changes, and on the first load
    // the slots are not connected yet. This call brings the time fields and sound files in line
    // with their boxes in both cases.
    updateDependents();
}

// A time field or sound file is usable only when the user has the right and the box that belongs
// to it is ticked.
void Widget_AlarmConfig::updateDependents()
{
    const bool right = hasRight();
    for (Panel &p : m_panels) {
        if (p.recordTime)
            p.recordTime->setEnabled(right && p.record->isChecked());
        if (p.popupTime)
            p.popupTime->setEnabled(right && p.popup->isChecked());
        p.soundFile->setEnabled(right && p.sound->isChecked());
    }
}

// Applies the user's right to the panels. Lifting the lock does not enable everything: a time
// field or sound file whose box is not ticked stays disabled, as in updateDependents().
void Widget_AlarmConfig::setControlsDisabled(bool disabled)
{
    for (Panel &p : m_panels) {
        for (QCheckBox *b : {p.capture, p.record, p.popup, p.sound})
            if (b)
                b->setDisabled(disabled);
        if (p.pictureCount)
            p.pictureCount->setDisabled(disabled);
        if (p.recordTime)
            p.recordTime->setDisabled(disabled || !p.record->isChecked());
        if (p.popupTime)
            p.popupTime->setDisabled(disabled || !p.popup->isChecked());
        p.soundFile->setDisabled(disabled || !p.sound->isChecked());
    }
    m_panels[AlarmMotion].recordUnit->setDisabled(disabled);
    // New, Delete and Save stay usable and say which right is lacking when clicked.
    for (QWidget *button : std::initializer_list<QWidget *>{m_pNewStartrgy, m_pDelStrategy, m_strategySave})
        button->setEnabled(true);
}

// Loads the strategy of a list row into the panels; also called directly by code that selects a
// row itself. A null item gives row -1 and leaves the page as it is.
void Widget_AlarmConfig::itemClickRes(QListWidgetItem *item)
{
    const int row = item ? listWidget->row(item) : -1;
    if (row < 0 || row >= listWidget->count())
        return;
    clearControls();
    m_shownConfigs = ZKAlarmConfigModelMng::instance()->configsOfStrategyAt(row);
    // A strategy must have one record per reaction type. With a different number the panels stay
    // cleared and the groups model keeps its current strategy. The emptied time fields then also
    // make Save refuse, as an empty text is no number.
    if (m_shownConfigs.size() != ZKAlarmConfigModelMng::kReactionTypes) {
        message(uiText(TextIncomplete));
        updateDependents();
        return;
    }
    fillPanels();
    // The records belong to one strategy, so the first one's StrategyID names it for the whole
    // set.
    if (ZKGroupsModel *groups = groupsModel())
        groups->setCurrentAlarmStrategy(m_shownConfigs.first()->StrategyID);
}

void Widget_AlarmConfig::addStrategy()
{
    if (!ZKRights::check(ZKRights::AlarmConfigEdit))
        return;
    const int prefix = int(uiText(TextStrategyPrefix).size());
    // The new name takes the highest number found behind the prefix, plus one: with 1, 2 and 5 in
    // the list the next is 6, so gaps are not filled. Names whose rest is not a number are
    // ignored, and an empty list gives 1.
    int largest = 0;
    for (int i = 0; i < listWidget->count(); ++i) {
        bool ok = false;
        const int n = listWidget->item(i)->text().mid(prefix).toInt(&ok, 10);
        if (ok)
            largest = std::max(largest, n);
    }
    const QString name = uiText(TextStrategyName).arg(largest + 1);
    ZKAlarmConfigStrategy *strategy = ZKAlarmConfigModelMng::instance()->addStrategy(name);
    // The row is added only once the manager has the strategy; a row without one would shift the
    // indexes of later additions.
    if (!strategy)
        return;
    appendStrategyItem(name);
    QListWidgetItem *item = listWidget->item(listWidget->count() - 1);
    listWidget->setCurrentItem(item);
    itemClickRes(item);
    // itemClickRes() returns before this step when the records are incomplete, so the new strategy
    // is made current here as well.
    if (ZKGroupsModel *groups = groupsModel())
        groups->setCurrentAlarmStrategy(strategy->ID);
}

void Widget_AlarmConfig::delStraTegy()
{
    if (!ZKRights::check(ZKRights::AlarmConfigEdit))
        return;
    const int row = listWidget->currentRow();
    if (row < 0)
        return;
    bool confirmed;
    // A callback set in m_confirmDelete answers in place of the dialog, so no modal window opens.
    if (m_confirmDelete) {
        confirmed = m_confirmDelete();
    } else {
        auto *box = new Widget_ConfirmBox(uiText(TextConfirmDelete));
        Dialog_Base dialog(box, uiText(TextConfirmTitle), this);
        confirmed = dialog.exec() == ResultDone;
    }
    if (!confirmed)
        return;
    ZKAlarmConfigModelMng *mng = ZKAlarmConfigModelMng::instance();
    const QList<ZKAlarmConfigStrategy *> strategies = mng->strategies();
    // The ID must be read before the removal, after which the row no longer leads to this
    // strategy.
    const qint64 id = row < strategies.size() ? strategies.at(row)->ID : -1;
    if (id != -1) {
        // Channels let go of the strategy first, so that none still refers to it once it is
        // removed.
        if (ZKGroupsModel *groups = groupsModel())
            groups->clearAlarmStrategy(id);
    }
    // Worked out before the removal, because the records it reads go away with the strategy. The
    // deleted row need not be the one shown: moving the selection by keyboard changes the current
    // row without loading it.
    const bool showsIt = !m_shownConfigs.isEmpty() && m_shownConfigs.first()->StrategyID == id;
    if (mng->removeStrategyAt(row)) {
        // takeItem() hands the item over to the caller, so it has to be deleted here. The row goes
        // only when the manager's entry went too.
        delete listWidget->takeItem(row);
        if (showsIt)
            m_shownConfigs.clear(); // those records are gone
    }
}

// Double-clicking a channel shows the strategy assigned to it. Nothing happens when the channel
// has none (-1) or when its strategy is already the current one.
void Widget_AlarmConfig::clickTreeItemRes(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    ZKGroupsModel *groups = groupsModel();
    if (!groups || groups->itemType(index) != ZKGroupsModel::ChannelItem) {
        message(uiText(TextPickAChannel));
        return;
    }
    // The cast holds only for channel items, so the itemType() test above must come first.
    auto *channel = static_cast<ZKGroupChannel *>(index.internalPointer());
    if (!channel || channel->alarmStrategyID == -1 || channel->alarmStrategyID == groups->currentAlarmStrategy())
        return;
    const ZKAlarmConfigStrategy *strategy = ZKAlarmConfigModelMng::instance()->strategyById(channel->alarmStrategyID);
    if (!strategy)
        return;
    for (int i = 0; i < listWidget->count(); ++i) {
        QListWidgetItem *item = listWidget->item(i);
        // List items carry only the name, so the strategy is found by comparing names, and the
        // first equal one is taken.
        if (item->text() == strategy->Name) {
            item->setSelected(true);
            listWidget->setCurrentItem(item);
            itemClickRes(item);
            return;
        }
    }
}

// Shows why a value was rejected: focus moves to the field and a tooltip appears at its top left
// corner. The text and the field are also kept in members.
void Widget_AlarmConfig::refuse(QLineEdit *field, int text)
{
    m_lastRefusal = uiText(text);
    m_lastRefusedField = field;
    field->setFocus();
    QToolTip::showText(field->mapToGlobal(QPoint(0, 0)), m_lastRefusal, field);
}

// Warns while the user types but does not alter the text; Save makes its own check. sender() tells
// which field was edited, so a direct call, which has no sender, does nothing.
void Widget_AlarmConfig::validateLineEdit(const QString &text)
{
    auto *field = qobject_cast<QLineEdit *>(sender());
    if (!field)
        return;
    bool ok = false;
    text.toInt(&ok, 10);
    if (ok)
        return;
    if (field == m_panels[AlarmMotion].recordTime || field == m_panels[AlarmInput].recordTime)
        refuse(field, TextRecordNotNumber);
    else if (field == m_panels[AlarmMotion].popupTime || field == m_panels[AlarmInput].popupTime)
        refuse(field, TextPopupNotNumber);
    else if (field == m_panels[AlarmInput].pictureCount)
        refuse(field, TextCountNotNumber);
}

// Enables or disables what depends on the box that changed. The right is asked for again, so
// ticking a box cannot open a field for a user without it.
void Widget_AlarmConfig::stateChangedRes(int state)
{
    auto *box = qobject_cast<QCheckBox *>(sender());
    if (!box)
        return;
    const bool enable = state != Qt::Unchecked && hasRight();
    for (Panel &p : m_panels) {
        if (box == p.record && p.recordTime)
            p.recordTime->setEnabled(enable);
        else if (box == p.popup && p.popupTime)
            p.popupTime->setEnabled(enable);
        else if (box == p.sound)
            p.soundFile->setEnabled(enable);
    }
}

void Widget_AlarmConfig::currentItemChangedres(QListWidgetItem *, QListWidgetItem *) {}

void Widget_AlarmConfig::curUserChangeRes()
{
    setControlsDisabled(!hasRight());
}

// Reads a number field for saving and refuses it with a fitting text. The text must be a number
// even when the reaction is switched off, but the range counts only while its box is ticked. The
// picture count passes a null box, so it has no range check and its outOfRange text of 0 is not
// used.
bool Widget_AlarmConfig::checkTime(QLineEdit *field, QCheckBox *box, int notNumber, int outOfRange, int *value)
{
    if (!readInt(field, value)) {
        refuse(field, notNumber);
        return false;
    }
    if (box && box->isChecked() && (*value < kMinTime || *value > kMaxTime)) {
        refuse(field, outOfRange);
        return false;
    }
    return true;
}

// Saves the shown strategy in three steps: read and check the fields, write the records, then
// update the sound bits of the channels that use the strategy.
void Widget_AlarmConfig::SaveConcreteStrategy()
{
    if (!ZKRights::check(ZKRights::AlarmConfigEdit))
        return;
    Panel &motion = m_panels[AlarmMotion];
    Panel &input = m_panels[AlarmInput];
    int inputPopup = 0, motionPopup = 0, motionRecord = 0, pictures = 0, inputRecord = 0;
    // All fields are checked before any record is touched, so a refusal leaves the records as they
    // were. The || chain stops at the first bad field, so one tooltip appears at a time.
    if (!checkTime(input.popupTime, input.popup, TextPopupNotNumber, TextPopupRange, &inputPopup)
        || !checkTime(motion.popupTime, motion.popup, TextPopupNotNumber, TextPopupRange, &motionPopup)
        || !checkTime(motion.recordTime, motion.record, TextRecordNotNumber, TextRecordRange, &motionRecord)
        || !checkTime(input.pictureCount, nullptr, TextCountNotNumber, 0, &pictures)
        || !checkTime(input.recordTime, input.record, TextRecordNotNumber, TextRecordRange, &inputRecord))
        return;
    // After the shown strategy was deleted its values still stand in the fields and can pass the
    // checks, but there are no records left to write.
    if (m_shownConfigs.isEmpty())
        return;

    ZKAlarmConfigModelMng *mng = ZKAlarmConfigModelMng::instance();
    ZKGroupsModel *groups = groupsModel();
    bool saved = true;
    {
        // Every reaction of the strategy, or none.
        ZKDbTransaction transaction;
        for (ZKAlarmConfig *c : std::as_const(m_shownConfigs)) {
            const Panel &p = m_panels[c->AlarmType];
            // Video loss has no capture, record or popup controls; reading them for it would go
            // through pointers that buildPanel() does not set. Its sound settings are saved below
            // like those of the others.
            if (c->AlarmType == AlarmMotion || c->AlarmType == AlarmInput) {
                c->TriggerCapture = p.capture->isChecked();
                c->TriggerRecord = p.record->isChecked();
                c->TriggerPopup = p.popup->isChecked();
                c->TriggerRecordTime = c->AlarmType == AlarmMotion ? motionRecord : inputRecord;
                c->TriggerPopupTime = c->AlarmType == AlarmMotion ? motionPopup : inputPopup;
                if (c->AlarmType == AlarmInput)
                    c->CapturePicCount = pictures;
            }
            c->TriggerSound = p.sound->isChecked();
            c->SoundFilePath = p.soundFile->currentText();
            // updateConfig() stands before && so that it runs for each record even after one
            // failed. The commit below is reached only when all of them succeeded.
            saved = mng->updateConfig(c) && saved;
        }
        saved = saved && transaction.commit();
    }

    if (groups) {
        for (const ZKAlarmConfig *c : std::as_const(m_shownConfigs)) {
            const uint32_t bit = soundBit(c->AlarmType);
            for (ZKGroup *group : groups->groups()) {
                for (ZKGroupDevice *gd : group->devices()) {
                    for (ZKGroupChannel *ch : gd->channels()) {
                        ZKDevice *device = ch->device();
                        // Channels without a device or with another strategy keep their bits.
                        if (!device || ch->alarmStrategyID != c->StrategyID)
                            continue;
                        const uint32_t bits = device->alarmSoundBits(ch->NO);
                        // Only this alarm type's bit changes. With bits 5 (motion and alarm
                        // input), switching motion off gives 5 & ~1 = 4, and switching video loss
                        // on gives 5 | 2 = 7.
                        device->setAlarmSoundBits(ch->NO, c->TriggerSound ? (bits | bit) : (bits & ~bit));
                    }
                }
            }
        }
        // Called before && so that the channels' strategies are written even when an earlier step
        // failed; the message then still reports the failure.
        saved = groups->saveChannelAlarmStrategies() && saved;
    }
    message(uiText(saved ? TextSaved : TextNotSaved));
}
