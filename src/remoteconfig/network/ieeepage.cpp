/*
 * Lets the operator set 802.1X login data and put certificate or key files on the device, all
 * through one parameter record held in m_record. readParam() fills the record and the form from
 * it, and writeParam() puts the form back into the record and sends it. Installing or deleting a
 * file uses the same route: install() and remove() set a request code in m_record, then runSave()
 * starts a save that carries the code along with the form's fields. clearRequests() wipes the
 * codes and the file text after each attempt. initPage() has to run before readParam(), because
 * the version byte is checked against the list it fills.
 */
#include "ieeepage.h"
#include "recordbytes.h"

#include "netfields.h"
#include "networkpages.h"

#include "common/uitexttable.h"
#include "protocol/netservices.h"
#include "widgets/dialog_base.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstring>

namespace ie = orvadex::rec::IeeeParam;

namespace {

constexpr int kIEEEPageLabelWidth = 120;
constexpr int kIEEEPageFieldWidth = 200;
constexpr int kIEEEPageButtonWidth = 100;
constexpr int kIEEEPageRowHeight = 23;
constexpr int kTextEnableLabel = 2145;
constexpr int kTextVersion = 2146;
constexpr int kTextUser = 2147;
constexpr int kTextPassword = 1464;
constexpr int kIEEEPageTextEnable = 2151;
// Label texts in Slot order, since buildForm() picks them by slot number.
constexpr int kSlotTexts[IEEEPage::kSlotCount] = {2148, 2149, 2150};
constexpr int kTextScan = 2152;
constexpr int kTextInstall = 2153;
constexpr int kIEEEPageTextDelete = 1629;
constexpr int kDialogWidth = 600;
constexpr int kDialogHeight = 400;

// Starts a row without margins, indented by lead pixels. The row has no parent yet, so the caller
// must add it to a layout, which then owns it.
QHBoxLayout *newRow(int lead)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addSpacing(lead);
    return row;
}

} // namespace

// The form is built first because the connections need the slot buttons to exist. Each button has
// its own slot function, which passes the matching Slot value to scan(), install() or remove().
IEEEPage::IEEEPage(QWidget *parent)
    : ParamDlg(parent)
    , m_record(ie::kSize, '\0')
{
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    buildForm();
    connect(m_scan[CaSlot], &QPushButton::clicked, this, &IEEEPage::OnCAScanClicked);
    connect(m_install[CaSlot], &QPushButton::clicked, this, &IEEEPage::OnCAInstallClicked);
    connect(m_delete[CaSlot], &QPushButton::clicked, this, &IEEEPage::OnCADeleteClicked);
    connect(m_scan[ClientCertSlot], &QPushButton::clicked, this, &IEEEPage::OnCCScanClicked);
    connect(m_install[ClientCertSlot], &QPushButton::clicked, this, &IEEEPage::OnCCInstallClicked);
    connect(m_delete[ClientCertSlot], &QPushButton::clicked, this, &IEEEPage::OnCCDeleteClicked);
    connect(m_scan[PrivateKeySlot], &QPushButton::clicked, this, &IEEEPage::OnCPKScanClicked);
    connect(m_install[PrivateKeySlot], &QPushButton::clicked, this, &IEEEPage::OnCPKInstallClicked);
    connect(m_delete[PrivateKeySlot], &QPushButton::clicked, this, &IEEEPage::OnCPKDeleteClicked);
}

// Enables or greys the version and account rows with their labels. It runs on each toggle, and
// also directly from buildForm() and readParam(), because setChecked() emits no toggled signal
// when the state stays the same.
void IEEEPage::followSwitch()
{
    for (QWidget *w : std::as_const(m_switched))
        w->setEnabled(m_enable->isChecked());
}

