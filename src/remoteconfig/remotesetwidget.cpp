/*
 * Runs the shell of a device's configuration dialog: a menu on the left, a stack of pages built on
 * first use, and a row with the status line and the buttons. setDevice must come before
 * openFirstPage, because it copies the device record and plans the menu; a menu click then goes
 * through openPage to a factory, which builds and attaches the page once and has it shown. Page
 * numbers index the shared arrays of pages, buttons and pending flags, so building and reading are
 * tracked apart for each page. Saving writes through the page at once and reports the outcome when
 * a timer ends. Device commands set a pending flag on their page, and customEvent matches later
 * replies against it.
 */
#include "remotesetwidget.h"

#include "analyticsfunctions.h"
#include "listtreewidget.h"
#include "pageconventions.h"
#include "remotepagetable.h"

#include "common/appconfig.h"
#include "common/uitexttable.h"
#include "common/zklogcategories.h"
#include "device/sdk/qzkadapter.h"
#include "device/session/zkdevice.h"
#include "device/session/zkdevicemessages.h"
#include "device/session/zksubsystemhooks.h"
#include "net/zknet.h"
#include "widgets/confirm_widget.h"
#include "widgets/dialog_base.h"
#include "widgets/widget_confirmbox.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDebug>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

using RemoteConfig::kPageCount;
using Command = RemoteCommandPage::Command;

namespace {

// Edition flags the shell reads.
constexpr int kFlagEightChars = 9;
// Raises the minimum password length to 8, and together with kind 3 switches on the strict branch
// of validateUsersPage and the check of the current password before a save.
constexpr int kFlagStrict = 15;
// Narrows the bottom buttons, brings in the Default button, and selects the strict password branch
// whatever the kind.
constexpr int kRemoteSetWidgetFlagBranded = 18;
constexpr int kFlagEightMin = 21;
constexpr int kFlagSixToThirteen = 26;
// Demands an ASCII letter and an ASCII digit in a new password, besides changing the length rule.
constexpr int kFlagMixedPassword = 47;
// Makes the DDNS test a gate for the page's save: DDNS_testStatus writes the page itself once the
// reply allows it.
constexpr int kFlagDdnsApply = 49;
// Forces the display variant even when the model byte is not kDisplayModel.
constexpr int kRemoteSetWidgetFlagDisplay = 59;

constexpr int kMenuWidth = 152;
constexpr int kStackWidth = 708;
constexpr int kButtonHeight = 23;
constexpr int kMenuButtonWidth = 148;
// fitMenuFont takes a name as fitting when it is no wider than kMenuTextRoom; were that room as
// wide as the button, a name could be cut and still count as fitting, with no tool tip.
static_assert(RemoteSetWidget::kMenuTextRoom < kMenuButtonWidth);
constexpr int kMenuButtonHeight = 30;
constexpr int kMenuFontSize = 13;
constexpr int kMinMenuFontSize = 9;
constexpr int kHeaderIconSide = 25;

// Status texts.
constexpr int kTextRefresh = 612;
constexpr int kTextSave = 613;
constexpr int kTextSaveAll = 614;
// The texts for read, save and refresh are joined with the page name and the succeeded or failed
// text, so the word order is fixed in setStatusParts and not in the text table.
constexpr int kTextRead = 648;
constexpr int kTextSucceeded = 649;
constexpr int kTextFailed = 650;
constexpr int kTextPleaseWait = 652;
// While a page's Save waits for the device: "Saving <page>, please wait...", or without a name.
constexpr int kTextSavingPage = 8990;
constexpr int kTextSaving = 8991;
constexpr int kTextDefault = 871;
constexpr int kTextNoRight = 1482;
constexpr int kTextNoChannel = 1753;
constexpr int kTextNoChannelHint = 1754;
constexpr int kTextNoReply = 660;
constexpr int kTextSdkResult = 659;
constexpr int kTextMessageTitle = 1631;
constexpr int kTextOpenAddress = 4382;
constexpr int kTextNotWebAddress = 4383;
constexpr int kTextAddressNotOpened = 4384;
// The longest activation address opened; a device's longer text is no address of a page.
constexpr int kMaxWebAddress = 2048;

constexpr uint8_t kDisplayModel = RemoteConfig::kDisplayModel;

const QString kSpace = QStringLiteral(" ");
const QString kCommaBlank = QStringLiteral(", ");

// One runner shared by all shells, built on first use. While it is empty the messages appear as
// modal dialogs; once set, it answers both confirm and refuseMessage, and its return value stands
// for the operator's choice.
RemoteSetWidget::MessageRunner &messageRunner()
{
    static RemoteSetWidget::MessageRunner runner;
    return runner;
}

// Shared like the message runner. While it is empty, CloudActivateStatus hands the address to the
// desktop services instead.
RemoteSetWidget::UrlOpener &urlOpener()
{
    static RemoteSetWidget::UrlOpener opener;
    return opener;
}

// Wraps a control in a box of fixed size and makes the box its owner. Visibility is switched on
// the box, never on the control, so the layout gives up or takes back the whole slot at once.
QWidget *boxed(QWidget *parent, QWidget *child, int width)
{
    auto *box = new QWidget(parent);
    box->setFixedSize(width, kButtonHeight);
    child->setParent(box);
    child->setFixedSize(width, kButtonHeight);
    return box;
}

// Returns the text of the first row whose code matches, or otherwise when no row does. Reply codes
// missing from a table therefore still give the operator a message.
int tableText(const QVector<QPair<int, int>> &table, int code, int otherwise)
{
    for (const auto &[c, text] : table)
        if (c == code)
            return text;
    return otherwise;
}

// Pages with a live preview, in the order previews are stopped.
const int kPreviewOrder[] = {2, 15, 58, 30, 55, 56, 57, 32, 62, 63, 64, 0, 35, 44, 65, 66, 67};

} // namespace

void RemoteSetWidget::setMessageRunner(MessageRunner runner) { messageRunner() = std::move(runner); }

// Returns the address only when every test passes, and an empty QUrl otherwise, which the caller
// tests with isEmpty. The length is checked first, so the character scan below is bounded.
QUrl RemoteSetWidget::activationAddress(const QString &text)
{
    if (text.isEmpty() || text.size() > kMaxWebAddress)
        return {};
    // Printable ASCII only: no blanks, controls or look-alike letters in what the operator reads.
    for (QChar c : text)
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7F)
            return {};
    // Strict parsing rejects malformed text. The tolerant mode would repair it, and the address
    // opened could then differ from the text that was received.
    const QUrl url(text, QUrl::StrictMode);
    // A relative URL has no scheme, and a text with a scheme but no host names no server. User
    // information is refused because a name placed before the host can be misread as the host
    // itself.
    if (!url.isValid() || url.isRelative() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return {};
    // QUrl gives the scheme in lower case, so an address that begins in capitals passes this
    // comparison as well.
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        return {};
    return url;
}

// Asks a yes-or-no question and returns true only for acceptance; closing the dialog in another
// way counts as no. exec() runs its own event loop, so events are still delivered to the shell
// while the question is open.
bool RemoteSetWidget::confirm(const QString &text)
{
    if (messageRunner())
        return messageRunner()(text);
    Dialog_Base dialog(new Confirm_Widget(text), uiText(kTextMessageTitle), this);
    dialog.setStayOnTop(true);
    return dialog.exec() == ResultAccept;
}
void RemoteSetWidget::setUrlOpener(UrlOpener opener) { urlOpener() = std::move(opener); }

