/*
 * Shows the device's RTSP record in five rows and writes the operator's changes back over the
 * bytes that were read. initPage has to come first, since it fills the boxes in which readParam
 * then selects an index. readParam stores the record twice, in m_record and m_base. writeParam
 * edits a copy of m_record and hands the copy and both stored records to
 * NetworkPages::writeChanges. Which rows are visible and enabled depends on the device kind, the
 * device block and the enable box, and writeParam looks at this again before it checks or stores a
 * row.
 */
#include "rtsppage.h"
#include "recordbytes.h"

#include "netfields.h"
#include "fieldrefusal.h"
#include "networkpages.h"

#include "common/appconfig.h"
#include "common/uitexttable.h"
#include "protocol/netparams.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLoggingCategory>
#include <QVBoxLayout>

namespace rt = orvadex::rec::rtsp;

namespace {

Q_LOGGING_CATEGORY(lcRemoteNetwork, "orvadex.remoteconfig.network", QtInfoMsg)

constexpr int kRTSPPageLabelWidth = 120;
constexpr int kRTSPPageFieldWidth = 180;
constexpr int kRTSPPageRowHeight = 23;
constexpr int kRTSPPageTextOff = 1493;
constexpr int kRTSPPageTextOn = 1494;
// Text ids by row, in the same order as m_labels and the fields arrays in buildForm and hideRow.
constexpr int kRowTexts[5] = {1454, 1455, 1456, 1457, 1458};
constexpr int kRTSPPageCameraKind = 4;
// Byte of the device info whose bit 0, when set, makes initPage hide the user and password rows.
constexpr int kNoAccountByte = 418;

// Offset and byte width of each field this page can change, for writeChanges. Size and CheckFlag
// are not listed.
const std::vector<NetFields::Field> &rtspFields()
{
    static const std::vector<NetFields::Field> fields{
        {rt::Port, 4}, {rt::AuthMode, 4}, {rt::Enable, 4}, {rt::UserName, rt::TextWidth}, {rt::Password, rt::TextWidth}};
    return fields;
}


} // namespace

RTSPPage::RTSPPage(QWidget *parent)
    : ParamDlg(parent)
    , m_record(rt::kSize, '\0')
{
    infoLabel()->setText(uiText(kTextHeading));
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    buildForm();
    connect(m_enable, &QComboBox::currentIndexChanged, this, &RTSPPage::OnCurrentIndexChanged);
}

void RTSPPage::buildForm()
{
    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    m_enable = new ComboBox(this);
    m_auth = new ComboBox(this);
    m_port = new LineEdit(this, kFieldBytes);
    m_user = new LineEdit(this, kFieldBytes);
    m_password = new LineEdit(this, kFieldBytes);
    // The order fixes the row numbers used elsewhere: hideRow repeats this array, and writeParam
    // names the port's label as row 2.
    QWidget *fields[5] = {m_enable, m_auth, m_port, m_user, m_password};
    for (int row = 0; row < 5; ++row) {
        m_labels[row] = new QLabel(uiText(kRowTexts[row]), this);
        m_labels[row]->setFixedSize(kRTSPPageLabelWidth, kRTSPPageRowHeight);
        fields[row]->setFixedSize(kRTSPPageFieldWidth, kRTSPPageRowHeight);
        grid->addWidget(m_labels[row], row, 0);
        grid->addWidget(fields[row], row, 1);
    }
    m_instruction = new QLabel(this);
    m_instruction->setObjectName(QStringLiteral("instruction"));
    m_instruction->setWordWrap(true);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addSpacing(40);
    row->addLayout(grid);
    row->addStretch();
    auto *hint = new QHBoxLayout;
    hint->setContentsMargins(0, 0, 0, 0);
    hint->addSpacing(40);
    hint->addWidget(m_instruction, 1);
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(12, 12, 12, 12);
    page->setSpacing(0);
    page->addSpacing(6);
    page->addWidget(infoLabel());
    page->addSpacing(30);
    page->addLayout(row);
    page->addSpacing(20);
    page->addLayout(hint);
    page->addStretch();
}

// Hiding a row also affects the write: writeParam stores the user name and password only while
// their edits are visible within the page.
void RTSPPage::hideRow(int row)
{
    QWidget *fields[5] = {m_enable, m_auth, m_port, m_user, m_password};
    m_labels[row]->hide();
    fields[row]->hide();
}