// Builds the switch and account rows, then one block per certificate slot. The version list stays
// empty here; initPage() fills it.
void IEEEPage::buildForm()
{
    m_enable = new CheckBox(this);
    m_enable->setText(uiText(kIEEEPageTextEnable));
    m_version = new ComboBox(this);
    // Each text field holds 31 bytes and its zero.
    m_user = new LineEdit(this, ie::TextWidth - 1);
    m_password = new LineEdit(this, ie::TextWidth - 1);
    m_password->setEchoMode(QLineEdit::Password);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(12, 12, 12, 12);
    page->setSpacing(0);
    page->addSpacing(6);
    page->addWidget(infoLabel());
    const std::pair<int, QWidget *> top[] = {
        {kTextEnableLabel, m_enable}, {kTextVersion, m_version}, {kTextUser, m_user}, {kTextPassword, m_password}};
    for (const auto &[text, control] : top) {
        auto *label = new QLabel(uiText(text), this);
        label->setFixedSize(kIEEEPageLabelWidth, kIEEEPageRowHeight);
        control->setFixedSize(kIEEEPageFieldWidth, kIEEEPageRowHeight);
        QHBoxLayout *row = newRow(20);
        row->addWidget(label);
        row->addSpacing(20);
        row->addWidget(control);
        row->addStretch();
        page->addSpacing(10);
        page->addLayout(row);
        // The switch itself stays out of m_switched: if it were greyed with the others, nobody
        // could turn it on again.
        if (control != m_enable)
            m_switched << label << control;
    }
    // Version and account mean nothing with authentication off: they follow the switch.
    connect(m_enable, &QCheckBox::toggled, this, &IEEEPage::followSwitch);
    followSwitch();
    page->addSpacing(50);
    for (int s = 0; s < kSlotCount; ++s) {
        auto *label = new QLabel(uiText(kSlotTexts[s]), this);
        label->setFixedSize(kIEEEPageLabelWidth, kIEEEPageRowHeight);
        // Only a file picked in the file dialog is installed.
        m_pathEdits[size_t(s)] = new QLineEdit(this);
        m_pathEdits[size_t(s)]->setReadOnly(true);
        m_pathEdits[size_t(s)]->setFixedSize(kIEEEPageFieldWidth, kIEEEPageRowHeight);
        m_scan[size_t(s)] = new QPushButton(uiText(kTextScan), this);
        m_install[size_t(s)] = new QPushButton(uiText(kTextInstall), this);
        m_delete[size_t(s)] = new QPushButton(uiText(kIEEEPageTextDelete), this);
        for (QPushButton *b : {m_scan[size_t(s)], m_install[size_t(s)], m_delete[size_t(s)]})
            b->setFixedSize(kIEEEPageButtonWidth, kIEEEPageRowHeight);
        m_status[size_t(s)] = new QLabel(this);
        QHBoxLayout *pathRow = newRow(20);
        pathRow->addWidget(label);
        pathRow->addSpacing(30);
        pathRow->addWidget(m_pathEdits[size_t(s)]);
        pathRow->addSpacing(30);
        pathRow->addWidget(m_scan[size_t(s)]);
        pathRow->addStretch();
        // The lead of 160 equals the 20 + 120 + 20 pixels before the fields of the upper rows, so
        // the install button starts at their left edge.
        QHBoxLayout *actionRow = newRow(160);
        actionRow->addWidget(m_install[size_t(s)]);
        actionRow->addSpacing(50);
        actionRow->addWidget(m_delete[size_t(s)]);
        actionRow->addSpacing(20);
        actionRow->addWidget(m_status[size_t(s)]);
        actionRow->addStretch();
        page->addLayout(pathRow);
        page->addSpacing(10);
        page->addLayout(actionRow);
        if (s + 1 < kSlotCount)
            page->addSpacing(10);
    }
    page->addStretch();
}

// The item order matters, as the record stores the list index and not the shown number: byte 0 is
// "1" and byte 1 is "2". Clearing first keeps a second call from doubling the items.
void IEEEPage::initPage()
{
    m_version->clear();
    m_version->addItem(QStringLiteral("1"));
    m_version->addItem(QStringLiteral("2"));
    m_version->setCurrentIndex(0);
}

