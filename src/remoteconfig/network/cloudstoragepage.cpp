/*
 * Edits the cloud storage settings of a device and runs two remote commands, activation and
 * upgrade. initPage() chooses the plain or the extended record from the device block; the later
 * calls follow that choice, so it has to run before them. readParam() keeps the whole record, and
 * writeParam() changes a copy that replaces it only after a successful write. Answers to both
 * commands arrive in customEvent(), which fills one shared result before it notifies the dialog.
 */
#include "cloudstoragepage.h"
#include "recordbytes.h"

#include "netfields.h"
#include "networkpages.h"

#include "common/model_msghelper.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "protocol/cloudparams.h"
#include "remoteconfig/pageconventions.h"
#include "remoteconfig/recschedulebox.h"
#include "widgets/confirm_widget.h"
#include "widgets/dialog_base.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <bit>
#include <cstring>

namespace cl = orvadex::rec::cloud;
namespace cs = orvadex::rec::CloudStorageParam;
namespace cx = orvadex::rec::CloudStorageExtParam;
namespace ca = orvadex::rec::cloudactivate;
namespace cu = orvadex::rec::cloudupgrade;
using Command = RemoteCommandPage::Command;

namespace {

constexpr int kCloudStoragePageLabelWidth = 150;
constexpr int kCloudStoragePageFieldWidth = 180;
constexpr int kCloudStoragePageButtonWidth = 100;
constexpr int kUpgradeButtonWidth = 200;
constexpr int kCloudStoragePageRowHeight = 23;
constexpr int kCloudStoragePageTextOff = 1493;
constexpr int kCloudStoragePageTextOn = 1494;
constexpr int kCloudStoragePageTextEnable = 27;
constexpr int kCloudStoragePageTextOption = 28;
constexpr int kTextSwitch = 29;
constexpr int kTextShort = 30;
constexpr int kTextPublicCloud = 32;
constexpr int kTextPrivateCloud = 33;
constexpr int kTextCloudType = 34;
constexpr int kTextLong = 35;
constexpr int kTextActivate = 36;
constexpr int kTextEmail = 37;
constexpr int kCloudStoragePageTextAll = 38;
constexpr int kTextChannels = 1489;
constexpr int kTextUpgrade = 2142;
// The position in this array is the list index matched with the record's option byte, so the order
// must not change. Index 0 is the entry the channel limit in writeParam() looks for.
constexpr int kCloudStoragePageOptionTexts[] = {1512, 1514, 1515, 1516, 1517, 1518, 1519};
// Messages of the upgrade statuses: (sub-request, status) -> text.
struct UpgradeMessage
{
    uint8_t subRequest;
    int32_t status;
    int text;
};
// Searched by takeUpgradeReply(). A pair without an entry shows no message. The status kOffered
// has none because it leads to a question instead.
constexpr UpgradeMessage kUpgradeMessages[] = {
    {cu::kCheck, cu::kCurrent, 2137},   {cu::kCheck, cu::kFailed, 2138},  {cu::kUpgrade, cu::kUpgraded, 2139},
    {cu::kUpgrade, cu::kUpgradeFailed, 2140}, {cu::kUpgrade, cu::kFailed, 2138}};
constexpr int kRowEnable = 0, kRowCloudType = 1, kRowChannels = 2, kRowOption = 3, kRowSwitch = 4, kRowShort = 5,
              kRowLong = 6;
// The device's storage rule: more than four channels need an interval above the first unless
// the device says it can (low nibble of byte 244).
constexpr int kFourChannelByte = 244;
constexpr int kFourChannelLimit = 4;
// The chosen channels green; numbers up to three digits fit the small buttons.
const char kChannelSheet[] = ":checked {background-color: green;} QPushButton {padding: 0px;}";

QLabel *storageLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFixedSize(kCloudStoragePageLabelWidth, kCloudStoragePageRowHeight);
    return label;
}

// One runner shared by all pages, created at first use. The reference lets setConfirmRunner()
// replace it.
CloudStoragePage::ConfirmRunner &confirmRunner()
{
    static CloudStoragePage::ConfirmRunner runner;
    return runner;
}

// Taking a widget out of a layout neither hides nor deletes it, hence the explicit hides. The
// widgets stay children of the page, so the member pointers remain valid and receiverText() can
// still read the long text field.
void removeRow(QGridLayout *grid, QWidget *label, QWidget *field)
{
    grid->removeWidget(label);
    grid->removeWidget(field);
    label->hide();
    field->hide();
}

} // namespace