void RTSPPage::initPage()
{
    // An item's index is the value kept in the record, 0 for off and 1 for on, so the two items
    // must stay in this order.
    for (ComboBox *box : {m_enable, m_auth}) {
        box->clear();
        box->addItem(uiText(kRTSPPageTextOff));
        box->addItem(uiText(kRTSPPageTextOn));
        box->setCurrentIndex(0);
    }
    // Index 0 means off, so the other four fields start out disabled until a read or the operator
    // switches the service on.
    OnCurrentIndexChanged(m_enable->currentIndex());
    // The validator limits typing, but an emptied field still gets past it as unfinished input.
    // writeParam therefore checks the port again through portField.
    m_port->setValidator(new QIntValidator(0, 65535, m_port));
    // This limit counts characters, while the record's field width is in bytes; the write passes
    // storeText its own limit of TextWidth - 1.
    m_user->setMaxLength(kTextChars);
    m_password->setMaxLength(kTextChars);
    m_password->setEchoMode(QLineEdit::Password);

    const RemoteDeviceBlock *block = deviceBlock();
    // Each later test overrides the text chosen before it, so the last one that holds decides. A
    // device of kind 4 whose analog nibble is 1 ends with text 2199, not 2003.
    QString text = AppConfig::editionFlag(14) ? uiText(1833)
                                   : tr("Instruction:rtsp://IP:Port:/chA/B\nA:00(ch1),01(ch2)...\nB:0(main stream),1(sub stream)\n");
    if ((modelCode == 2 || modelCode == 3) && (AppConfig::editionFlag(27) || AppConfig::editionFlag(15)))
        text = uiText(2004);
    if (deviceKind == kRTSPPageCameraKind)
        text = uiText(2003);
    if (block && (block->info.byte(ZKDevInfoRecord::kAnalogNibble) & 0xF) == 1)
        text = uiText(2199);
    m_instruction->setText(text);

    // For this kind the enable and port rows stay; authentication, user and password go.
    if (deviceKind == kRTSPPageCameraKind)
        for (int row : {1, 3, 4})
            hideRow(row);
    if (block && block->info.bit(kNoAccountByte, 0))
        for (int row : {3, 4})
            hideRow(row);
}

// Index -1 arrives when a box is cleared or when readParam meets a value outside the list. The
// fields then keep the enabled state they had.
void RTSPPage::OnCurrentIndexChanged(int index)
{
    if (index < 0)
        return;
    const bool on = index != 0;
    for (QWidget *w : {static_cast<QWidget *>(m_auth), static_cast<QWidget *>(m_port), static_cast<QWidget *>(m_user),
                       static_cast<QWidget *>(m_password)})
        w->setEnabled(on);
}

// Any size other than kSize gives an empty string, which keeps the fixed offsets below inside the
// buffer.
QString RTSPPage::describe(const QByteArray &record)
{
    if (record.size() != rt::kSize)
        return {};
    const uint8_t *b = bytesOf(record);
    // The password stays out of every log.
    return QStringLiteral("Port %1 enAuthMode %2 RtspEnable %3 RtspUserName %4 RtspPassword *** Checkflag %5")
        .arg(orvadex::rec::u32At(b, rt::Port))
        .arg(orvadex::rec::u32At(b, rt::AuthMode))
        .arg(orvadex::rec::u32At(b, rt::Enable))
        .arg(NetFields::readText(b, rt::UserName, rt::TextWidth))
        .arg(b[rt::CheckFlag]);
}

// The query fills a local record, so a failure leaves m_record and m_base as they were and just
// disables the page. The next successful read enables it again.
int RTSPPage::readParam()
{
    QByteArray record(rt::kSize, '\0');
    const int rc = NetworkPages::queryRecord(handle, rt::kType, &record, false);
    if (rc != 0) {
        setEnabled(false);
        return rc;
    }
    m_record = record;
    m_base = record;
    m_readOnce = true;
    qCDebug(lcRemoteNetwork).noquote() << describe(record);
    const uint8_t *b = bytesOf(record);
    // editArmed is down while the code itself fills the fields and goes up again once they hold
    // the device's values.
    editArmed = false;
    const uint32_t enable = orvadex::rec::u32At(b, rt::Enable);
    const uint32_t auth = orvadex::rec::u32At(b, rt::AuthMode);
    // A value outside the list leaves the box without a current item; it is written back as read.
    m_enable->setCurrentIndex(enable < 2 ? int(enable) : -1);
    // A stored 5, for example, selects -1; writeParam then skips the field and 5 goes back to the
    // device.
    m_auth->setCurrentIndex(auth < 2 ? int(auth) : -1);
    m_port->setText(QString::number(orvadex::rec::u32At(b, rt::Port)));
    m_user->setText(NetFields::readText(b, rt::UserName, rt::TextWidth));
    m_password->setText(NetFields::readText(b, rt::Password, rt::TextWidth));
    editArmed = true;
    setEnabled(true);
    return 0;
}