RemoteSetWidget::RemoteSetWidget(QWidget *parent)
    : Widget_DialogBase(parent)
{
    // The edition flags are copied once, here. A later change of the configuration does not reach
    // a shell that is already open, and without a configuration object m_flags keeps its initial
    // values.
    if (const AppConfig *config = AppConfig::instance())
        for (int n = AppConfig::kFirstFlag; n <= AppConfig::kLastFlag && n < int(m_flags.size()); ++n)
            m_flags[size_t(n)] = config->flag(n);
    RemoteConfig::resetFlags();

    setObjectName(QString::fromLatin1(RemoteConfig::kShellObjectName));
    setFixedSize(kWidth, kHeight);
    // Building and reading are tracked separately because a page can be built while its read
    // fails. Such a page keeps its load flag, and showPage reads it again the next time it is
    // shown.
    m_loadPending.fill(true);
    m_createPending.fill(true);

    m_menu = new ListTreeWidget(this);
    m_menu->setFixedWidth(kMenuWidth);
    m_menu->setContainerObjectName(QStringLiteral("remoteConfigurateListWidget"));
    QFont headerFont;
    headerFont.setPointSize(kMenuFontSize);
    m_menu->setHeaderFont(headerFont);
    m_menu->setHeaderIconSize(QSize(kHeaderIconSide, kHeaderIconSide));

    // The menu is not placed in the scroll area yet: QScrollArea wants a widget whose layout
    // already exists, so listWidgetInit does it after filling the groups.
    m_menuArea = new QScrollArea(this);
    m_menuArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    m_stack = new QStackedWidget(this);
    m_stack->setFixedWidth(kStackWidth);

    m_bottom = new QWidget(this);
    m_bottom->setObjectName(QStringLiteral("remoteButtonRow")); // its buttons are styled to fit the row
    const bool narrow = flag(kRemoteSetWidgetFlagBranded);
    const int wide = narrow ? 90 : 120;
    // The controls are created without a parent; boxed gives each one its owner.
    m_status = new QLabel;
    m_statusBox = boxed(m_bottom, m_status, 300);
    m_refresh = new QPushButton(uiText(kTextRefresh));
    m_refreshBox = boxed(m_bottom, m_refresh, wide);
    m_default = new QPushButton(uiText(kTextDefault));
    m_defaultBox = boxed(m_bottom, m_default, 90);
    // Hidden from the start because the button appears only for the branded edition, where
    // firstPageFactory and showPage decide for each page.
    m_defaultBox->hide();
    m_save = new QPushButton(uiText(kTextSave));
    m_saveBox = boxed(m_bottom, m_save, wide);
    // Save and Save all start disabled, as nothing has been edited. customEvent enables both when
    // a modified event arrives.
    m_save->setEnabled(false);
    m_saveAll = new QPushButton(uiText(kTextSaveAll));
    m_saveAllBox = boxed(m_bottom, m_saveAll, wide);
    m_saveAll->setEnabled(false);
    for (QPushButton *b : {m_refresh, m_default, m_save, m_saveAll})
        b->setObjectName(QStringLiteral("pushbutton"));

    auto *bottomLayout = new QHBoxLayout(m_bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->addSpacing(10);
    bottomLayout->addWidget(m_statusBox);
    bottomLayout->addStretch();
    bottomLayout->addWidget(m_defaultBox);
    bottomLayout->addWidget(m_refreshBox);
    bottomLayout->addWidget(m_saveAllBox);
    bottomLayout->addWidget(m_saveBox);

    auto *right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(1);
    right->addWidget(m_stack);
    right->addWidget(m_bottom);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    // No gap and no frame: the 152-pixel menu is then seen whole beside the 708-pixel stack; the
    // style's spacing and the area's frame used to clip the entries' right ends.
    layout->setSpacing(0);
    m_menuArea->setFrameShape(QFrame::NoFrame);
    layout->addWidget(m_menuArea);
    layout->addLayout(right);
    layout->addSpacing(2);

    connect(m_refresh, &QPushButton::clicked, this, &RemoteSetWidget::brush);
    connect(m_save, &QPushButton::clicked, this, &RemoteSetWidget::paramSetSlot);
    connect(m_saveAll, &QPushButton::clicked, this, &RemoteSetWidget::allParamSetSlot);
    connect(m_default, &QPushButton::clicked, this, &RemoteSetWidget::defaultParameter);
    // Neither timer is single-shot, so each slot begins by stopping its own timer. Without that
    // the outcome would be reported again at every interval.
    m_saveTimer = new QTimer(this);
    m_saveAllTimer = new QTimer(this);
    connect(m_saveTimer, &QTimer::timeout, this, &RemoteSetWidget::saveTimeGet);
    connect(m_saveAllTimer, &QTimer::timeout, this, &RemoteSetWidget::saveAllTimeGet);
}

// The shutdown happens here because the pages are child widgets, which the base destructor deletes
// only afterwards. Previews and bound commands can still be reached through them at this point.
RemoteSetWidget::~RemoteSetWidget()
{
    shutdown();
}

// A number outside the array reads as a flag that is off, so callers need no range check.
bool RemoteSetWidget::flag(int n) const
{
    return n >= 0 && n < int(m_flags.size()) && m_flags[size_t(n)];
}

// Takes over a device: its record, session and login are copied into m_block, while the channel
// states are only pointed to and so have to stay alive as long as the shell uses them. A null
// device just clears the pointer. Call it once per shell with a device, since listWidgetInit
// creates a full set of menu buttons on each run.
void RemoteSetWidget::setDevice(ZKDevice *device)
{
    m_device = device;
    if (!device)
        return;
    m_block.info = device->devInfo;
    // With a session the record is asked for anew. When the query does not return 0, the copy held
    // by the device stays in use, so the menu can still be planned.
    if (device->session()) {
        ZKDevInfoRecord fresh;
        if (device->queryDeviceInfo(device->session(), fresh) == 0)
            m_block.info = fresh;
    }
    m_block.handle = device->session();
    m_block.user = device->User;
    m_block.password = device->Password;
    m_channelStates = &device->channelStatus();
    listWidgetInit();
}

// Only the low four bits of the record byte count: a byte of 0x21 gives 1.
int RemoteSetWidget::hybridNibble() const
{
    return m_block.info.byte(RemoteConfig::Rec::kHybridNibble) & 0x0F;
}

// Either the edition flag or the model byte is enough; the flag wins over any model.
bool RemoteSetWidget::isDisplayVariant() const
{
    return flag(kRemoteSetWidgetFlagDisplay) || m_modelByte == kDisplayModel;
}

// Opens page 0 or page 1 depending on the device, or failing that the first page the menu offers.
// It relies on the plan made by listWidgetInit.
void RemoteSetWidget::openFirstPage()
{
    const int total = m_block.info.byte(RemoteConfig::Rec::kTotalChannels);
    const int analog = m_block.info.byte(RemoteConfig::Rec::kAnalogChannels);
    // For kind 0 with nibble 1 the analog count decides. With a total of 0 it must be 1, and with
    // any other total it must be 0: total 8 and analog 0 opens page 1, while total 8 and analog 4
    // opens page 0.
    const bool cameraFirst = m_kind == 3 || (m_kind == 0 && hybridNibble() == 1 && analog == (total == 0 ? 1 : 0));
    const int first = cameraFirst ? 1 : 0;
    if (m_plan.offered(first)) {
        firstPageFactory(first);
        return;
    }
    // The usual first page is not built: the first page the menu offers opens instead.
    for (int g = 0; g < RemoteConfig::kMenuGroupCount; ++g) {
        if (!m_plan.groupShown[size_t(g)])
            continue;
        const QVector<int> offered = m_plan.offeredIn(g);
        if (offered.isEmpty())
            continue;
        // The group is opened before its page so that the marked entry can be seen; openGroup also
        // enlarges the menu to make room for it.
        openGroup(g);
        openPage(offered.first());
        // Marked by hand and after openPage: showPage clears the mark of every entry when it was
        // not reached through a menu click.
        if (QPushButton *b = menuButton(offered.first())) {
            const QSignalBlocker blocker(b);
            b->setChecked(true);
        }
        return;
    }
}

// ---------------------------------------------------------------------------------------------
// Menu

void RemoteSetWidget::addMenuButton(QPushButton *button, const QString &text, QWidget *container, QLayout *layout)
{
    // Readies one entry and adds it to its group. Installing the layout on the container makes the
    // button a child of that container, and fitMenuFont relies on this parent to tell offered
    // entries from unused ones.
    button->setObjectName(QStringLiteral("listButton"));
    button->setFixedSize(kMenuButtonWidth, kMenuButtonHeight);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCheckable(true);
    button->setIconSize(QSize(kMenuButtonHeight, kMenuButtonHeight));
    // The font comes once every entry is in (fitMenuFont): one size for all.
    button->setText(text);
    container->hide();
    layout->addWidget(button);
    // The container grows by 30 pixels with each entry. pressListButton and openGroup later read
    // this height to resize the whole menu.
    container->setFixedSize(button->width(), container->height() + button->height());
    // Runs for each entry with the same layout of the group, which Qt accepts; a different layout
    // would be refused while the first is installed.
    container->setLayout(layout);
}

void RemoteSetWidget::listWidgetInit()
{
    // Turns the device record and the edition flags into a menu plan, then fills the groups from
    // it. The kind, model byte and channel count taken from the plan steer the later choices of
    // pages, gates and previews.
    RemoteConfig::MenuInputs inputs;
    inputs.record = &m_block.info;
    if (m_device) {
        inputs.sdcardPageShow = m_device->sdcardPageShow;
        inputs.chineseLanguage = m_device->chineseUi;
        // The automatic-upgrade flag: byte 231 bit 0x40 with byte 173 set, read at login.
        inputs.autoUpgrade = m_device->capFtpUpgrade != 0;
    }
    inputs.editionFlags = m_flags;
    m_plan = RemoteConfig::planMenu(inputs);
    m_kind = m_plan.kind;
    m_modelByte = m_plan.modelByte;
    m_channelCount = m_plan.channelCount;
    m_menu->setDeviceModel(m_modelByte);

    // Every index gets a button, offered or not. The unused ones stay hidden children of the
    // shell, so code such as firstPageFactory can use an entry of m_menuButtons without a null
    // check.
    for (int i = 0; i < kPageCount; ++i) {
        auto *button = new QPushButton(this);
        button->setFixedSize(kMenuButtonWidth, kMenuButtonHeight);
        button->hide();
        m_menuButtons[size_t(i)] = button;
    }
    // A button goes into its group only when the rules offer it and its page is built.
    for (int g = 0; g < RemoteConfig::kMenuGroupCount; ++g) {
        bool any = false;
        for (int index : m_plan.offeredIn(g)) {
            if (!RemoteConfig::hasPage(index))
                continue;
            QPushButton *button = m_menuButtons[size_t(index)];
            addMenuButton(button, m_plan.texts[size_t(index)], m_menu->containers[size_t(g)], m_menu->layouts[size_t(g)]);
            if (!m_plan.tooltips[index].isEmpty())
                button->setToolTip(m_plan.tooltips[index]);
            button->show();
            // Passing the shell as context makes sender() return this button while the lambda
            // runs, which showPage uses to find the entry to mark. It also drops the connection
            // when the shell goes away.
            connect(button, &QPushButton::clicked, this, [this, index] { openPage(index); });
            any = true;
        }
        // A group is hidden when the plan hides it, and also when none of its offered pages has a
        // factory; otherwise its header would open an empty list.
        if (!any || !m_plan.groupShown[size_t(g)])
            m_menu->setGroupVisible(unsigned(g), false);
        else if (g == RemoteConfig::AnalysisGroup)
            m_menu->headers[size_t(g)]->show(); // the group stays collapsed until its header is clicked
    }
    fitMenuFont();
    // Narrows the plan to pages that can be built, so that openFirstPage, which consults the same
    // plan later, agrees with the buttons shown.
    for (int i = 0; i < kPageCount; ++i)
        m_plan.visible[size_t(i)] = m_plan.visible[size_t(i)] && RemoteConfig::hasPage(i);
    m_menuArea->setObjectName(QStringLiteral("listArea"));
    m_menuArea->setWidget(m_menu);
    m_menuArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (QPushButton *header : m_menu->headers)
        connect(header, &QPushButton::clicked, this, &RemoteSetWidget::pressListButton);
}

void RemoteSetWidget::fitMenuFont()
{
    // One size for every entry: the largest at which the longest offered name reads whole in
    // the fixed-width menu, never below the smallest readable one. A name that still does not
    // fit reads whole in its tool tip. The size goes into each entry's own style sheet: a font
    // set with setFont is replaced when the application's style sheet polishes the entry.
    QList<QPushButton *> offered;
    // Offered buttons were moved into a group's container by addMenuButton; those still parented
    // by the shell are left out, so a name that is not shown cannot shrink the font.
    for (QPushButton *button : m_menuButtons)
        if (button && button->parentWidget() != this)
            offered << button;
    QFont font = m_menu->font();
    font.setPointSize(kMenuFontSize);
    auto widest = [&offered](const QFont &f) {
        int widest = 0;
        const QFontMetrics metrics(f);
        for (const QPushButton *button : std::as_const(offered))
            widest = std::max(widest, metrics.horizontalAdvance(button->text()));
        return widest;
    };
    // Goes down from 13 points one at a time. If the longest name is too wide at 13 and 12 but
    // fits at 11, every entry gets 11. At 9 the loop ends whether or not the name fits, and the
    // tool tip below takes over.
    while (font.pointSize() > kMinMenuFontSize && widest(font) > kMenuTextRoom)
        font.setPointSize(font.pointSize() - 1);
    const QFontMetrics metrics(font);
    // Left-aligned names need no right padding; the skin's general button padding would take
    // 14 pixels of their room.
    const QString sheet = QStringLiteral("font-size: %1pt; padding-right: 0px;").arg(font.pointSize());
    for (QPushButton *button : std::as_const(offered)) {
        button->setStyleSheet(sheet);
        // A tool tip set by the plan is kept; only an entry without one gets its own name.
        if (metrics.horizontalAdvance(button->text()) > kMenuTextRoom && button->toolTip().isEmpty())
            button->setToolTip(button->text());
    }
}

// Finds the clicked header through sender() and folds or unfolds its group. The button has already
// toggled by the time clicked arrives, so isChecked gives the new state.
void RemoteSetWidget::pressListButton()
{
    for (int g = 0; g < ListTreeWidget::kGroups; ++g) {
        QPushButton *header = m_menu->headers[size_t(g)];
        if (sender() != header)
            continue;
        QWidget *container = m_menu->containers[size_t(g)];
        if (header->isChecked()) {
            container->show();
            // The scroll area does not resize the menu, so its height is kept by hand: opening a
            // container 90 pixels high takes a menu of 200 to 290, and closing it brings it back
            // to 200. Each addition needs its matching subtraction or the height drifts.
            m_menu->setFixedHeight(m_menu->height() + container->height());
        } else {
            container->hide();
            m_menu->setFixedHeight(m_menu->height() - container->height());
        }
    }
}

// Unfolds a group from code and does the same height bookkeeping as pressListButton. It returns at
// once for an open group, because adding the container's height a second time would leave a blank
// strip in the menu.
void RemoteSetWidget::openGroup(int group)
{
    QPushButton *header = m_menu->headers[size_t(group)];
    QWidget *container = m_menu->containers[size_t(group)];
    if (header->isChecked())
        return;
    {
        const QSignalBlocker blocker(header);
        header->setChecked(true);
    }
    container->show();
    m_menu->setFixedHeight(m_menu->height() + container->height());
}

// ---------------------------------------------------------------------------------------------
// Pages

int RemoteSetWidget::currentIndex() const
{
    return indexOf(m_stack->currentWidget());
}

// Looks the page up by pointer, since its position in the stack need not be its page number:
// attachPage inserts pages in the order they are opened. Gives -1 for null and for a widget that
// is not one of the pages.
int RemoteSetWidget::indexOf(const QWidget *page) const
{
    if (!page)
        return -1;
    for (int i = 0; i < kPageCount; ++i)
        if (m_pages[size_t(i)] == page)
            return i;
    return -1;
}

// Null stands both for an index out of range and for a page not built yet.
ParamDlg *RemoteSetWidget::page(int index) const
{
    return index >= 0 && index < kPageCount ? m_pages[size_t(index)] : nullptr;
}

QPushButton *RemoteSetWidget::menuButton(int index) const
{
    return index >= 0 && index < kPageCount ? m_menuButtons[size_t(index)] : nullptr;
}

bool RemoteSetWidget::isLoadPending(int index) const
{
    return index >= 0 && index < kPageCount && m_loadPending[size_t(index)];
}

bool RemoteSetWidget::isCreatePending(int index) const
{
    return index >= 0 && index < kPageCount && m_createPending[size_t(index)];
}

RemoteConfig::PageContext RemoteSetWidget::pageContext(int index) const
{
    // Gathers what a page factory may need. The block pointer leads to the shell's own record and
    // not to a copy, so the context and the pages built from it depend on the shell staying alive.
    RemoteConfig::PageContext c;
    c.index = index;
    c.kind = m_kind;
    c.form = RemoteConfig::pageForm(m_kind, hybridNibble());
    c.displayVariant = isDisplayVariant();
    c.modelByte = m_modelByte;
    // The type code is the upper half of the 64-bit word: 0x0000000500000001 gives 5.
    c.typeCode = uint32_t(m_block.info.typeWord() >> 32);
    c.channelCount = m_channelCount;
    c.alarmInputs = m_block.info.byte(RemoteConfig::Rec::kAlarmInputs);
    c.pirVariant = m_block.info.byte(RemoteConfig::Rec::kPirVariant) == 1;
    c.block = const_cast<RemoteDeviceBlock *>(&m_block);
    c.device = m_device.data();
    c.shell = const_cast<RemoteSetWidget *>(this);
    return c;
}

ParamDlg *RemoteSetWidget::constructPage(int index)
{
    // Gives null when no page results for this device, and callers must then leave m_pages and the
    // pending flags alone. A page that came with another parent is moved under the shell, which
    // then owns it.
    ParamDlg *page = RemoteConfig::createPage(pageContext(index));
    if (page && page->parentWidget() != this)
        page->setParent(this);
    return page;
}

void RemoteSetWidget::openPage(int index)
{
    if (index < 0 || index >= kPageCount || !RemoteConfig::hasPage(index))
        return; // a page not built is never bound
    if (index == 0 || index == 1) {
        firstPageFactory(index);
        return;
    }
    // Both numbers lead to the same factory, which picks 65 or 66 by the model byte, so the index
    // clicked does not decide which page is built.
    if (index == 65 || index == 66) {
        pirFactory();
        return;
    }
    pageFactory(index);
}

void RemoteSetWidget::pageFactory(int index)
{
    RemoteConfig::GateBits gate;
    // The gate is asked on every opening, not just the first, because channels can go offline
    // after the page was built. A refusal has already shown its message.
    if (RemoteConfig::gateOf(index, &gate)) {
        // The display-variant motion page refuses through the motion button of index 15.
        const int gateIndex = index == 58 ? 15 : index;
        if (!hasChannelWithFunction(gateIndex, gate.first, gate.second))
            return;
    }
    if (m_createPending[size_t(index)]) {
        editArmed = false;
        ParamDlg *page = constructPage(index);
        // A null page leaves m_createPending set, so the next click tries again.
        if (!page)
            return;
        m_pages[size_t(index)] = page;
        attachPage(page, index);
        m_createPending[size_t(index)] = false;
    }
    showPage(index);
}

void RemoteSetWidget::pirFactory()
{
    const int index = m_modelByte == kDisplayModel ? 66 : 65;
    // openPage checked the index that was clicked, which may be the other one of the pair, so the
    // chosen index is checked here.
    if (!RemoteConfig::hasPage(index))
        return;
    if (m_createPending[size_t(index)]) {
        ParamDlg *page = constructPage(index);
        if (!page)
            return;
        if (index == 65 && m_block.info.byte(RemoteConfig::Rec::kPirVariant) == 1)
            m_pirDetectionMode = false;
        m_pages[size_t(index)] = page;
        attachPage(page, index);
        m_createPending[size_t(index)] = false;
    }
    showPage(index);
}

// Opens page 0 or 1, the only indexes it is called with. On first use it does the opening work
// itself, unlike pageFactory, and opens the display group as well, since the call may come from
// openFirstPage without any click.
void RemoteSetWidget::firstPageFactory(int index)
{
    if (index == 0) {
        RemoteConfig::GateBits gate;
        RemoteConfig::gateOf(0, &gate);
        if (!hasChannelWithFunction(0, gate.first, gate.second))
            return;
    }
    // A page already built needs none of the first-time steps; showPage handles marks, buttons and
    // any pending read.
    if (!m_createPending[size_t(index)]) {
        showPage(index);
        return;
    }
    ParamDlg *page = constructPage(index);
    if (!page)
        return; // no page of this kind: nothing is bound
    m_pages[size_t(index)] = page;
    attachPage(page, index);
    // On kind 3, page 0 takes the ordinary route through showPage and skips the group and the
    // entry mark below.
    if (index == 0 && m_kind == 3) {
        m_createPending[0] = false;
        showPage(0);
        return;
    }
    openGroup(RemoteConfig::DisplayGroup);
    QPushButton *button = m_menuButtons[size_t(index)];
    {
        const QSignalBlocker blocker(button);
        button->setChecked(true);
    }
    m_stack->setCurrentWidget(page);
    if (m_loadPending[size_t(index)]) {
        // Editing is disarmed for the read, and Save is switched off because the fields are about
        // to be replaced by the device's values.
        editArmed = false;
        m_save->setEnabled(false);
        m_lastReadResult = page->readParam();
        m_loadPending[size_t(index)] = m_lastReadResult != 0;
    }
    // A result of 0 reports success, 1 reports failure, and other values leave the status line
    // alone. Setting it to 2 afterwards marks the success as reported.
    if (m_lastReadResult == 0) {
        setStatusParts(kTextRead, button->text(), kTextSucceeded);
        m_lastReadResult = 2;
    } else if (m_lastReadResult == 1) {
        setStatusParts(kTextRead, button->text(), kTextFailed);
    }
    m_createPending[size_t(index)] = false;
    if (index == 0 && flag(kRemoteSetWidgetFlagBranded) && m_kind != 4)
        m_defaultBox->show();
    // After a successful read this second pass does not read again: the load flag is clear, so
    // showPage sets the button row, arms editing, empties the status line and lets applyPreviews
    // start the live view. After a failed read it makes one more attempt.
    if (hybridNibble() == 1)
        showPage(index);
}

// Returns true when the page may open. The test binds on kind 3 for every gated index, and on kind
// 0 just for indexes 9 and 35. One online channel having all the required bits is enough; two
// channels with one bit each do not add up.
bool RemoteSetWidget::hasChannelWithFunction(int index, int firstBit, int secondBit)
{
    const bool applies = m_kind == 3 || (m_kind == 0 && (index == 9 || index == 35));
    if (!applies)
        return true;
    // Without channel states, or with a first bit outside 0 to 31, no channel can qualify and the
    // page is refused. The range test also keeps the shift below defined for a 32-bit word.
    if (m_channelStates && firstBit >= 0 && firstBit < 32) {
        // The planned channel count and the list can differ in length; the smaller one keeps the
        // index inside the list.
        const int count = qMin(m_channelCount, int(m_channelStates->size()));
        for (int i = 0; i < count; ++i) {
            const ZKChannelStatus &s = m_channelStates->at(i);
            if (s.state() != ZKChannelStatus::kOnline)
                continue;
            const uint32_t bits = s.word(ZKChannelStatus::kAbilityOffset);
            const bool first = (bits >> firstBit) & 1u;
            // A second bit of -1 asks for nothing more. With first bit 4 alone an ability word of
            // 0x10 passes; with 4 and 6 both bits must be set, as in 0x50.
            const bool second = secondBit < 0 || (secondBit < 32 && ((bits >> secondBit) & 1u));
            if (first && second)
                return true;
        }
    }
    // The click has already checked the entry, so the mark is taken back; otherwise the menu would
    // point to a page that did not open.
    if (QPushButton *button = menuButton(index)) {
        const QSignalBlocker blocker(button);
        button->setChecked(false);
    }
    subsystemHooks()->toast(uiText(kTextNoChannel) + kSpace + uiText(kTextNoChannelHint));
    return false;
}

void RemoteSetWidget::attachPage(ParamDlg *page, int index)
{
    if (!page)
        return;
    // The page gets its handle, record, device and channel data before initPage, so that its
    // set-up can rely on them. Stack and command wiring follow, once its controls may exist.
    page->handle = m_block.handle;
    page->channelCount = m_block.info.byte(RemoteConfig::Rec::kTotalChannels);
    page->setDeviceInfo(&m_block);
    if (m_device) {
        page->setDeviceId(m_device->ID);
        page->device = m_device.data();
    }
    // Channel states are handed over only to devices with IP channels; other pages keep the
    // pointer they were constructed with. The cast reads the record's bytes as ZKDeviceInfo, so
    // the two layouts have to match.
    if (QZKAdapterHasIpChannels(reinterpret_cast<const ZKDeviceInfo *>(m_block.info.data())))
        page->channelStates = m_channelStates;
    if (m_kind == 4 && m_device)
        page->setSdCardPageShow(m_device->sdcardPageShow);
    page->initPage();
    // An index beyond the number of widgets in the stack appends: page 12 opened first lands at
    // position 0. For this reason the shell switches by widget and never by stack position.
    m_stack->insertWidget(index, page);
    wireCommandPage(index, page);
}

// Keeps at most one entry marked. The buttons lie in separate groups and are not exclusive by
// themselves, so this is where that rule is enforced; a null argument clears every mark.
void RemoteSetWidget::uncheckMenuButtons(QPushButton *keep)
{
    for (QPushButton *b : m_menuButtons) {
        if (!b || b == keep || !b->isChecked())
            continue;
        const QSignalBlocker blocker(b);
        b->setChecked(false);
    }
    if (keep) {
        const QSignalBlocker blocker(keep);
        keep->setChecked(true);
    }
}

// Brings a built page to the front and is the common end of the factories. It sets the marks and
// the buttons, reads the page if a read is due, reports the result and then adjusts the previews.
// It does nothing for a page that is not built.
void RemoteSetWidget::showPage(int index)
{
    if (index < 0 || index >= kPageCount || !m_pages[size_t(index)])
        return;
    ParamDlg *page = m_pages[size_t(index)];
    QPushButton *button = m_menuButtons[size_t(index)];
    // The users page marks its own entry whoever called, while other pages depend on the sender
    // being a menu button.
    if (index == kUsersPage) {
        uncheckMenuButtons(button);
    } else {
        // Called from elsewhere, such as a reconnect, sender() is no menu button, and then no
        // entry stays marked.
        auto *from = qobject_cast<QPushButton *>(sender());
        bool fromMenu = false;
        for (QPushButton *b : m_menuButtons)
            fromMenu = fromMenu || (b && b == from);
        uncheckMenuButtons(fromMenu ? from : nullptr);
    }

    const bool noSave = index == 24 || index == 1;
    const bool noButtons = index == 26 || index == 39 || index == 61;
    m_refreshBox->setVisible(!noButtons);
    m_saveBox->setVisible(!noSave && !noButtons);
    m_saveAllBox->setVisible(!noButtons);

    // Outside the branded edition the Default button is not touched here. Within it, kinds other
    // than 0 and 3 leave its state as it was.
    if (flag(kRemoteSetWidgetFlagBranded)) {
        static const QVector<int> kind0 = {0, 2, 3, 4, 5, 6, 8, 9, 10, 12, 15, 16, 17, 18, 22, 23, 28, 29, 34, 35, 49, 50};
        static const QVector<int> kind3 = {4, 10, 12, 49, 50};
        if (m_kind == 0)
            m_defaultBox->setVisible(kind0.contains(index));
        else if (m_kind == 3)
            m_defaultBox->setVisible(kind3.contains(index));
    }

    // Save follows the edits of the page coming up, so unsaved changes on a page left earlier can
    // be saved on returning to it.
    m_save->setEnabled(pageModified[size_t(index)]);
    m_stack->setCurrentWidget(page);

    if (m_loadPending[size_t(index)]) {
        editArmed = false;
        m_lastReadResult = page->readParam();
        // The user list is connected after the read on each loading, whatever the read returned.
        if (index == kUsersPage)
            if (auto *users = dynamic_cast<RemoteUsersPage *>(page))
                users->connectUserList();
        // After a failed read the load flag stays set, and the next showing tries again.
        if (m_lastReadResult == 0) {
            m_save->setEnabled(false);
            m_loadPending[size_t(index)] = false;
        }
    } else {
        m_lastReadResult = 2;
        editArmed = true;
    }

    const QString name = button ? button->text() : QString();
    if (m_lastReadResult == 0) {
        setStatusParts(kTextRead, name, kTextSucceeded);
        m_lastReadResult = 2;
    } else if (m_lastReadResult == 1) {
        setStatusParts(kTextRead, name, kTextFailed);
    } else {
        // Shown again without a read, or a page with nothing to read: no other page's result.
        setStatus(QString());
    }
    // Comes after the read, because applyPreviews does not start a preview on a page whose load is
    // still pending.
    applyPreviews(index);
}

// Stops the running preview of every page except the one shown, then or before that starting the
// shown one if it is allowed and idle. Called with each page change, it keeps pages in the
// background from streaming.
void RemoteSetWidget::applyPreviews(int shown)
{
    const bool display = isDisplayVariant();
    const bool live = m_kind == 3 || m_kind == 4 || hybridNibble() == 1;
    for (int index : kPreviewOrder) {
        // The exclusions pair up by variant: on a display variant page 58 may start and 15 may
        // not, elsewhere the reverse. Page 0 needs kind 3, kind 4 or nibble 1, and pages 66 and 67
        // need the display model, which in turn rules out 65.
        const bool notStarted = (index == 15 && display) || (index == 58 && !display) || (index == 0 && !live)
                                || (index == 65 && m_modelByte == kDisplayModel)
                                || ((index == 66 || index == 67) && m_modelByte != kDisplayModel);
        // The cast gives null both for a page not built and for one without a preview.
        auto *preview = dynamic_cast<RemotePreviewPage *>(m_pages[size_t(index)]);
        if (!preview)
            continue;
        // The shell does not start these, but a page may have started its own preview on its
        // read: leaving the page stops it all the same.
        if (index == shown) {
            if (!notStarted && !preview->isPreviewing() && !m_loadPending[size_t(index)])
                preview->startPreviewIfIdle();
        } else if (preview->isPreviewing()) {
            preview->stopPreview();
        }
    }
}

// Stops previews on all built pages. Those numbered 65 and up are told to stop even when they
// report no running preview.
void RemoteSetWidget::stopPreview()
{
    for (int index : kPreviewOrder)
        if (auto *preview = dynamic_cast<RemotePreviewPage *>(m_pages[size_t(index)]))
            if (preview->isPreviewing() || index >= 65)
                preview->stopPreview();
}

void RemoteSetWidget::shutdown()
{
    // Closing may call this before the destructor does, so the flag makes the second call
    // harmless.
    if (m_shutDown)
        return;
    m_shutDown = true;
    stopPreview();
    unbindPendingCommands();
}

// Follows the connection of the device. Losing it only disables Refresh, and the pages keep their
// contents; regaining it renews the session handle and shows the current page again, which also
// repeats a read that had failed.
void RemoteSetWidget::deviceConnectStatus(bool connected)
{
    if (!connected) {
        m_refresh->setEnabled(false);
        return;
    }
    m_refresh->setEnabled(true);
    // A new login is a new session: the pages talk through it from now on.
    if (m_device && m_device->session() && m_device->session() != m_block.handle) {
        // The block is updated along with the built pages, because attachPage gives its handle to
        // any page built later.
        m_block.handle = m_device->session();
        for (ParamDlg *p : m_pages)
            if (p)
                p->handle = m_block.handle;
    }
    QWidget *shown = m_stack->currentWidget();
    if (shown)
        shown->setEnabled(true);
    const int index = indexOf(shown);
    showPage(index < 0 ? 0 : index);
}

// ---------------------------------------------------------------------------------------------
// Status line

void RemoteSetWidget::setStatus(const QString &text)
{
    m_status->setText(text);
}

void RemoteSetWidget::setStatusParts(int before, const QString &middle, int after)
{
    // A page without a name gives no name, not a second blank.
    setStatus(middle.isEmpty() ? uiText(before) + kSpace + uiText(after) : uiText(before) + kSpace + middle + kSpace + uiText(after));
}

// Takes the text before the first colon of the page's heading: "Network: settings" gives
// "Network". A missing page or label gives an empty title, which the callers handle separately.
QString RemoteSetWidget::titleOf(ParamDlg *page) const
{
    return page && page->infoLabel() ? page->infoLabel()->text().split(QLatin1Char(':')).value(0) : QString();
}

void RemoteSetWidget::customEvent(QEvent *event)
{
    // One event type announces both edits and arrived replies. Any such event therefore enables
    // the two save buttons, and the pending flags then tell whether a command reply is waiting.
    if (event->type() != SHELL_MODIFIED_EVENT)
        return;
    m_save->setEnabled(true);
    m_saveAll->setEnabled(true);
    QWidget *shown = m_stack->currentWidget();
    // True once per reply: the page has to be the one shown, the command pending and its reply
    // there, and the flag is cleared on the way out. A reply for a page in the background stays
    // pending until a later event finds that page in front.
    auto pendingShown = [&](int index, Command command) {
        RemoteCommandPage *p = commandPage(index);
        if (!p || m_pages[size_t(index)] != shown || !p->pending[size_t(command)] || !p->replyArrived(command))
            return false;
        p->pending[size_t(command)] = false;
        return true;
    };
    if (pendingShown(10, Command::EmailTest))
        email_testStatus();
    if (pendingShown(12, Command::DdnsTest))
        DDNS_testStatus();
    if (pendingShown(12, Command::DdnsGetId))
        DDNS_GetIDStatus();
    // Also serves the upgrade check, whose reply is awaited under the same flag;
    // CloudActivateStatus tells the two apart.
    if (pendingShown(19, Command::CloudStorage))
        CloudActivateStatus();
    if (pendingShown(19, Command::CloudEmailTest))
        CloudEmailStatus();
    if (pendingShown(14, Command::FtpTest))
        FTP_testStatus();
    // Evaluated before the condition below so that both reboot flags are consumed. Written
    // straight into the || it would be skipped when the other is true, and its flag would remain.
    const bool reboot = pendingShown(29, Command::Reboot);
    if (pendingShown(29, Command::RebootIpc) || reboot)
        InstantReboot_Status();
    if (pendingShown(17, Command::FormatDisk))
        FormatHDD_Status();
}

// ---------------------------------------------------------------------------------------------
// Save, save all, refresh, defaults

void RemoteSetWidget::paramSetSlot()
{
    // Both buttons stay off during the checks and the write so that a second click cannot start
    // another save. Each refusal below has to switch them on again before returning.
    m_save->setEnabled(false);
    m_saveAll->setEnabled(false);
    auto *target = qobject_cast<ParamDlg *>(m_stack->currentWidget());
    if (!target)
        return;
    const int index = indexOf(target);
    // validateUsersPage returns true when it refused the entries and has already told the
    // operator.
    if (index == kUsersPage && validateUsersPage(kUsersPage, target)) {
        m_save->setEnabled(true);
        m_saveAll->setEnabled(true);
        return;
    }
    if ((flag(kRemoteSetWidgetFlagBranded) || (m_kind == 3 && flag(kFlagStrict))) && index == kUsersPage
        && m_block.info.byte(RemoteConfig::Rec::kPasswordLock) == 1) {
        auto *users = dynamic_cast<RemoteUsersPage *>(target);
        if (users && !users->checkCurrentPassword()) {
            m_save->setEnabled(true);
            m_saveAll->setEnabled(true);
            return;
        }
    }
    if (!target->isWriteAllowed()) {
        m_saveSucceeded = false;
        setStatus(uiText(kTextNoRight));
        m_save->setEnabled(true);
        m_saveAll->setEnabled(true);
        return;
    }
    m_lastWriteResult = target->writeParam();
    m_pageTitle = titleOf(target);
    if (m_lastWriteResult == 0) {
        m_saveSucceeded = true;
        // Cleared now, not when the wait ends: an edit made during the wait stays unsaved.
        pageModified[size_t(index)] = false;
        setStatus(m_pageTitle.isEmpty() ? uiText(kTextSaving) : uiText(kTextSavingPage).arg(m_pageTitle));
        // A write result of 0 starts the wait; success is reported, and the buttons are set again,
        // when saveTimeGet runs.
        m_saveTimer->start(kSaveDelayMs);
    } else {
        // Refused by the page (which named the field to mend) or not written: nothing was
        // saved, a running timer must not count it, and Save stays usable for the next try.
        m_saveSucceeded = false;
        m_save->setEnabled(true);
        m_saveAll->setEnabled(true);
        setStatus(uiText(kTextSave) + kSpace + uiText(kTextFailed));
    }
}

void RemoteSetWidget::saveTimeGet()
{
    m_saveTimer->stop();
    // A later save may have been refused during the wait. Its failure text and button states
    // stand, and the earlier success is not announced over them.
    if (!m_saveSucceeded)
        return;
    // The operator may have moved on and edited another page while the save finished: that
    // page's Save stays usable.
    const int shown = currentIndex();
    m_save->setEnabled(shown >= 0 && pageModified[size_t(shown)]);
    m_saveAll->setEnabled(std::any_of(pageModified.begin(), pageModified.end(), [](bool b) { return b; }));
    setStatus(uiText(kTextSave) + kSpace + uiText(kTextSucceeded));
}

void RemoteSetWidget::allParamSetSlot()
{
    m_save->setEnabled(false);
    m_saveAll->setEnabled(false);
    // All rights are checked before anything is written, so one page without permission stops the
    // whole run and leaves no half of it saved.
    for (int j = 0; j < kPageCount; ++j) {
        if (!pageModified[size_t(j)])
            continue;
        ParamDlg *p = m_pages[size_t(j)];
        if (p && !p->isWriteAllowed()) {
            setStatus(uiText(kTextNoRight));
            m_save->setEnabled(true);
            m_saveAll->setEnabled(true);
            return;
        }
    }
    if (pageModified[kUsersPage]) {
        ParamDlg *users = m_pages[kUsersPage];
        // The users page is brought to the front by this check if another page is showing, so the
        // operator sees the field that was refused.
        if (validateUsersPage(kUsersPage, users)) {
            m_save->setEnabled(true);
            m_saveAll->setEnabled(true);
            return;
        }
        if ((flag(kRemoteSetWidgetFlagBranded) || (m_kind == 3 && flag(kFlagStrict))) && m_block.user == QLatin1String("admin")) {
            auto *check = dynamic_cast<RemoteUsersPage *>(users);
            if (check && !check->checkCurrentPassword()) {
                m_save->setEnabled(true);
                m_saveAll->setEnabled(true);
                return;
            }
        }
    }
    // Analytics pages written one after the other would each pass their own check against the
    // device's functions: the pending ones are checked against each other first.
    QList<Analytics::PendingSwitch> pending;
    ParamDlg *analyticsPage = nullptr;
    for (int j = 0; j < kPageCount; ++j) {
        auto *analytics = dynamic_cast<RemoteAnalyticsPage *>(m_pages[size_t(j)]);
        if (!pageModified[size_t(j)] || !analytics)
            continue;
        // Each modified analytics page adds its function and the channel it would switch. The last
        // one found also answers which channels are IP channels for the comparison below.
        pending << Analytics::PendingSwitch{analytics->analyticsFunction(), analytics->pendingSwitchChannel()};
        analyticsPage = m_pages[size_t(j)];
    }
    if (analyticsPage
        && Analytics::pendingGroupsConflict(pending, [analyticsPage](int c) { return analyticsPage->isIpChannel(c); })) {
        RemoteConfig::showMessage(this, Analytics::saveAllConflictText(), uiText(kTextMessageTitle));
        setStatus(uiText(kTextSaveAll) + kSpace + uiText(kTextFailed));
        m_save->setEnabled(true);
        m_saveAll->setEnabled(true);
        return;
    }
    setStatus(uiText(kTextSaveAll) + kCommaBlank + uiText(kTextPleaseWait));
    for (int i = 0; i < kPageCount; ++i) {
        // Factory defaults reset the device: only their own Save sends them.
        if (!pageModified[size_t(i)] || !m_pages[size_t(i)] || i == kLoadDefaultPage)
            continue;
        // One failing page does not stop the others. It keeps its modified flag, and that is how
        // saveAllTimeGet learns of the failure.
        const int r = m_pages[size_t(i)]->writeParam();
        if (r == 0)
            pageModified[size_t(i)] = false;
    }
    m_saveAllTimer->start(kSaveDelayMs);
}

// Judges the run by the modified flags still set. The defaults page is left out because
// allParamSetSlot never writes it, and a flag on it would otherwise turn every run into a failure.
void RemoteSetWidget::saveAllTimeGet()
{
    m_saveAllTimer->stop();
    bool left = false;
    for (int i = 0; i < kPageCount; ++i)
        left = left || (pageModified[size_t(i)] && i != kLoadDefaultPage);
    if (!left) {
        setStatus(uiText(kTextSaveAll) + kSpace + uiText(kTextSucceeded));
        m_save->setEnabled(false);
        m_saveAll->setEnabled(false);
        return;
    }
    setStatus(uiText(kTextSaveAll) + kSpace + uiText(kTextFailed));
    const int shown = currentIndex();
    m_save->setEnabled(shown >= 0 && pageModified[size_t(shown)]);
    m_saveAll->setEnabled(true);
}

// Reads the shown page anew from the device. Success drops the unsaved edits on that page; failure
// keeps its modified flag and the state of the save buttons.
void RemoteSetWidget::brush()
{
    m_refresh->setEnabled(false);
    auto *target = qobject_cast<ParamDlg *>(m_stack->currentWidget());
    if (!target) {
        m_refresh->setEnabled(true);
        return;
    }
    const int found = indexOf(target);
    const int index = found < 0 ? 0 : found;
    // Previews are stopped only when the page differs from the one refreshed last, so repeated
    // refreshes of one page leave its preview running.
    if (target != m_lastRefreshedPage) {
        static const QVector<int> previews = {15, 2, 30, 55, 56, 57, 32, 63, 62, 64, 44, 65, 66, 67};
        if (previews.contains(index) || (m_kind == 3 && (index == 0 || index == 35)))
            stopPreview();
        m_lastRefreshedPage = target;
    }
    int r = 1;
    if (index == kUsersPage) {
        r = target->readParam();
        if (auto *users = dynamic_cast<RemoteUsersPage *>(target))
            users->connectUserList();
    } else {
        // Editing is disarmed while the read fills the page and armed again whatever the result.
        editArmed = false;
        r = target->readParam();
        editArmed = true;
    }
    m_pageTitle = titleOf(target);
    if (r == 0) {
        pageModified[size_t(index)] = false;
        m_loadPending[size_t(index)] = false;
        setStatusParts(kTextRefresh, m_pageTitle, kTextSucceeded);
        m_save->setEnabled(false);
        // Save all stays usable as long as another page has unsaved edits.
        m_saveAll->setEnabled(std::any_of(pageModified.begin(), pageModified.end(), [](bool b) { return b; }));
    } else {
        // The page may now show outdated values, so it is read again the next time it is shown.
        m_loadPending[size_t(index)] = true;
        setStatusParts(kTextRefresh, m_pageTitle, kTextFailed);
    }
    m_refresh->setEnabled(true);
}

void RemoteSetWidget::defaultParameter()
{
    if (auto *target = qobject_cast<ParamDlg *>(m_stack->currentWidget()))
        target->loadDefaultParam();
}

// ---------------------------------------------------------------------------------------------
// Users-page check

bool RemoteSetWidget::refuseMessage(ParamDlg *usersPage, const QString &text, QWidget *focus)
{
    // Shows why the entries were refused, then acts on the answer. It returns true in every case,
    // which lets validateUsersPage end a failed check by returning this call.
    auto *users = dynamic_cast<RemoteUsersPage *>(usersPage);
    bool accepted = false;
    if (messageRunner()) {
        accepted = messageRunner()(text);
    } else {
        auto *box = new Widget_ConfirmBox(text);
        Dialog_Base dialog(box, uiText(kTextMessageTitle), this);
        accepted = dialog.exec() == 0;
    }
    if (!users)
        return true;
    // When the message is not accepted the typed text stays and the cursor goes to the field to
    // mend. When it is accepted both entries are emptied and the choice goes back to its first
    // item; the save is stopped either way.
    if (!accepted) {
        if (focus)
            focus->setFocus();
        setStatus(uiText(794));
    } else {
        users->passwordEntry()->clear();
        users->confirmationEntry()->clear();
        if (users->passwordUseChoice())
            users->passwordUseChoice()->setCurrentIndex(0);
        setStatus(QString());
    }
    return true;
}

bool RemoteSetWidget::validateUsersPage(int index, ParamDlg *usersPage)
{
    // The result reads inversely to the name: true means refused and already reported, false means
    // the save may go on. Without a users page there is nothing to refuse.
    if (!usersPage)
        return false;
    if (m_stack->currentWidget() != usersPage && pageModified[kUsersPage]) {
        uncheckMenuButtons(m_menuButtons[kUsersPage]);
        m_save->setEnabled(pageModified[kUsersPage]);
        m_stack->setCurrentWidget(usersPage);
    }
    if (index != kUsersPage) {
        setStatus(QString());
        return false;
    }
    auto *users = dynamic_cast<RemoteUsersPage *>(usersPage);
    if (!users || !users->passwordEntry() || !users->confirmationEntry())
        return false;
    QLineEdit *passwordEntry = users->passwordEntry();
    const QString password = passwordEntry->text();
    const QString confirmation = users->confirmationEntry()->text();
    // A page without the choice counts as index 0, so the branches that ask for index 1 do not
    // apply to it.
    const int use = users->passwordUseChoice() ? users->passwordUseChoice()->currentIndex() : 0;
    const int length = int(password.size());
    // The device's passwords are never shown: empty entries leave the stored password as it is.
    if (password.isEmpty() && confirmation.isEmpty()) {
        setStatus(QString());
        return false;
    }

    // The later assignments win: a model byte of 2 gives 8, flag 15 gives 8 for any model, and
    // flag 47 or 26 raises the value to 13 even when flag 15 is set too.
    int minimum = (m_block.info.byte(RemoteConfig::Rec::kModel) == 2 || flag(kFlagEightChars)) ? 8 : 6;
    if (flag(kFlagStrict) || flag(kFlagEightMin))
        minimum = 8;
    if (flag(kFlagMixedPassword) || flag(kFlagSixToThirteen))
        minimum = 13;
    const bool strict = flag(kRemoteSetWidgetFlagBranded) || (flag(kFlagStrict) && m_kind == 3);
    auto lengthMessage = [&](bool ruleB) {
        if (ruleB)
            return QStringLiteral("Password must be 8-13 digits!");
        if (minimum == 6)
            return uiText(653);
        if (minimum == 8)
            return uiText(1796);
        return flag(kFlagSixToThirteen) ? QStringLiteral("Password must be 6-13 digits!") : QStringLiteral("Password must be 8-13 digits!");
    };

    // For kind 0 with the choice at index 1. In the first test the value serves as an exact
    // length, so with 6 both five and seven characters are refused; nibble 1 and the strict flag
    // are exempt from it.
    if (m_kind == 0 && use == 1) {
        if (hybridNibble() != 1 && length != minimum && !flag(kFlagStrict))
            return refuseMessage(usersPage, lengthMessage(false), passwordEntry);
        if (length < 8 && flag(kFlagMixedPassword))
            return refuseMessage(usersPage, lengthMessage(true), passwordEntry);
        if (length < 6 && flag(kFlagStrict))
            return refuseMessage(usersPage, lengthMessage(false), passwordEntry);
    }
    // Strict editions accept the exact length directly. Otherwise the branded edition settles for
    // at least 6 characters, so 9 characters pass against a value of 8, while the other strict
    // devices refuse them.
    if (strict && use == 1 && length != minimum) {
        if (!(flag(kFlagSixToThirteen) && length != 0)) {
            if (!flag(kRemoteSetWidgetFlagBranded))
                return refuseMessage(usersPage, uiText(1796), passwordEntry);
            if (length < 6)
                return refuseMessage(usersPage, QStringLiteral("Password must be 6-20 digits!"), passwordEntry);
        }
    }
    // Reached with an empty password only when the confirmation was filled in, since two empty
    // entries returned earlier.
    if (m_kind == 3 && !strict && use == 1 && password.isEmpty())
        return refuseMessage(usersPage, uiText(1782), passwordEntry);
    // On kind 3 a user other than admin must repeat the current password. It is compared with the
    // one this session logged in with, without asking the device.
    if (m_kind == 3) {
        QLineEdit *old = users->oldPasswordEntry();
        const bool admin = m_block.user == QLatin1String("admin");
        if (old && !admin && old->text() != m_block.password)
            return refuseMessage(usersPage, uiText(1791), old);
    }
    const bool otherUser = m_kind == 3 && !password.isEmpty() && m_block.user != QLatin1String("admin");
    // No new password is to be set here, so leftovers in the two entries are cleared and the rest
    // of the page may be saved. A kind 3 user other than admin who typed a password goes on to the
    // checks below whatever the choice says.
    if ((password.isEmpty() || use != 1) && !otherUser) {
        passwordEntry->clear();
        users->confirmationEntry()->clear();
        passwordEntry->setFocus();
        setStatus(QString());
        return false;
    }
    // At least one letter, digit or underscore is needed: "!!!!!!" is refused, "!!a!!!" passes.
    const bool anyWordChar = std::any_of(password.begin(), password.end(),
                                         [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); });
    if (!anyWordChar)
        return refuseMessage(usersPage, uiText(655), passwordEntry);
    if (confirmation != password)
        return refuseMessage(usersPage, uiText(656), passwordEntry);
    // Just ASCII letters and digits count. "abcd1234" passes, while "12345678" is refused for want
    // of a letter.
    if (flag(kFlagMixedPassword)) {
        const bool letter = std::any_of(password.begin(), password.end(), [](QChar c) {
            return c.unicode() < 128 && c.isLetter();
        });
        const bool digit = std::any_of(password.begin(), password.end(), [](QChar c) {
            return c.unicode() < 128 && c.isDigit();
        });
        if (!letter || !digit)
            return refuseMessage(usersPage, QStringLiteral("Password must contains number and character"), passwordEntry);
    }
    setStatus(QString());
    return false;
}