// An empty runner brings the real dialog back.
void CloudStoragePage::setConfirmRunner(ConfirmRunner runner) { confirmRunner() = std::move(runner); }

CloudStoragePage::CloudStoragePage(QWidget *parent)
    : ParamDlg(parent)
    , m_record(cs::kSize, '\0')
    , m_extRecord(cx::kSize, '\0')
    , m_activate(ca::kCommand, ca::kTimeoutMs, ca::ReplyText)
    , m_upgrade(cu::kCommand, cu::kTimeoutMs, cu::kReplySize)
    , m_ownState(std::make_unique<RemoteCommandFlags>())
{
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    infoLabel()->setText(uiText(kTextHeading));
    buildForm();
    connect(m_enable, &QComboBox::currentIndexChanged, this, &CloudStoragePage::OnCurrentIndexChanged);
}

CloudStoragePage::~CloudStoragePage() = default;

// The container's flags when there is one, otherwise the page's own, so the page also works alone.
RemoteCommandPage &CloudStoragePage::state() { return m_owner ? *m_owner : *m_ownState; }

void CloudStoragePage::buildForm()
{
    m_enable = new ComboBox(this);
    m_cloudType = new ComboBox(this);
    m_option = new ComboBox(this);
    m_switch = new ComboBox(this);
    // The fields hold their text and its closing zero.
    m_shortText = new LineEdit(this, cs::TextShortWidth - 1);
    m_longText = new LineEdit(this, cs::TextLongWidth - 1);
    // The casts give the braced list one element type; it cannot be deduced from mixed pointer
    // types.
    for (QWidget *w : {static_cast<QWidget *>(m_enable), static_cast<QWidget *>(m_cloudType),
                       static_cast<QWidget *>(m_option), static_cast<QWidget *>(m_switch),
                       static_cast<QWidget *>(m_shortText), static_cast<QWidget *>(m_longText)})
        w->setFixedSize(kCloudStoragePageFieldWidth, kCloudStoragePageRowHeight);
    m_channels = new RecScheduleBox(this, 1, true);
    m_channels->setAllButtonText(uiText(kCloudStoragePageTextAll));
    m_channels->setAllButtonWidth(28);
    m_channels->setStartNumber(1);
    m_channels->setButtonSize(24, kCloudStoragePageRowHeight);
    m_channels->setButtonStyleSheet(QString::fromLatin1(kChannelSheet));
    m_cloudTypeLabel = storageLabel(uiText(kTextCloudType), this);
    m_longTextLabel = storageLabel(uiText(kTextLong), this);

    // The grid has no parent until it is added to the page layout below. The widgets put into it
    // are already children of the page.
    m_grid = new QGridLayout;
    m_grid->setContentsMargins(40, 0, 0, 0);
    m_grid->setVerticalSpacing(8);
    m_grid->setHorizontalSpacing(10);
    m_grid->addWidget(storageLabel(uiText(kCloudStoragePageTextEnable), this), kRowEnable, 0);
    m_grid->addWidget(m_enable, kRowEnable, 1);
    m_grid->addWidget(m_cloudTypeLabel, kRowCloudType, 0);
    m_grid->addWidget(m_cloudType, kRowCloudType, 1);
    auto *channelLabel = storageLabel(uiText(kTextChannels), this);
    m_grid->addWidget(channelLabel, kRowChannels, 0, Qt::AlignTop);
    m_grid->addWidget(m_channels, kRowChannels, 1, Qt::AlignLeft);
    m_grid->addWidget(storageLabel(uiText(kCloudStoragePageTextOption), this), kRowOption, 0);
    m_grid->addWidget(m_option, kRowOption, 1);
    m_grid->addWidget(storageLabel(uiText(kTextSwitch), this), kRowSwitch, 0);
    m_grid->addWidget(m_switch, kRowSwitch, 1);
    m_grid->addWidget(storageLabel(uiText(kTextShort), this), kRowShort, 0);
    m_grid->addWidget(m_shortText, kRowShort, 1);
    m_grid->addWidget(m_longTextLabel, kRowLong, 0);
    m_grid->addWidget(m_longText, kRowLong, 1);
    // Column 2 is empty and takes the spare width, which keeps labels and fields together at the
    // left.
    m_grid->setColumnStretch(2, 1);

    m_activateButton = new QPushButton(uiText(kTextActivate), this);
    m_activateButton->setFixedSize(kCloudStoragePageButtonWidth, kCloudStoragePageRowHeight);
    m_emailButton = new QPushButton(uiText(kTextEmail), this);
    m_emailButton->setFixedSize(kCloudStoragePageButtonWidth, kCloudStoragePageRowHeight);
    m_upgradeButton = new QPushButton(uiText(kTextUpgrade), this);
    m_upgradeButton->setFixedSize(kUpgradeButtonWidth, kCloudStoragePageRowHeight);
    auto *firstRow = new QHBoxLayout;
    firstRow->addSpacing(40);
    firstRow->addWidget(m_activateButton);
    firstRow->addSpacing(20);
    firstRow->addWidget(m_emailButton);
    firstRow->addStretch();
    auto *secondRow = new QHBoxLayout;
    secondRow->addSpacing(40);
    secondRow->addWidget(m_upgradeButton);
    secondRow->addStretch();

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(12, 12, 12, 12);
    page->setSpacing(0);
    page->addSpacing(6);
    page->addWidget(infoLabel());
    page->addSpacing(40);
    page->addLayout(m_grid);
    page->addSpacing(30);
    page->addLayout(firstRow);
    page->addSpacing(20);
    page->addLayout(secondRow);
    page->addStretch();
}

