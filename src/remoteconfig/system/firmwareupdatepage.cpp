/*
 * Runs a firmware upgrade for the device or for ticked camera channels, both through the same
 * start and finish with a mode as argument. start checks that neither handle is in use, needs a
 * path and a confirmation, and gives the adapter a request whose receiver is the relay, not the
 * page. Events then travel from the relay to upgradeEvent, which moves the bar or calls finish.
 * finish shows the outcome, stops the upgrade and zeroes its handle, which lets the next start
 * through.
 */
#include "firmwareupdatepage.h"

#include "commandgate.h"

#include "common/appconfig.h"
#include "common/uitexttable.h"
#include "common/zklogcategories.h"
#include "device/sdk/qzkadapter.h"
#include "device/sdk/zkevents.h"
#include "device/sdk/zkrequests.h"
#include "device/session/zkdevice.h"
#include "device/session/zkdevicemessages.h"
#include "widgets/dialog_base.h"

#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace {
// Byte 230 of the device's info record: with its top bit set, deviceUpgradeKind answers 3 whatever
// deviceKind says.
constexpr int kKindByte = 230;
constexpr uint8_t kKindBit = 0x80;
// Offsets into the raw bytes of a channel's status, used by applyFileRule: the protocol is one
// byte, the model class a four-byte integer.
constexpr int kProtocolOffset = 38;
constexpr int kModelClassOffset = 40;
// "Device Firmware Upgrade": the title of the password prompt and the question before a start.
constexpr int kTextUpgradeTitle = 1764;
// Camera firmware families the ".sw" images are built for, by protocol.
const char *const kFamiliesProtocol1[] = {"ipc1", "ipcx"};
// Both family lists must keep the same length. applyFileRule picks one with a conditional
// expression, and arrays of different lengths would decay to pointers there, which its range-for
// cannot walk.
const char *const kFamiliesProtocol2[] = {"ipc2", "ipcn"};

// Tells the codes that end an upgrade from those that report on a running one: 394 is progress and
// 0 is a status, so both are left out. The set has to match the codes for which upgradeEvent calls
// finish; otherwise the relay and the page would disagree on whether an upgrade still runs.
bool endCode(int code)
{
    return code == 1 || code == -1 || code == -2 || (code >= 390 && code <= 396 && code != 394);
}
} // namespace

// Receives the adapter's upgrade events for a page that may be gone by then: it outlives the
// page while an upgrade runs and drops the events once the page is destroyed.
class UpgradeRelay : public QObject
{
public:
    explicit UpgradeRelay(FirmwareUpdatePage *page) : m_page(page) {}
    // True from an accepted start until an end code arrives. The page's destructor reads it to
    // decide whether the relay is deleted at once or left to delete itself.
    bool active = false;
    bool orphan = false;

protected:
    void customEvent(QEvent *event) override
    {
        if (int(event->type()) != int(ZKEvent::UpgradeProgress))
            return;
        const auto *e = static_cast<QFileEvent *>(event);
        // Cleared before the page is told, so the flag is already right whatever the page does
        // with the event.
        if (endCode(e->code()))
            active = false;
        if (m_page)
            m_page->upgradeEvent(e->code(), e->second());
        // The relay is still inside its own event handler here, so it asks for deletion later
        // instead of deleting itself on the spot.
        if (orphan && !active)
            deleteLater();
    }

private:
    QPointer<FirmwareUpdatePage> m_page;
};