// ---------------------------------------------------------------------------------------------
// Device commands

RemoteCommandPage *RemoteSetWidget::commandPage(int index) const
{
    // Null covers an index out of range, a page not built and a page without commands, so a single
    // test in the caller is enough.
    return index >= 0 && index < kPageCount ? dynamic_cast<RemoteCommandPage *>(m_pages[size_t(index)]) : nullptr;
}

void RemoteSetWidget::wireCommandPage(int index, ParamDlg *page)
{
    // Connects the command buttons of a page to the shell. attachPage calls it once per built
    // page; a second call would connect the buttons twice and send each command twice.
    auto *commands = dynamic_cast<RemoteCommandPage *>(page);
    if (!commands)
        return;
    auto wire = [&](Command command, void (RemoteSetWidget::*slot)()) {
        // A page may lack the button of a command, which is then left unwired.
        if (QAbstractButton *b = commands->commandButton(command))
            connect(b, &QAbstractButton::clicked, this, slot);
    };
    switch (index) {
    case 10:
        wire(Command::EmailTest, &RemoteSetWidget::email_testing);
        if (QAbstractButton *b = commands->cancelButton(Command::EmailTest))
            connect(b, &QAbstractButton::clicked, this, &RemoteSetWidget::email_cancel);
        break;
    case 12:
        wire(Command::DdnsTest, &RemoteSetWidget::DDNS_testing);
        wire(Command::DdnsGetId, &RemoteSetWidget::DDNS_GetID);
        break;
    case 14:
        wire(Command::FtpTest, &RemoteSetWidget::FTP_testing);
        break;
    case 17:
        wire(Command::FormatDisk, &RemoteSetWidget::Format_HDD);
        break;
    case 19:
        wire(Command::CloudStorage, &RemoteSetWidget::OnBtnClickedButtonCloudActivate);
        wire(Command::CloudEmailTest, &RemoteSetWidget::OnBtnClickedButtonCloudEmailTest);
        wire(Command::CloudUpgrade, &RemoteSetWidget::OnBtnClickedUpgradeCheck);
        break;
    case 29:
        wire(Command::Reboot, &RemoteSetWidget::Instant_Reboot);
        wire(Command::RebootIpc, &RemoteSetWidget::Instant_RebootIPC);
        break;
    default:
        break;
    }
}