bool CloudStoragePage::extended() const { return m_variant == cl::kExtendedVariant; }

QString CloudStoragePage::receiverText() const { return m_longText->text(); }

// Can run more than once, so each list is cleared before it is filled. Without a device block the
// variant is 0.
void CloudStoragePage::initPage()
{
    const RemoteDeviceBlock *block = deviceBlock();
    m_variant = block ? cl::variantOf(block->info.byte(cl::kVariantByte)) : 0;
    // Clearing can signal index -1, which OnCurrentIndexChanged() ignores.
    m_enable->clear();
    m_enable->addItems({uiText(kCloudStoragePageTextOff), uiText(kCloudStoragePageTextOn)});
    m_option->clear();
    for (int text : kCloudStoragePageOptionTexts)
        m_option->addItem(uiText(text));
    m_switch->clear();
    m_switch->addItems({uiText(kCloudStoragePageTextOff), uiText(kCloudStoragePageTextOn)});
    for (ComboBox *box : {m_enable, m_option, m_switch})
        box->setCurrentIndex(0);
    m_cloudType->clear();
    if (extended()) {
        // The low four bits tell which cloud types to offer: 0 both, 1 public only, 2 private
        // only, and a higher value none, which leaves no selection. For example, 0x12 gives 2, so
        // the list has one entry, at position 0 but with data 1. The record stores the data, not
        // the position.
        const int types = block ? block->info.byte(cl::kTypesByte) & 0x0F : 0;
        if (types == 0 || types == 1)
            m_cloudType->addItem(uiText(kTextPublicCloud), 0);
        if (types == 0 || types == 2)
            m_cloudType->addItem(uiText(kTextPrivateCloud), 1);
        m_cloudType->setCurrentIndex(m_cloudType->count() > 0 ? 0 : -1);
        removeRow(m_grid, m_longTextLabel, m_longText);
    } else {
        removeRow(m_grid, m_cloudTypeLabel, m_cloudType);
    }
    // The record holds 32 channels, or 256 in the extended form.
    const int most = extended() ? cl::kMaxChannels : 32;
    // A negative count gives no buttons. With 64 channels the plain form shows 32 and the extended
    // form 64.
    m_channels->layoutButtons(std::clamp(channelCount, 0, most));
    // Called directly so that the fields match the list even if setting the index raised no
    // signal.
    OnCurrentIndexChanged(m_enable->currentIndex());
}

// Index 0 means off and locks everything but the enable list itself, which must stay usable to
// switch the function on again.
void CloudStoragePage::OnCurrentIndexChanged(int index)
{
    if (index < 0)
        return;
    const bool on = index != 0;
    for (QWidget *w : {static_cast<QWidget *>(m_cloudType), static_cast<QWidget *>(m_channels),
                       static_cast<QWidget *>(m_option), static_cast<QWidget *>(m_switch),
                       static_cast<QWidget *>(m_shortText), static_cast<QWidget *>(m_longText),
                       static_cast<QWidget *>(m_activateButton), static_cast<QWidget *>(m_emailButton),
                       static_cast<QWidget *>(m_upgradeButton)})
        w->setEnabled(on);
}