// The relay gets the page as a target for events, not as its QObject parent. Qt therefore does not
// delete it with the page's children, and the destructor has to settle its fate.
FirmwareUpdatePage::FirmwareUpdatePage(QWidget *parent, int idType)
    : ParamDlg(parent)
    , m_idType(idType)
    , m_relay(new UpgradeRelay(this))
{
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    infoLabel()->setText(uiText(112));
    auto sized = [](QWidget *w, int width) {
        w->setFixedSize(width, 23);
        return w;
    };
    // The status line and the progress bar share one 360-pixel place. Either takes the full width
    // alone, or during progress the line shrinks to 100 and the bar to 260.
    auto statusPlace = [&](Mode mode, QWidget *parent) {
        auto *place = new QWidget(parent);
        place->setFixedSize(360, 23);
        auto *stack = new QHBoxLayout(place);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(0);
        m_status[mode] = new QLineEdit(place);
        m_status[mode]->setReadOnly(true);
        m_status[mode]->setFixedSize(360, 23);
        m_progress[mode] = new QProgressBar(place);
        m_progress[mode]->setFixedSize(360, 23);
        m_progress[mode]->hide();
        stack->addWidget(m_status[mode]);
        stack->addWidget(m_progress[mode]);
        stack->addStretch();
        return place;
    };

    m_devicePathEdit = new QLineEdit(this);
    sized(m_devicePathEdit, 360);
    auto *browse = new QPushButton(uiText(114), this);
    sized(browse, 80);
    auto *deviceRow = new QHBoxLayout;
    deviceRow->addWidget(sized(new QLabel(uiText(113), this), 150));
    deviceRow->addWidget(m_devicePathEdit);
    deviceRow->addWidget(browse);
    deviceRow->addStretch();
    auto *statusLabel = sized(new QLabel(uiText(115), this), 150);
    auto *statusRow = new QHBoxLayout;
    statusRow->addWidget(statusLabel);
    statusRow->addWidget(statusPlace(DeviceMode, this));
    statusRow->addStretch();
    // This edition shows no device status text. showText and upgradeEvent repeat the check, since
    // they would otherwise bring the line back; the progress bar is not affected.
    if (AppConfig::editionFlag(18)) {
        statusLabel->hide();
        m_status[DeviceMode]->hide();
    }
    m_start = new QPushButton(uiText(116), this);
    m_stop = new QPushButton(uiText(117), this);
    sized(m_start, 124);
    sized(m_stop, 124);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_start);
    buttons->addWidget(m_stop);
    buttons->addStretch();

    m_cameraPart = new QWidget(this);
    m_cameraPathEdit = new QLineEdit(m_cameraPart);
    sized(m_cameraPathEdit, 360);
    auto *cameraBrowse = new QPushButton(uiText(114), m_cameraPart);
    sized(cameraBrowse, 80);
    auto *cameraRow = new QHBoxLayout;
    cameraRow->addWidget(sized(new QLabel(uiText(2167), m_cameraPart), 150));
    cameraRow->addWidget(m_cameraPathEdit);
    cameraRow->addWidget(cameraBrowse);
    cameraRow->addStretch();
    auto *cameraStatusRow = new QHBoxLayout;
    cameraStatusRow->addWidget(sized(new QLabel(uiText(115), m_cameraPart), 150));
    cameraStatusRow->addWidget(statusPlace(CameraMode, m_cameraPart));
    cameraStatusRow->addStretch();
    m_ipGroup = new QGroupBox(m_cameraPart);
    m_ipGroup->setFixedHeight(120);
    auto *ipGrid = new QGridLayout(m_ipGroup);
    // All 32 boxes are made up front, nine to a row, so index 10 sits in row 1, column 1. initPage
    // later shows those the device has, and applyFileRule enables those the file fits.
    for (int i = 0; i < kIpChannels; ++i) {
        auto *box = new CheckBox(m_ipGroup);
        box->setText(uiText(kChannelText) + QString::number(i + 1));
        box->setEnabled(false);
        ipGrid->addWidget(box, i / 9, i % 9);
        m_ipBoxes[size_t(i)] = box;
        // clicked fires for the operator and not for setChecked, so the unticking in applyFileRule
        // does not enable the camera start button.
        connect(box, &QCheckBox::clicked, this, &FirmwareUpdatePage::clickCheckbox);
    }
    m_cameraStart = new QPushButton(uiText(116), m_cameraPart);
    sized(m_cameraStart, 124);
    m_cameraStart->setEnabled(false);
    auto *cameraColumn = new QVBoxLayout(m_cameraPart);
    cameraColumn->setContentsMargins(0, 0, 0, 0);
    cameraColumn->addLayout(cameraRow);
    cameraColumn->addLayout(cameraStatusRow);
    cameraColumn->addWidget(m_ipGroup);
    cameraColumn->addWidget(m_cameraStart);
    m_cameraPart->hide();

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(12, 0, 12, 0);
    page->setSpacing(8);
    page->addWidget(infoLabel());
    page->addLayout(deviceRow);
    page->addLayout(statusRow);
    page->addLayout(buttons);
    page->addWidget(m_cameraPart);
    page->addStretch();

    connect(browse, &QPushButton::clicked, this, &FirmwareUpdatePage::showfiledialog);
    connect(cameraBrowse, &QPushButton::clicked, this, &FirmwareUpdatePage::showIPCfiledialog);
    connect(m_start, &QPushButton::clicked, this, &FirmwareUpdatePage::clickedButtonStart);
    connect(m_stop, &QPushButton::clicked, this, &FirmwareUpdatePage::clickedButtonStop);
    connect(m_cameraStart, &QPushButton::clicked, this, &FirmwareUpdatePage::IPCclickedButtonStart);
    // The operator types or pastes a path as well as browsing for one.
    connect(m_devicePathEdit, &QLineEdit::textEdited, this, [this](const QString &t) { m_devicePath = t; });
    connect(m_cameraPathEdit, &QLineEdit::textEdited, this, [this](const QString &t) { m_cameraPath = t; applyFileRule(); });
}