void RemoteSetWidget::enableCommandPage(int index, Command command)
{
    if (RemoteCommandPage *p = commandPage(index))
        if (QWidget *w = p->commandWidget(command))
            w->setEnabled(true);
}

void RemoteSetWidget::startCommand(int index, Command command, int firstText, int failText, int sdkText)
{
    RemoteCommandPage *p = commandPage(index);
    if (!p)
        return;
    // The first text is set before the call and remains while the reply is awaited. A result that
    // matches none of the branches leaves it standing too.
    setStatus(uiText(firstText));
    // The reply to an upgrade check is awaited under the cloud-storage flag, the only one of the
    // two that customEvent looks at.
    const Command replyOf = command == Command::CloudUpgrade ? Command::CloudStorage : command;
    const int r = p->startCommand(command);
    if (r == RemoteCommandPage::kSent) {
        // Without this flag customEvent would ignore the reply when it arrives.
        p->pending[size_t(replyOf)] = true;
    } else if (r == RemoteCommandPage::kNotSent) {
        if (failText > 0)
            setStatus(uiText(failText));
        // No reply will come to enable the control again, so it is done here, and a flag left from
        // an earlier attempt is cleared.
        enableCommandPage(index, command);
        p->pending[size_t(replyOf)] = false;
    } else if (r == RemoteCommandPage::kSdkResult) {
        if (sdkText > 0)
            setStatus(uiText(sdkText));
        enableCommandPage(index, command);
        p->pending[size_t(replyOf)] = false;
    }
}