int CloudStoragePage::readParam()
{
    // This flag covers an upgrade request too, see sendUpgrade(). A read now would refill the form
    // and enable the page in the middle of the command.
    if (state().pending[Command::CloudStorage])
        return 1;
    const bool ext = extended();
    QByteArray record(ext ? cx::kSize : cs::kSize, '\0');
    const int rc = NetworkPages::queryRecord(handle, ext ? cx::kType : cs::kType, &record, false);
    if (rc != 0) {
        // The form and the last record stay as they were, but with m_loaded cleared writeParam()
        // returns 1 and sends nothing.
        setEnabled(false);
        m_loaded = false;
        return rc;
    }
    (ext ? m_extRecord : m_record) = record;
    m_loaded = true;
    showRecord();
    editArmed = true;
    setEnabled(true);
    // The form has just been filled from the device's record, so earlier edits of this page no
    // longer count.
    pageModified[kPageIndex] = false;
    // An activation sent by an earlier opening of the dialog is still running.
    if (m_activate.reattach(handle, this)) {
        // Takes back the enabling above: the form shows the record but stays locked. The result
        // and flags are set as OnBtnCloudStorageTest() sets them, and the call still returns 0
        // because the read itself succeeded.
        setEnabled(false);
        m_result = RemoteCommandReply{};
        m_resultArrived = false;
        state().pending[Command::CloudStorage] = true;
        state().bound[Command::CloudStorage] = true;
    }
    return 0;
}

void CloudStoragePage::showRecord()
{
    RemoteConfig::FormFill fill;
    if (extended()) {
        const uint8_t *b = bytesOf(m_extRecord);
        RemoteConfig::setListIndex(m_enable, b[cx::Enable]);
        // Up to 32 buttons need only the first mask word; with more, for example 64, all the words
        // are gathered and passed together.
        if (m_channels->count() <= 32) {
            m_channels->setCheckedMask(orvadex::rec::u32At(b, cx::ChannelMaskFirst));
        } else {
            uint32_t words[cl::kMaskWords];
            for (int w = 0; w < cl::kMaskWords; ++w)
                words[w] = orvadex::rec::u32At(b, cx::maskWordAt(w));
            m_channels->setCheckedBits(words);
        }
        RemoteConfig::setListIndex(m_option, b[cx::OptionIndex]);
        RemoteConfig::setListIndex(m_switch, b[cx::SwitchIndex]);
        m_shortText->setText(NetFields::readText(b, cx::TextShort, cx::TextShortWidth));
        // Looked up by data, because with only the private type offered the value 1 sits at
        // position 0. A stored type that is not in the list leaves the selection alone.
        const int type = m_cloudType->findData(int(b[cx::CloudType]));
        if (type >= 0)
            m_cloudType->setCurrentIndex(type);
        return;
    }
    const uint8_t *b = bytesOf(m_record);
    m_channels->updateLimitState(0);
    RemoteConfig::setListIndex(m_enable, b[cs::Enable]);
    m_channels->setCheckedMask(orvadex::rec::u32At(b, cs::ChannelMask));
    RemoteConfig::setListIndex(m_option, b[cs::OptionIndex]);
    RemoteConfig::setListIndex(m_switch, b[cs::SwitchIndex]);
    m_shortText->setText(NetFields::readText(b, cs::TextShort, cs::TextShortWidth));
    m_longText->setText(NetFields::readText(b, cs::TextLong, cs::TextLongWidth));
    // The limit is set after the stored mask has been put in, and only for the plain record. The
    // extended branch has returned by now; its limit is checked in writeParam().
    m_channels->setLimitToFour(true);
    m_channels->applyLimitToAllButton();
    m_channels->updateLimitState(1);
}