// Any slot but PrivateKeySlot gets the certificate filter. The filter looks at file names only;
// what the file holds is checked in install().
QString IEEEPage::fileFilter(int slot)
{
    return slot == PrivateKeySlot ? QStringLiteral("Key File(*.key *.pem)") : QStringLiteral("Crt File(*.crt *.pem *.cer)");
}

// Keeps the stored path and the shown one in step; install() reads m_paths, not the edit field. A
// slot outside 0 to 2 is ignored.
void IEEEPage::setChosenPath(int slot, const QString &path)
{
    if (slot < 0 || slot >= kSlotCount)
        return;
    m_paths[size_t(slot)] = path;
    m_pathEdits[size_t(slot)]->setText(path);
}

int IEEEPage::readParam()
{
    // The query fills a local record, so a failed one leaves m_record as it was.
    QByteArray record(ie::kSize, '\0');
    const int rc = NetworkPages::queryRecord(handle, ie::kType, &record, false);
    if (rc != 0) {
        // A save now would send an empty record over the device's settings.
        setEnabled(false);
        return rc;
    }
    m_record = record;
    m_readOnce = true;
    // Request codes or file text that came with the answer must not go out again with the next
    // save.
    clearRequests();
    const uint8_t *b = bytesOf(m_record);
    editArmed = false;
    m_enable->setChecked(b[ie::Enable] != 0);
    // With two items, bytes 0 and 1 select one. A byte of 5 gives index -1, an empty selection,
    // which writeParam() takes as a sign to leave the byte alone.
    m_version->setCurrentIndex(b[ie::Version] < m_version->count() ? b[ie::Version] : -1);
    m_user->setText(NetFields::readText(b, ie::UserName, ie::TextWidth));
    m_password->setText(NetFields::readText(b, ie::Password, ie::TextWidth));
    followSwitch();
    for (int s = 0; s < kSlotCount; ++s) {
        // The three installed flags are consecutive bytes in Slot order. A file can be deleted
        // only where its flag is set.
        const bool installed = b[ie::CaInstalled + s] != 0;
        m_status[size_t(s)]->setText(uiText(installed ? kTextInstalled : kTextNotInstalled));
        m_delete[size_t(s)]->setEnabled(installed);
    }
    editArmed = true;
    setEnabled(true);
    return 0;
}

int IEEEPage::loadDefaultParam()
{
    return 0;
}

// Writes the form into m_record itself, so a request set there by install() or remove() travels in
// the same send. This also means that an install or delete saves whatever else was edited on the
// page. Without a successful read or a device handle nothing is sent, the pending request is
// dropped and the result is 1.
int IEEEPage::writeParam()
{
    if (!m_readOnce || !handle) {
        clearRequests();
        return 1;
    }
    uint8_t *b = bytesOf(m_record);
    // A version outside the list goes back as read.
    if (m_version->currentIndex() >= 0)
        b[ie::Version] = uint8_t(m_version->currentIndex());
    NetFields::storeText(b, ie::UserName, ie::TextWidth, ie::TextWidth - 1, m_user->text());
    NetFields::storeText(b, ie::Password, ie::TextWidth, ie::TextWidth - 1, m_password->text());
    b[ie::Enable] = m_enable->isChecked() ? 1 : 0;
    orvadex::rec::setU32At(b, 0, ie::kSize);
    const int rc = NetworkPages::setRecord(handle, ie::kType, m_record);
    clearRequests();
    return rc;
}

// Zero in a request byte stands for no request, as the codes start at 1. The rest of the record,
// account included, stays for the next save.
void IEEEPage::clearRequests()
{
    uint8_t *b = bytesOf(m_record);
    b[ie::DeleteRequest] = 0;
    b[ie::InstallRequest] = 0;
    std::memset(b + ie::FileText, 0, size_t(ie::FileTextWidth));
}

void IEEEPage::message(int textId)
{
    NetworkPages::showMessage(this, uiText(textId), uiText(kTextTitle));
}

// Tries the save runner first; without one it checks the write right itself and then calls
// writeParam().
void IEEEPage::runSave()
{
    if (m_saveRunner)
        m_saveRunner();
    else if (!isWriteAllowed())
        message(kTextNoRight);
    else
        writeParam();
    // writeParam() clears the requests itself, but a refused save never gets there and a runner
    // may not either, so they are cleared here for every path.
    clearRequests();
}