void RemoteSetWidget::email_testing() { startCommand(10, Command::EmailTest, 657, 658, kTextSdkResult); }

void RemoteSetWidget::email_cancel()
{
    if (RemoteCommandPage *p = commandPage(10))
        p->cancelCommand(Command::EmailTest);
}

void RemoteSetWidget::DDNS_testing()
{
    // The button is off while the test runs, so that a second test cannot overlap it.
    if (RemoteCommandPage *p = commandPage(12))
        if (QAbstractButton *b = p->commandButton(Command::DdnsTest))
            b->setEnabled(false);
    startCommand(12, Command::DdnsTest, 661, 658, kTextSdkResult);
}

// The last argument of 0 means that an SDK result leaves the first text standing.
void RemoteSetWidget::DDNS_GetID() { startCommand(12, Command::DdnsGetId, 1774, 1775, 0); }
void RemoteSetWidget::FTP_testing() { startCommand(14, Command::FtpTest, 663, 658, kTextSdkResult); }
void RemoteSetWidget::OnBtnClickedButtonCloudActivate() { startCommand(19, Command::CloudStorage, 662, 664, kTextSdkResult); }
void RemoteSetWidget::OnBtnClickedButtonCloudEmailTest() { startCommand(19, Command::CloudEmailTest, 657, 658, kTextSdkResult); }