int CloudStoragePage::writeParam()
{
    // Nothing read: no device record to change.
    if (!m_loaded)
        return 1;
    // The box must supply kMaskWords words, since the extended branch reads them all. The plain
    // record takes only the first.
    const uint32_t *words = m_channels->checkedBits();
    if (extended()) {
        const RemoteDeviceBlock *block = deviceBlock();
        // Without a device block the stricter rule holds. Only the low four bits count: 0x10
        // leaves the limit in force, 0x01 lifts it.
        const bool deviceTakesMore = block && (block->info.byte(kFourChannelByte) & 0x0F) != 0;
        if (std::popcount(words[0]) > kFourChannelLimit && m_option->currentIndex() == 0 && !deviceTakesMore) {
            m_lastMessage = uiText(kTextTooManyChannels);
            // Only the heading's part before the first colon is passed on. This return comes
            // before the record is copied, so neither the kept record nor the device changes.
            return RemoteConfig::refuseSave(this, uiText(kTextHeading).split(QLatin1Char(':')).value(0), m_lastMessage,
                                            m_channels);
        }
        // Working on a copy of the whole record sends bytes without a field back as the device
        // gave them.
        QByteArray mine = m_extRecord;
        uint8_t *b = bytesOf(mine);
        b[cx::Enable] = RemoteConfig::listByte(m_enable, b[cx::Enable]);
        for (int w = 0; w < cl::kMaskWords; ++w)
            orvadex::rec::setU32At(b, cx::maskWordAt(w), words[w]);
        b[cx::OptionIndex] = RemoteConfig::listByte(m_option, b[cx::OptionIndex]);
        b[cx::SwitchIndex] = RemoteConfig::listByte(m_switch, b[cx::SwitchIndex]);
        // One byte less than the field's width is allowed for the text, which leaves room for the
        // closing zero.
        NetFields::storeText(b, cx::TextShort, cx::TextShortWidth, cx::TextShortWidth - 1, m_shortText->text());
        // With no selection the type is stored as 0.
        b[cx::CloudType] = uint8_t(m_cloudType->currentIndex() >= 0 ? m_cloudType->currentData().toInt() : 0);
        orvadex::rec::setU32At(b, cx::Size, cx::kSize);
        const int rc = NetworkPages::setRecord(handle, cx::kType, mine);
        // After a failed write the old record and the modified mark both stay, so the same edits
        // can be saved again.
        if (rc == 0) {
            m_extRecord = mine;
            pageModified[kPageIndex] = false;
        }
        return rc;
    }
    // Same steps as above for the plain record, which carries the long text in place of the cloud
    // type. There is no channel check here, since showRecord() gave the limit to the channel box.
    QByteArray mine = m_record;
    uint8_t *b = bytesOf(mine);
    b[cs::Enable] = RemoteConfig::listByte(m_enable, b[cs::Enable]);
    orvadex::rec::setU32At(b, cs::ChannelMask, words[0]);
    b[cs::OptionIndex] = RemoteConfig::listByte(m_option, b[cs::OptionIndex]);
    b[cs::SwitchIndex] = RemoteConfig::listByte(m_switch, b[cs::SwitchIndex]);
    NetFields::storeText(b, cs::TextShort, cs::TextShortWidth, cs::TextShortWidth - 1, m_shortText->text());
    NetFields::storeText(b, cs::TextLong, cs::TextLongWidth, cs::TextLongWidth - 1, m_longText->text());
    orvadex::rec::setU32At(b, cs::Size, cs::kSize);
    const int rc = NetworkPages::setRecord(handle, cs::kType, mine);
    if (rc == 0) {
        m_record = mine;
        pageModified[kPageIndex] = false;
    }
    return rc;
}

int CloudStoragePage::OnBtnCloudStorageTest()
{
    RemoteCommandPage &s = state();
    // The flag is set and the old result emptied before start(), so an earlier answer cannot be
    // taken for the new one. The activation carries no request data.
    s.pending[Command::CloudStorage] = true;
    m_result = RemoteCommandReply{};
    m_resultArrived = false;
    const int rc = m_activate.start(handle, this, QByteArray());
    s.bound[Command::CloudStorage] = true;
    return rc;
}

// Gives true only for an explicit accept; any other way of closing the question counts as no. A
// runner, if set, answers in place of the dialog.
bool CloudStoragePage::ask(int textId)
{
    const QString text = uiText(textId);
    if (confirmRunner())
        return confirmRunner()(text);
    // exec() runs its own event loop, in which the page can be deleted together with this child
    // dialog; the QPointer then turns null. After that no member may be touched, and both callers
    // do nothing more on a false answer.
    QPointer<Dialog_Base> dialog = new Dialog_Base(new Confirm_Widget(text), QString(), this);
    dialog->setStayOnTop(true);
    dialog->raise();
    dialog->activateWindow();
    const int result = dialog->exec();
    // The page (and with it the dialog) may have gone while the question was open.
    if (!dialog)
        return false;
    // The page is the dialog's parent, so without this each answered dialog would stay until the
    // page goes.
    delete dialog;
    return result == ResultAccept;
}

