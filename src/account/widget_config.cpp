/*
 * Joins three settings pages, a page list and the Save and Restore Defaults buttons into one
 * dialog. The row of the list, the index in the stack and the Page value are the same number, and
 * this number also picks the texts and icons. SaveSet() reads the controls of all three pages,
 * whichever is visible, stores them in AppConfig and then tells the record tree and the log timer.
 * DefaultSet() changes only the controls of the visible page, so its values are stored by a later
 * Save.
 */
#include "widget_config.h"

#include "accountcommon.h"
#include "widget_config_alarmsound.h"
#include "widget_config_file.h"
#include "widget_config_general.h"

#include "common/appconfig.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "device/session/devmsgdistributor.h"
#include "device/session/zksubsystemhooks.h"
#include "localrecord/zktreemodel.h"
#include "log/zklogtimer.h"
#include "widgets/zkitemdelegate.h"

#include <QFont>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
constexpr int kSaveText = 870;
constexpr int kDefaultText = 871;
constexpr int kSavedText = 874;
// Shown only until the first page change. Coming back to the general page shows 875 from
// kPageTexts instead.
constexpr int kFirstDescriptionText = 873;
// Title and description texts of each page.
constexpr int kPageTexts[Widget_Config::PageCount][2] = {{872, 875}, {876, 877}, {878, 879}};
// Indexed by Page like the other tables here; a new page needs an entry in each of them and a
// place in the stack.
constexpr int kListTexts[Widget_Config::PageCount] = {880, 881, 882};
constexpr const char *kListIcons[Widget_Config::PageCount] = {"config-general", "config-file", "config-alarmsound"};
} // namespace