int RTSPPage::loadDefaultParam()
{
    return 0;
}

// The focus moves only if showMessage returns true. The result is 1 so that writeParam can return
// this call directly.
int RTSPPage::refuse(int textId, QWidget *focus)
{
    if (NetworkPages::showMessage(this, uiText(textId), uiText(kTextTitle)) && focus)
        focus->setFocus();
    return 1;
}

// Passes the row's label text along, so the refusal can say which field it is about.
int RTSPPage::refuseNamed(int textId, int row, QWidget *focus)
{
    NetworkPages::refuseField(this, uiText(kTextTitle), m_labels[row]->text(), uiText(textId), focus);
    return 1;
}

int RTSPPage::writeParam()
{
    // Nothing was read: there is no device record to change.
    if (!m_readOnce)
        return 1;
    // The changes go into a copy, so a refusal further down returns with m_record still as it was.
    QByteArray mine = m_record;
    uint8_t *b = bytesOf(mine);
    if (m_enable->currentIndex() >= 0)
        orvadex::rec::setU32At(b, rt::Enable, uint32_t(m_enable->currentIndex()));
    if (m_auth->currentIndex() >= 0)
        orvadex::rec::setU32At(b, rt::AuthMode, uint32_t(m_auth->currentIndex()));
    // Only rows the operator can see and change are checked; the others go back as read.
    uint32_t port = 0;
    // Take stores the new port, Keep leaves the port bytes as read, and Refuse ends the write.
    switch (NetworkPages::portField(this, m_port, &port)) {
    case NetworkPages::PortField::Take:
        orvadex::rec::setU32At(b, rt::Port, port);
        break;
    case NetworkPages::PortField::Refuse:
        return refuseNamed(NetworkPages::kTextBadPort, 2, m_port);
    case NetworkPages::PortField::Keep:
        break;
    }
    const bool camera = deviceKind == kRTSPPageCameraKind;
    const bool userShown = NetworkPages::inReach(this, m_user);
    const bool passwordShown = NetworkPages::inReach(this, m_password);
    // An empty user name is refused for model codes 2 and 3 only, and not for the camera kind.
    if ((modelCode == 2 || modelCode == 3) && userShown && m_user->text().isEmpty() && !camera)
        return refuse(kTextNoUser, m_user);
    // Hidden rows (cameras, devices without an RTSP account) send the account back as read.
    if (m_user->isVisibleTo(this) && m_user->text() != NetFields::readText(b, rt::UserName, rt::TextWidth))
        NetFields::storeText(b, rt::UserName, rt::TextWidth, rt::TextWidth - 1, m_user->text());
    // Five characters are refused and six pass. The text shown is what counts, whether or not the
    // operator changed it.
    if (passwordShown && m_password->text().size() < kMinPassword && !camera)
        return refuse(kTextShortPassword, m_password);
    // isVisibleTo(this) asks whether the row is hidden within the page, so it also works while the
    // page itself is not on screen. It ignores the enabled state: a password typed before the
    // service was switched off is still stored. An unchanged text leaves the field's bytes alone.
    if (m_password->isVisibleTo(this) && m_password->text() != NetFields::readText(b, rt::Password, rt::TextWidth))
        NetFields::storeText(b, rt::Password, rt::TextWidth, rt::TextWidth - 1, m_password->text());
    orvadex::rec::setU32At(b, rt::Size, rt::kSize);
    // With no device to send to, the edits are kept in m_record and the result is 1; m_base still
    // holds the record as read.
    if (!handle || !deviceBlock()) {
        m_record = mine;
        return 1;
    }
    // The port configuration page may have changed the port since this page read the record.
    const int rc = NetworkPages::writeChanges(handle, rt::kType, rtspFields(), &m_record, &m_base, mine);
    if (rc != 0)
        return rc;
    // writeChanges may leave m_record different from what the form asked for, so the port shown is
    // taken from m_record again.
    if (m_record != mine) {
        // The former state is put back afterwards, instead of simply arming the page.
        const bool armed = editArmed;
        editArmed = false;
        m_port->setText(QString::number(orvadex::rec::u32At(bytesOf(m_record), rt::Port)));
        editArmed = armed;
    }
    return 0;
}

void RTSPPage::customEvent(QEvent *event)
{
    if (event->type() == PAGE_MODIFIED_EVENT)
        RemoteConfig::pageEdited(this, kPageIndex);
}