FirmwareUpdatePage::~FirmwareUpdatePage()
{
    // A running upgrade keeps its relay until its end; the events then reach no page.
    if (m_relay->active)
        m_relay->orphan = true;
    else
        delete m_relay;
}

// The camera part appears for device kind 3 in an edition with flag 9, and then with as many boxes
// as the device has channels. On other devices the whole part stays hidden.
void FirmwareUpdatePage::initPage()
{
    m_start->setEnabled(true);
    m_stop->setEnabled(false);
    m_progress[DeviceMode]->setValue(0);
    m_status[DeviceMode]->clear();
    const bool camera = deviceKind == 3 && AppConfig::editionFlag(9);
    m_cameraPart->setVisible(camera);
    for (int i = 0; i < kIpChannels; ++i)
        m_ipBoxes[size_t(i)]->setVisible(camera && i < channelCount);
}

// The bit in the info record comes first. Without a device block, or with the bit clear,
// deviceKind decides: 4 gives 0 and anything else gives 1.
int FirmwareUpdatePage::deviceUpgradeKind() const
{
    if (deviceBlock() && (deviceBlock()->info.byte(kKindByte) & kKindBit))
        return 3;
    return deviceKind == 4 ? 0 : 1;
}

// Looks at what follows the last dot, in any case: "A.IMG" gives 4 and "a.img.sw" gives 5. The
// file dialog's filter is wider, so a picked file can still give -1, which start refuses.
int FirmwareUpdatePage::cameraUpgradeKind(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("sw"))
        return 5;
    if (suffix == QLatin1String("img"))
        return 4;
    return -1;
}

// Bit i stands for channel i + 1: ticks on channels 1 and 3 give binary 101, that is 5. The limit
// of 32 keeps the shift within the mask's width.
uint32_t FirmwareUpdatePage::cameraChannelMask() const
{
    uint32_t mask = 0;
    for (int i = 0; i < qMin(channelCount, int(kIpChannels)); ++i)
        if (m_ipBoxes[size_t(i)]->isChecked())
            mask |= 1u << i;
    return mask;
}

void FirmwareUpdatePage::setDevicePath(const QString &path)
{
    m_devicePath = path;
    m_devicePathEdit->setText(path);
}