// Shows the file dialog inside a frame and waits in exec() until it closes. The chosen file is
// only remembered here; sending it takes a click on the install button.
void IEEEPage::scan(int slot)
{
    // The dialog's accepted signal does not say which slot asked, so fileDialogClickOk() reads it
    // from here.
    m_scanKind = slot;
    auto *dialog = new QFileDialog;
    // A native file dialog is no Qt widget and could not be placed in the frame.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setDirectory(QDir::homePath());
    dialog->setNameFilter(fileFilter(slot));
    dialog->setFileMode(QFileDialog::ExistingFile);
    connect(dialog, &QFileDialog::accepted, this, &IEEEPage::fileDialogClickOk);
    connect(dialog, &QFileDialog::rejected, this, &IEEEPage::fileDialogClickCancel);
    m_fileDialog = dialog;
    Dialog_Base frame(dialog, uiText(kTextFileDialog), nullptr);
    frame.setFixedSize(kDialogWidth, kDialogHeight);
    frame.exec();
    // Both dialog handlers test this pointer, so once the frame has closed they do nothing.
    m_fileDialog = nullptr;
}

void IEEEPage::fileDialogClickOk()
{
    if (!m_fileDialog)
        return;
    const QStringList files = m_fileDialog->selectedFiles();
    if (!files.isEmpty())
        setChosenPath(m_scanKind, files.first());
    // Closes the window around the file dialog, which ends exec() in scan().
    m_fileDialog->window()->close();
}

void IEEEPage::fileDialogClickCancel()
{
    if (m_fileDialog)
        m_fileDialog->window()->close();
}

// Loads the slot's chosen file into the record and saves at once. Nothing happens when no file was
// chosen. The checks come before the record is touched, so a refused file leaves no request
// behind.
void IEEEPage::install(int slot)
{
    const QString path = m_paths[size_t(slot)];
    if (path.isEmpty())
        return;
    if (!isWriteAllowed()) {
        // Nothing goes into the record: the dialog (or the page) tells the operator why.
        runSave();
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        message(kTextUnreadable);
        return;
    }
    // The text and its ending zero must fit the record's file field.
    if (file.size() >= ie::FileTextWidth) {
        message(kTextTooLarge);
        return;
    }
    QByteArray text = file.read(ie::FileTextWidth);
    file.close();
    text.replace("\r\n", "\n");
    // The read takes at most FileTextWidth bytes, so a full buffer means the file grew after the
    // size check. A zero byte inside would end the text early in the record, so such a file, a
    // binary certificate for example, is refused as unreadable.
    if (text.size() >= ie::FileTextWidth || text.contains('\0')) {
        message(text.size() >= ie::FileTextWidth ? kTextTooLarge : kTextUnreadable);
        return;
    }
    uint8_t *b = bytesOf(m_record);
    // Clearing the whole field first gives the text its ending zero and leaves no tail of a longer
    // one.
    std::memset(b + ie::FileText, 0, size_t(ie::FileTextWidth));
    std::memcpy(b + ie::FileText, text.constData(), size_t(text.size()));
    // Codes are the slot plus one, because 0 means no request: 1 for the CA certificate, 2 for the
    // client certificate, 3 for the private key.
    b[ie::InstallRequest] = uint8_t(slot + 1);
    runSave();
}

// Asks the device to delete the slot's file, with the same slot-plus-one code as install(). The
// status label and delete button are not changed here; readParam() sets them from the device's
// flags.
void IEEEPage::remove(int slot)
{
    if (!isWriteAllowed()) {
        runSave();
        return;
    }
    bytesOf(m_record)[ie::DeleteRequest] = uint8_t(slot + 1);
    runSave();
}

void IEEEPage::customEvent(QEvent *event)
{
    if (event->type() == PAGE_MODIFIED_EVENT)
        RemoteConfig::pageEdited(this, kPageIndex);
}