void RemoteSetWidget::OnBtnClickedUpgradeCheck()
{
    RemoteCommandPage *p = commandPage(19);
    if (!p)
        return;
    setStatus(uiText(2135));
    // Shares the cloud-storage flag, so the reply reaches CloudActivateStatus, which recognises it
    // by its command number.
    if (p->startCommand(Command::CloudUpgrade) == RemoteCommandPage::kSent)
        p->pending[Command::CloudStorage] = true;
    else
        setStatus(QString()); // not asked for, or not taken (the page said so): nothing is checked
}

namespace {
// Common course of the two reboots and the disk format, which differ in their texts alone. Unlike
// the shell's startCommand it knows a cancelled result and enables the control again as soon as
// the command is sent, without waiting for the reply.
void rebootLike(RemoteSetWidget *shell, RemoteCommandPage *p, Command command, int failText, int sentText, int cancelText,
                const std::function<void(const QString &)> &status)
{
    Q_UNUSED(shell);
    const int r = p->startCommand(command);
    // Set after the command has returned, so for the three results handled below it is replaced at
    // once and remains only for other results.
    status(uiText(303));
    QWidget *w = p->commandWidget(command);
    if (r == RemoteCommandPage::kNotSent) {
        status(uiText(failText));
        if (w)
            w->setEnabled(true);
        p->pending[size_t(command)] = false;
    } else if (r == RemoteCommandPage::kSent) {
        status(uiText(sentText));
        if (w)
            w->setEnabled(true);
        p->pending[size_t(command)] = true;
    } else if (r == RemoteCommandPage::kCancelled) {
        status(uiText(cancelText));
        if (w)
            w->setEnabled(true);
    }
}
} // namespace