// setText does not emit textEdited, so the file rule, which typing triggers through that signal,
// has to be applied here by hand.
void FirmwareUpdatePage::setCameraPath(const QString &path)
{
    m_cameraPath = path;
    m_cameraPathEdit->setText(path);
    applyFileRule();
}

// Enables the channels the chosen camera file fits and unticks the rest. It has to run after each
// change of the path, since the ticks it leaves are what cameraChannelMask sends.
void FirmwareUpdatePage::applyFileRule()
{
    const int kind = cameraUpgradeKind(m_cameraPath);
    // A path of neither kind, such as one still being typed, leaves the boxes as they were.
    if (kind < 0)
        return;
    const QString name = QFileInfo(m_cameraPath).fileName().toLower();
    for (int i = 0; i < qMin(channelCount, int(kIpChannels)); ++i) {
        bool enable = false;
        // A channel without a status entry stays disabled.
        if (channelStates && i < channelStates->size()) {
            const ZKChannelStatus &s = channelStates->at(i);
            const bool online = s.state() == ZKChannelStatus::kOnline;
            const int protocol = s.bytes[kProtocolOffset];
            int32_t modelClass = 0;
            // The field sits in a plain byte array, so it is copied out rather than read through
            // an integer pointer, which could break alignment and aliasing rules.
            std::memcpy(&modelClass, s.bytes + kModelClassOffset, 4);
            // A ".sw" file needs an online channel of model class 0 and a file name containing a
            // family of that channel's protocol: "x_ipcx.sw" fits protocol 1 but not protocol 2.
            // An ".img" file goes by state and model class 5 alone, and its name plays no part.
            if (kind == 5 && online && modelClass == 0) {
                const auto &families = protocol == 1 ? kFamiliesProtocol1 : kFamiliesProtocol2;
                // The conditional above yields the second list for every protocol other than 1, so
                // this test keeps the remaining protocols out.
                if (protocol == 1 || protocol == 2)
                    for (const char *f : families)
                        enable = enable || name.contains(QLatin1String(f));
            } else if (kind == 4) {
                enable = online && modelClass == 5;
            }
        }
        m_ipBoxes[size_t(i)]->setEnabled(enable);
        // The channel mask looks at the tick and not at whether the box is enabled, so a tick left
        // on a disabled box would still send the file to that channel.
        if (!enable)
            m_ipBoxes[size_t(i)]->setChecked(false);
    }
}

void FirmwareUpdatePage::openFileDialog(Mode mode)
{
    auto *dialog = new QFileDialog;
    // Qt's own dialog is a real widget that can sit inside the frame below; a native one could
    // not.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    const QString kept = mode == DeviceMode ? m_devicePath : m_cameraPath;
    // Starts in the folder of the path already chosen for this mode, or in the home folder if
    // there is none.
    dialog->setDirectory(kept.isEmpty() ? QDir::homePath() : QFileInfo(kept).absolutePath());
    dialog->setNameFilter(uiText(118) + (mode == DeviceMode ? QStringLiteral("(*.sw*  *.SW*)") : QStringLiteral("(*.img* *.sw* *.SW*)")));
    dialog->setFileMode(QFileDialog::ExistingFile);
    if (mode == DeviceMode) {
        connect(dialog, &QFileDialog::accepted, this, &FirmwareUpdatePage::fileDialogClickOk);
        connect(dialog, &QFileDialog::rejected, this, &FirmwareUpdatePage::fileDialogClickCancel);
    } else {
        connect(dialog, &QFileDialog::accepted, this, &FirmwareUpdatePage::IPCfileDialogClickOk);
        connect(dialog, &QFileDialog::rejected, this, &FirmwareUpdatePage::IPCfileDialogClickCancel);
    }
    // Set before exec, because the accept and cancel slots run while exec is still waiting and
    // find the dialog through this pointer. Being a QPointer, it turns null when the dialog is
    // deleted.
    m_fileDialog = dialog;
    Dialog_Base frame(dialog, uiText(119), nullptr);
    frame.setFixedSize(600, 400);
    frame.exec();
}