// Sends either step of the upgrade. The request is zero except for the marker and the step. The
// wait is noted under the CloudStorage pending flag, the one readParam() checks, while the
// receiver is noted under CloudUpgrade.
int CloudStoragePage::sendUpgrade(uint8_t subRequest)
{
    QByteArray request(cu::kSize, '\0');
    request[cu::Marker] = char(cu::kMarker);
    request[cu::SubRequest] = char(subRequest);
    RemoteCommandPage &s = state();
    s.pending[Command::CloudStorage] = true;
    m_result = RemoteCommandReply{};
    m_resultArrived = false;
    const int rc = m_upgrade.start(handle, this, request);
    s.bound[Command::CloudUpgrade] = true;
    if (rc != 0) {
        // Nothing to wait for: the page stays usable.
        s.pending[Command::CloudStorage] = false;
        setEnabled(true);
        message(kTextUpgradeNotSent);
    }
    return rc;
}

// The first of two rounds: after a yes this only asks the device to check. If the reply offers an
// upgrade, customEvent() schedules confirmUpgrade(), which asks again and then sends the real
// request.
int CloudStoragePage::OnBtnUpgradeCloudStorage()
{
    if (!ask(kTextUpgradeQuestion))
        return RemoteCommandPage::kCancelled;
    return sendUpgrade(cu::kCheck);
}

void CloudStoragePage::confirmUpgrade()
{
    // The return value can be dropped, because sendUpgrade() shows its own message when the
    // request was not sent.
    if (ask(kTextUpgradeOffered))
        sendUpgrade(cu::kUpgrade);
}

void CloudStoragePage::message(int textId)
{
    // Kept even when there is no helper to show it.
    m_lastMessage = uiText(textId);
    if (Model_MsgHelper *helper = Model_ServiceLocator::msgHelper())
        helper->showText(m_lastMessage);
}

// Each command object is let go separately. An activation that is still running can be picked up
// again by reattach() in readParam().
void CloudStoragePage::unbindTestReceiver() { m_activate.detach(); }

void CloudStoragePage::unbindUpgradeReceiver() { m_upgrade.detach(); }

// Turns the upgrade's answer into the shared result and a message. Returns true only when a check
// found an upgrade on offer, which tells the caller to ask the operator.
bool CloudStoragePage::takeUpgradeReply()
{
    const RemoteCommandReply &reply = m_upgrade.reply();
    m_result = RemoteCommandReply{};
    // Set before the answer is examined, so a missing or short one also ends the wait; the result
    // then keeps its empty command.
    m_resultArrived = true;
    const QByteArray &payload = m_upgrade.payload();
    // The size check has to precede the reads below, which take the step and four status bytes at
    // fixed offsets.
    if (reply.command == 0 || payload.size() < cu::kReplySize)
        return false;
    const uint8_t subRequest = uint8_t(payload.at(cu::ReplySubRequest));
    int32_t status = 0;
    // Copied bytewise because the offset in the payload need not be aligned for a 32-bit value.
    std::memcpy(&status, payload.constData() + cu::ReplyStatus, 4); // little-endian, as the device's records
    m_result.command = cu::kCommand;
    m_result.code = status;
    m_result.length = int(payload.size());
    if (subRequest == cu::kCheck && status == cu::kOffered)
        return true;
    // A status without a table entry stays silent, but the dialog still finds it in the result's
    // code.
    for (const UpgradeMessage &m : kUpgradeMessages)
        if (m.subRequest == subRequest && m.status == status)
            message(m.text);
    return false;
}

void CloudStoragePage::customEvent(QEvent *event)
{
    // Each command object is offered the event in turn and claims only its own. As in the
    // upgrade's case, an answer without a command still counts as arrived, with an empty result.
    if (m_activate.take(event)) {
        const RemoteCommandReply &reply = m_activate.reply();
        m_result = RemoteCommandReply{};
        m_resultArrived = true;
        if (reply.command != 0) {
            m_result.command = ca::kCommand;
            m_result.text = reply.text;
            m_result.length = reply.length;
            // The code is a signed byte: 0xFF becomes -1, not 255.
            m_result.code = int(int8_t(m_activate.payload().at(ca::ReplyCode)));
        }
        // Comes after the result is complete, since the container's reply() hands out that result.
        RemoteConfig::notifyShell(this);
        return;
    }
    if (m_upgrade.take(event)) {
        // The answer is taken before the dialog is told. The later question is tied to this page
        // as the timer's context, so it is dropped if the page is gone by then.
        const bool offered = takeUpgradeReply();
        RemoteConfig::notifyShell(this);
        // Asked once the dialog has taken this answer, outside the event's delivery.
        if (offered)
            QTimer::singleShot(0, this, &CloudStoragePage::confirmUpgrade);
        return;
    }
    if (event->type() == PAGE_MODIFIED_EVENT)
        RemoteConfig::pageEdited(this, kPageIndex);
}