void RemoteSetWidget::Instant_Reboot()
{
    if (RemoteCommandPage *p = commandPage(29))
        rebootLike(this, p, Command::Reboot, 305, 306, 307, [this](const QString &t) { setStatus(t); });
}

void RemoteSetWidget::Instant_RebootIPC()
{
    if (RemoteCommandPage *p = commandPage(29))
        rebootLike(this, p, Command::RebootIpc, 305, 306, 307, [this](const QString &t) { setStatus(t); });
}

void RemoteSetWidget::Format_HDD()
{
    if (RemoteCommandPage *p = commandPage(17))
        rebootLike(this, p, Command::FormatDisk, 2195, 2197, 2196, [this](const QString &t) { setStatus(t); });
}

bool RemoteSetWidget::showMissingReply(int index, Command command)
{
    // Returns false only when the page exists and holds a reply, so callers may use commandPage
    // without a null check afterwards.
    RemoteCommandPage *p = commandPage(index);
    if (p && !p->reply(command).isEmpty())
        return false;
    setStatus(uiText(kTextNoReply));
    return true;
}

void RemoteSetWidget::email_testStatus()
{
    if (showMissingReply(10, Command::EmailTest))
        return;
    const RemoteCommandReply reply = commandPage(10)->reply(Command::EmailTest);
    static const QVector<QPair<int, int>> table = {
        {0, 1670},  {1, 1671},  {2, 2249},  {3, 1672},  {4, 1673},  {5, 2250},  {6, 2251},  {7, 2252},
        {8, 2253},  {9, 2254},  {10, 1675}, {11, 1676}, {12, 1677}, {13, 1678}, {14, 1679}, {15, 1680},
        {16, 1681}, {17, 1682}, {18, 1683}, {19, 1684}, {20, 1685}, {21, 1686}};
    // With bit 0x01 set the reply code is translated through the table: code 3 shows text 1672,
    // and an unlisted code such as 30 shows 1687. Without the bit the device's own text is shown.
    if (m_block.info.byte(RemoteConfig::Rec::kCap232) & 0x01)
        setStatus(uiText(tableText(table, reply.code, 1687)));
    else
        setStatus(reply.text);
    enableCommandPage(10, Command::EmailTest);
}