Widget_Config::Widget_Config(QWidget *parent)
    : Widget_DialogBase(parent)
    , m_pageList(new QListWidget(this))
    , m_titleFrame(new QFrame(this))
    , m_title(new QLabel(m_titleFrame))
    , m_description(new QLabel(m_titleFrame))
    , m_stack(new QStackedWidget(this))
    , m_general(new Widget_Config_General)
    , m_file(new Widget_Config_File)
    , m_alarmSound(new widget_config_alarmsound)
    , m_buttonFrame(new QFrame(this))
    , m_defaultButton(new QPushButton(m_buttonFrame))
    , m_saveButton(new QPushButton(m_buttonFrame))
{
    setObjectName(QStringLiteral("Widget_Config"));
    setFixedSize(800, 560);
    m_pageList->setObjectName(QStringLiteral("configlistWidget"));
    m_pageList->setFixedWidth(200);
    // The font the list was designed with where it is installed; the desktop's font otherwise
    // (asked for by name, a missing one is replaced by whatever serif the system has).
    QFont listFont;
    if (QFontDatabase::families().contains(QStringLiteral("SimSun")))
        listFont.setFamily(QStringLiteral("SimSun"));
    listFont.setPointSize(9);
    listFont.setWeight(QFont::Normal);
    m_pageList->setFont(listFont);
    m_pageList->setFrameShape(QFrame::NoFrame);
    m_titleFrame->setObjectName(QStringLiteral("configframe"));
    m_titleFrame->setFixedHeight(56);
    m_title->setObjectName(QStringLiteral("configlabel"));
    m_title->setFixedHeight(16);
    m_description->setObjectName(QStringLiteral("configlabel_2"));
    m_description->setFixedSize(599, 16);
    m_stack->setObjectName(QStringLiteral("configstackedWidget"));
    m_buttonFrame->setObjectName(QStringLiteral("configframe_2"));
    m_buttonFrame->setFixedHeight(45);
    m_defaultButton->setObjectName(QStringLiteral("configdefaultButton"));
    m_defaultButton->setGeometry(514, 10, 180, 25);
    m_saveButton->setObjectName(QStringLiteral("configsaveButton"));
    m_saveButton->setGeometry(700, 10, 90, 25);

    auto *titleColumn = new QVBoxLayout(m_titleFrame);
    titleColumn->setContentsMargins(12, 8, 0, 8);
    titleColumn->addWidget(m_title);
    titleColumn->addWidget(m_description);
    auto *right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    right->addWidget(m_titleFrame);
    right->addWidget(m_stack, 1);
    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(m_pageList);
    body->addLayout(right, 1);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(body, 1);
    column->addWidget(m_buttonFrame);

    // The order must follow the Page enum, because setCurrentWidget() uses the list row as stack
    // index and DefaultSet() reads that index as a Page. The pages were created without a parent
    // and belong to the stack from here on.
    m_stack->addWidget(m_general);
    m_stack->addWidget(m_file);
    m_stack->addWidget(m_alarmSound);
    for (int page = 0; page < PageCount; ++page)
        m_pageList->addItem(new QListWidgetItem(QIcon(Model_ServiceLocator::iconPath(QLatin1String(kListIcons[page]))),
                                                uiText(kListTexts[page])));
    // Done before currentRowChanged is connected, so setCurrentWidget() doesn't run for it. That
    // is why the first title and description are set by hand below.
    m_pageList->setCurrentRow(0);
    m_pageList->setItemDelegate(new ZkItemDelegate(m_pageList));
    m_pageList->setIconSize(QSize(32, 32));
    m_pageList->setSpacing(1);
    m_pageList->setStyleSheet(QStringLiteral(" QListWidget{ font: 15px; }"));
    m_title->setStyleSheet(QStringLiteral("QLabel{ font: 13px; }"));
    m_description->setStyleSheet(QStringLiteral("QLabel{ font: 13px; }"));
    m_title->setText(uiText(kPageTexts[GeneralPage][0]));
    m_description->setText(uiText(kFirstDescriptionText));

    const AppConfig *config = AppConfig::instance();
    // There is no separate flag for the tick: a stored user name for automatic login means it is
    // on, an empty one means it is off. A missing configuration counts as off.
    m_general->setRememberLogin(config && !config->autoLoginUserName.value().isEmpty());

    connect(m_pageList, &QListWidget::currentRowChanged, this, &Widget_Config::setCurrentWidget);
    connect(m_saveButton, &QPushButton::clicked, this, &Widget_Config::SaveSet);
    connect(m_defaultButton, &QPushButton::clicked, this, &Widget_Config::DefaultSet);
    // Direct: the purge and the rebuild of the record tree are done before Save reports.
    if (ZKLogTimer *timer = Model_ServiceLocator::logTimer())
        connect(this, &Widget_Config::triggerTimer, timer, &ZKLogTimer::autoDelLogs, Qt::DirectConnection);
    // Direct as well, so the slot has finished when emit returns in SaveSet().
    connect(this, &Widget_Config::recordFilePathSwitchReq, ZKTreeModel::getInstance(),
            &ZKTreeModel::recordVideoFilePathChange, Qt::DirectConnection);
    // Clicks still change the page, but the list doesn't take the keyboard focus away from the
    // controls of the page.
    m_pageList->setFocusPolicy(Qt::NoFocus);
    m_saveButton->setText(uiText(kSaveText));
    m_defaultButton->setText(uiText(kDefaultText));
    // Enter never restores the defaults, also with the focus on the button.
    m_defaultButton->setAutoDefault(false);
}

void Widget_Config::setCurrentWidget(int row)
{
    // The list reports -1 when it has no current row. Without this test that value would index the
    // text tables out of bounds.
    if (row < 0 || row >= PageCount)
        return;
    m_title->setText(uiText(kPageTexts[row][0]));
    m_description->setText(uiText(kPageTexts[row][1]));
    m_stack->setCurrentIndex(row);
}