void FirmwareUpdatePage::showfiledialog() { openFileDialog(DeviceMode); }
void FirmwareUpdatePage::showIPCfiledialog() { openFileDialog(CameraMode); }

void FirmwareUpdatePage::fileDialogClickOk()
{
    if (!m_fileDialog)
        return;
    const QStringList files = m_fileDialog->selectedFiles();
    if (!files.isEmpty())
        setDevicePath(files.first());
    // Closes the top-level window around the dialog, not just the dialog itself.
    m_fileDialog->window()->close();
}

void FirmwareUpdatePage::IPCfileDialogClickOk()
{
    if (!m_fileDialog)
        return;
    const QStringList files = m_fileDialog->selectedFiles();
    if (!files.isEmpty())
        setCameraPath(files.first());
    m_fileDialog->window()->close();
}

void FirmwareUpdatePage::fileDialogClickCancel()
{
    if (m_fileDialog)
        m_fileDialog->window()->close();
}

void FirmwareUpdatePage::IPCfileDialogClickCancel() { fileDialogClickCancel(); }

// The path members are the authority and the edits follow them at each repaint. Comparing first
// matters: an unconditional setText during painting could ask for yet another repaint.
void FirmwareUpdatePage::paintEvent(QPaintEvent *event)
{
    if (m_devicePathEdit->text() != m_devicePath)
        m_devicePathEdit->setText(m_devicePath);
    if (m_cameraPathEdit->text() != m_cameraPath)
        m_cameraPathEdit->setText(m_cameraPath);
    ParamDlg::paintEvent(event);
}

void FirmwareUpdatePage::clickCheckbox() { m_cameraStart->setEnabled(true); }

// Undoes the split layout of a progress event: the bar goes and the line returns from 100 to its
// full 360 pixels.
void FirmwareUpdatePage::showText(Mode mode, const QString &text)
{
    m_progress[mode]->hide();
    m_status[mode]->setFixedWidth(360);
    m_status[mode]->setText(text);
    if (!(mode == DeviceMode && AppConfig::editionFlag(18)))
        m_status[mode]->show();
}

// Returns true only if the adapter gave a handle. The checks that need no operator come first, so
// the password prompt appears only for an upgrade that can be asked for; declining it leaves the
// page unchanged.
bool FirmwareUpdatePage::start(Mode mode)
{
    const QString path = mode == DeviceMode ? m_devicePath : m_cameraPath;
    // One upgrade at a time: the adapter reports every upgrade to one receiver.
    if (m_deviceHandle || m_cameraHandle)
        return false;
    // Start without a file says so rather than doing nothing.
    if (path.isEmpty()) {
        showText(mode, uiText(kTextNoFile));
        return false;
    }
    const int kind = mode == DeviceMode ? deviceUpgradeKind() : cameraUpgradeKind(path);
    if (kind < 0)
        return false;
    if (!CommandGate::confirm(this, deviceBlock() ? deviceBlock()->password : QString(), uiText(4323),
                              uiText(kTextUpgradeTitle)))
        return false;
    // Set before the request goes out: the codes from 390 to 396 do not say which upgrade they
    // belong to, and upgradeEvent files them under m_mode.
    m_mode = mode;
    m_status[mode]->hide();
    m_progress[mode]->setValue(0);
    m_progress[mode]->show();
    // request.path points into this buffer, so it has to stay alive and unchanged until the
    // adapter call returns.
    const QByteArray file = path.toUtf8();
    UpgradeRequest request;
    request.path = file.constData();
    request.kind = kind;
    request.userValue = qintptr(mode) + 1;
    request.receiver = m_relay;
    // A tick on channel 32 sets the sign bit. The value then prints as negative in the log, but
    // its bits are unchanged.
    request.channelMask = mode == CameraMode ? int32_t(cameraChannelMask()) : 0;
    request.transfer = transferValue();
    if (mode == CameraMode)
        qCDebug(lcRemoteConfig) << "camera upgrade with" << path << "channel mask" << request.channelMask;
    const int h = QZKAdapterStartRemoteUpgradeEx(handle, &request);
    if (h == 0) {
        // Refused: say so instead of a bar that never moves.
        showText(mode, uiText(4324));
        return false;
    }
    // Set only after acceptance, so a refused start leaves the destructor free to delete the relay
    // at once.
    m_relay->active = true;
    (mode == DeviceMode ? m_deviceHandle : m_cameraHandle) = h;
    // Clears the line and hides the bar again; the first 394 event brings both back with a value.
    showText(mode, QString());
    if (mode == DeviceMode)
        m_stop->setEnabled(true);
    return true;
}