void RemoteSetWidget::CloudEmailStatus()
{
    if (showMissingReply(19, Command::CloudEmailTest))
        return;
    const RemoteCommandReply reply = commandPage(19)->reply(Command::CloudEmailTest);
    // Not the same as the table of the email test: code 2 is unlisted here and shows 1687, and
    // code 8 has a different text.
    static const QVector<QPair<int, int>> table = {
        {0, 1670},  {1, 1671},  {3, 1672},  {4, 1673},  {8, 1674},  {10, 1675}, {11, 1676}, {12, 1677}, {13, 1678},
        {14, 1679}, {15, 1680}, {16, 1681}, {17, 1682}, {18, 1683}, {19, 1684}, {20, 1685}, {21, 1686}};
    if (m_block.info.byte(RemoteConfig::Rec::kCap232) & 0x01)
        setStatus(uiText(tableText(table, reply.code, 1687)));
    else
        setStatus(reply.text);
    enableCommandPage(19, Command::CloudEmailTest);
}

void RemoteSetWidget::DDNS_testStatus()
{
    if (showMissingReply(12, Command::DdnsTest))
        return;
    RemoteCommandPage *p = commandPage(12);
    const RemoteCommandReply reply = p->reply(Command::DdnsTest);
    if (flag(kFlagDdnsApply)) {
        static const QVector<QPair<int, int>> table = {{0, 2172}, {1, 2173}, {2, 2174}, {3, 2175}, {4, 2176},
                                                       {5, 2176}, {6, 2176}, {7, 2177}, {8, 2178}};
        // Codes 4, 5 and 6 share one text, and an unlisted code gives 2179.
        const int text = tableText(table, reply.code, 2179);
        setStatus(uiText(text));
        // The text number doubles as the decision: code 0 and every unlisted code let the save go
        // ahead, while a listed error stops it. Changing a number in the table therefore changes
        // the behaviour too.
        if (text == 2172 || text == 2179) {
            // Set before writeParam so that the page can tell this write, made after the test,
            // from one that still has to be tested.
            p->setApplyAfterTest(true);
            // The save the check held back: its outcome is the save's, reported as any other.
            const int written = m_pages[12]->writeParam();
            m_lastWriteResult = written;
            if (written == 0) {
                m_saveSucceeded = true;
                pageModified[12] = false;
                m_saveTimer->start(kSaveDelayMs);
            } else {
                m_saveSucceeded = false;
                setStatus(uiText(kTextSave) + kSpace + uiText(kTextFailed));
                m_save->setEnabled(true);
                m_saveAll->setEnabled(true);
                enableCommandPage(12, Command::DdnsTest);
            }
        }
        return;
    }
    static const QVector<QPair<int, int>> table = {
        {0, 1688},  {1, 1671},  {4, 1673},  {5, 1690},  {6, 1691},  {11, 1692}, {13, 1693}, {15, 1694}, {16, 1695},
        {17, 1696}, {18, 1697}, {19, 1698}, {22, 1699}, {23, 1700}, {24, 1701}, {25, 1702}, {26, 1703}, {27, 1704}};
    setStatus(uiText(tableText(table, reply.code, 1687)));
    enableCommandPage(12, Command::DdnsTest);
    if (QAbstractButton *b = p->commandButton(Command::DdnsTest))
        b->setEnabled(true);
}

void RemoteSetWidget::DDNS_GetIDStatus()
{
    RemoteCommandPage *p = commandPage(12);
    if (!p)
        return;
    const RemoteCommandReply reply = p->reply(Command::DdnsGetId);
    // This reply counts as missing when both its length and its command are 0. A reply with a
    // command but no data is still reported below.
    if (reply.length == 0 && reply.command == 0) {
        setStatus(uiText(kTextNoReply));
        return;
    }
    setStatus(uiText(reply.code == -1 ? 1775 : 1776));
    enableCommandPage(12, Command::DdnsGetId);
}

void RemoteSetWidget::FTP_testStatus()
{
    if (showMissingReply(14, Command::FtpTest))
        return;
    const RemoteCommandReply reply = commandPage(14)->reply(Command::FtpTest);
    if (m_kind == 0) {
        // Codes 0 to 6 map onto consecutive texts, so code 3 shows 1759. For other codes on kind 0
        // the status line keeps its text.
        if (reply.code >= 0 && reply.code <= 6)
            setStatus(uiText(1756 + reply.code));
    } else {
        setStatus(reply.text);
    }
    enableCommandPage(14, Command::FtpTest);
}

void RemoteSetWidget::CloudActivateStatus()
{
    if (showMissingReply(19, Command::CloudStorage))
        return;
    const RemoteCommandReply reply = commandPage(19)->reply(Command::CloudStorage);
    // Both cloud commands answer in the same place. The reply to an upgrade check carries no
    // activation result, so the status is cleared and the code is not interpreted.
    if (reply.command == RemoteCommandPage::kCloudUpgradeCommand) {
        setStatus(QString());
        return;
    }
    // Only the low byte counts, read as signed: 0xFF becomes -1 and 0x9B becomes -101, matching
    // the negative rows of the table below.
    const int code = int(int8_t(uint8_t(reply.code & 0xFF)));
    qCDebug(lcRemoteConfig) << "cloud activation reply code" << code;
    if (code == 0) {
        // The address comes from the device: only a plain web address is handed to the desktop,
        // and only once the operator has seen it and agreed.
        const QUrl url = activationAddress(reply.text.trimmed());
        if (url.isEmpty()) {
            setStatus(uiText(kTextNotWebAddress));
        } else if (confirm(uiText(kTextOpenAddress) + QLatin1Char('\n') + url.toString(QUrl::FullyEncoded))) {
            if (urlOpener())
                urlOpener()(url);
            else
                QDesktopServices::openUrl(url);
            setStatus(uiText(1705));
        } else {
            setStatus(uiText(kTextAddressNotOpened));
        }
    } else {
        static const QVector<QPair<int, int>> table = {{1, 1706},    {-1, 665},   {-2, 666},   {-3, 667},
                                                       {-101, 668}, {-102, 669}, {-103, 670}, {-104, 671}};
        setStatus(uiText(tableText(table, code, 672)));
    }
    enableCommandPage(19, Command::CloudStorage);
}

void RemoteSetWidget::InstantReboot_Status()
{
    RemoteCommandPage *p = commandPage(29);
    // Either reply enables the control of the plain reboot. The status line is left as the sending
    // step set it.
    if (p && (!p->reply(Command::Reboot).isEmpty() || !p->reply(Command::RebootIpc).isEmpty()))
        enableCommandPage(29, Command::Reboot);
}

void RemoteSetWidget::FormatHDD_Status()
{
    RemoteCommandPage *p = commandPage(17);
    if (!p)
        return;
    // Result 1 is the only one shown as success; any other gives the same text as a format command
    // that could not be sent.
    setStatus(uiText(p->formatResult() == 1 ? 2194 : 2195));
    enableCommandPage(17, Command::FormatDisk);
    p->pending[Command::FormatDisk] = false;
}

void RemoteSetWidget::unbindPendingCommands()
{
    // Runs from shutdown while the pages still exist. Only commands marked as bound are released,
    // and the mark is cleared so that none is released twice; pages never built are skipped.
    static const QVector<QPair<int, Command>> order = {
        {10, Command::EmailTest},      {12, Command::DdnsTest}, {12, Command::DdnsGetId},
        {19, Command::CloudEmailTest}, {14, Command::FtpTest},  {29, Command::Reboot},
        {29, Command::RebootIpc},      {17, Command::FormatDisk},
        // The cloud-storage commands too: their replies must not reach a closed page either.
        {19, Command::CloudStorage},   {19, Command::CloudUpgrade}};
    for (const auto &[index, command] : order) {
        RemoteCommandPage *p = commandPage(index);
        if (p && p->bound[size_t(command)]) {
            p->unbindCommand(command);
            p->bound[size_t(command)] = false;
        }
    }
}