bool Widget_Config::SaveSet()
{
    // The threshold first: refused, nothing at all is written.
    if (m_file->diskFreeThreshold() < Widget_Config_File::kMinDiskFreeMB) {
        m_file->refuseThreshold();
        return false;
    }
    AppConfig *config = AppConfig::instance();
    // Also returns false, so false covers a missing configuration as well as a refused threshold.
    if (!config)
        return false;
    config->languageCurrent.setValue(m_general->selectedLanguage());
    config->logKeepingTime.setValue(m_general->logKeepingIndex());
    AccountCommon::updateRememberedLogin(m_general->rememberLogin());
    // With the flag set, 1 is stored even if the page shows index 0. Without it, the shown index
    // is stored as it is.
    config->recordType.setValue(config->flag(kForceAviFlag) ? 1 : m_file->recordTypeIndex());
    config->enableMultiSound.setValue(m_general->multiSound());
    config->autoOpenSound.setValue(m_general->autoOpenSound());
    config->liveViewStatus.setValue(m_general->liveViewStatus());
    config->autoLive.setValue(m_general->autoLive());
    config->videoPath.setValue(m_file->videoFolder());
    config->diskFree.setValue(m_file->diskFreeThreshold());
    config->isSetDiskFree.setValue(m_file->diskFreeWarning());
    config->picturePath.setValue(m_file->pictureFolder());
    config->reportPath.setValue(m_file->reportFolder());
    config->soundMotionDetection.setValue(m_alarmSound->soundFile(widget_config_alarmsound::Motion));
    config->soundVideoException.setValue(m_alarmSound->soundFile(widget_config_alarmsound::VideoException));
    config->soundAlarmInput.setValue(m_alarmSound->soundFile(widget_config_alarmsound::AlarmInput));
    // Called after the last setValue() and before the signals, so the slots they reach run with
    // the whole set of new values in place.
    AppConfig::sync();
    // Switching multiple sounds off takes effect at once: sounds already open are closed now and
    // not at the next start of a live view.
    if (!m_general->multiSound())
        if (DevMsgDistributor *distributor = Model_ServiceLocator::devMsgDistributor())
            distributor->closeOtherSounds();
    // Both signals run their slots directly, so the record tree has taken the path change before
    // the purge starts, and both are done before the toast appears. If there was no log timer at
    // construction, triggerTimer() has no receiver from here.
    emit recordFilePathSwitchReq();
    emit triggerTimer();
    subsystemHooks()->toast(uiText(kSavedText));
    return true;
}

// Works on the visible page alone and writes nothing to AppConfig. With the file page in front,
// the general and alarm sound pages keep what the user entered.
void Widget_Config::DefaultSet()
{
    switch (m_stack->currentIndex()) {
    case GeneralPage: m_general->setDefaults(); break;
    case FilePage: m_file->setDefaults(); break;
    case AlarmSoundPage: m_alarmSound->setDefaults(); break;
    default: break;
    }
}

void Widget_Config::showEvent(QShowEvent *event)
{
    Widget_DialogBase::showEvent(event);
    // The focus starts in the page, never on Restore Defaults (added last, its buttons come
    // first in the focus chain): Enter there saves.
    QWidget *page = m_stack->currentWidget();
    // The focus chain is a ring through the whole window. The walk starts behind the page and ends
    // at the first widget outside it or on coming round to the page again, so the buttons below
    // can't be picked. If nothing in the page qualifies, the focus stays where Qt put it.
    for (QWidget *w = page ? page->nextInFocusChain() : nullptr; w && w != page && page->isAncestorOf(w);
         w = w->nextInFocusChain()) {
        // isVisibleTo(this) asks whether the widget would show together with the dialog, so the
        // answer doesn't depend on the dialog being on the screen already.
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(this)) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void Widget_Config::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter is used up even if the save is refused, so the base class can't react to the same
        // key. Other keys go to the base class.
        SaveSet();
        event->accept();
        return;
    }
    Widget_DialogBase::keyPressEvent(event);
}