void FirmwareUpdatePage::clickedButtonStart() { start(DeviceMode); }
void FirmwareUpdatePage::IPCclickedButtonStart() { start(CameraMode); }

// Stops whichever upgrade holds a handle, a camera upgrade included. Zeroing the handle afterwards
// is what lets start accept a new one.
void FirmwareUpdatePage::clickedButtonStop()
{
    if (m_deviceHandle) {
        QZKAdapterStopRemoteUpgrade(handle, m_deviceHandle);
        m_deviceHandle = 0;
        m_progress[DeviceMode]->setValue(0);
    }
    m_stop->setEnabled(false);
    if (m_cameraHandle) {
        QZKAdapterStopRemoteUpgrade(handle, m_cameraHandle);
        m_cameraHandle = 0;
        m_progress[CameraMode]->setValue(0);
    }
}

void FirmwareUpdatePage::finish(Mode mode, int text)
{
    showText(mode, uiText(text));
    // Only the upgrade that ended is stopped; its handle is free for the next one.
    int &h = mode == DeviceMode ? m_deviceHandle : m_cameraHandle;
    // The handle can already be zero when an end event arrives after the operator pressed stop.
    // The outcome is still shown, but the adapter is not told to stop twice.
    if (h) {
        QZKAdapterStopRemoteUpgrade(handle, h);
        h = 0;
    }
    m_progress[mode]->setValue(0);
    // Nothing left to stop.
    if (mode == DeviceMode)
        m_stop->setEnabled(false);
}

// Codes 0, 1, -1 and -2 go to the camera widgets whatever the mode, while those from 390 to 396 go
// to the mode of the last start. The value counts for 394 alone, as the bar's position; unknown
// codes change nothing.
void FirmwareUpdatePage::upgradeEvent(int code, qintptr value)
{
    switch (code) {
    // This status comes without a position, so the text stands alone and the bar is hidden.
    case 0:
        m_status[CameraMode]->setText(uiText(124));
        m_status[CameraMode]->setFixedWidth(360);
        m_progress[CameraMode]->setFixedWidth(260);
        m_progress[CameraMode]->hide();
        m_status[CameraMode]->show();
        return;
    case 1: finish(CameraMode, 121); return;
    case -1: finish(CameraMode, 122); return;
    case -2: finish(CameraMode, 120); return;
    case 390: finish(m_mode, 120); return;
    case 391: finish(m_mode, 121); return;
    case 392: finish(m_mode, 122); return;
    case 393: finish(m_mode, 123); return;
    case 395: finish(m_mode, 125); return;
    case 396:
        finish(m_mode, 126);
        return;
    case 394:
        m_status[m_mode]->setText(uiText(124));
        m_status[m_mode]->setFixedWidth(100);
        m_progress[m_mode]->setFixedWidth(260);
        if (!(m_mode == DeviceMode && AppConfig::editionFlag(18)))
            m_status[m_mode]->show();
        m_progress[m_mode]->show();
        m_progress[m_mode]->setValue(int(value));
        return;
    default:
        return;
    }
}
