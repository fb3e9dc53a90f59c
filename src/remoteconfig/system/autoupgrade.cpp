/*
 * Shows a device's automatic upgrade record in a form and asks the device whether newer firmware
 * exists. load keeps the whole record it read, and writeParam changes only the size word and two
 * setting bytes in it before sending it back. Check results arrive on two paths, the reply to the
 * Detect button through customEvent and the status reports through deviceReported, and both end in
 * showDetectResult. initPage hooks the page into the device, and the destructor takes the page out
 * again.
 */
#include "autoupgrade.h"

#include "commandgate.h"

#include "common/uitexttable.h"
#include "common/zklogcategories.h"
#include "device/sdk/qzkadapter.h"
#include "device/sdk/zkevents.h"
#include "device/sdk/zkrequests.h"
#include "device/session/zkdevice.h"
#include "device/session/zksubsystemhooks.h"
#include "net/zknet.h"
#include "protocol/deviceparams.h"
#include "remoteconfig/network/networkpages.h"
#include "remoteconfig/pageconventions.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cstring>

namespace au = orvadex::rec::AutoUpgradeParam;
namespace cmd = orvadex::rec::devcmd;

AutoUpgrade::AutoUpgrade(QWidget *parent)
    : ParamDlg(parent)
    , m_record(au::kSize, '\0')
{
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    infoLabel()->setText(QStringLiteral("auto Upgrade"));
    auto *label = new QLabel(QStringLiteral("AutoUpgrade"), this);
    label->setFixedSize(115, 23);
    m_enable = new ComboBox(this);
    m_enable->setFixedSize(135, 23);
    m_check = new CheckBox(this);
    m_check->setText(QStringLiteral("check for update"));
    m_detect = new QPushButton(QStringLiteral("Detect"), this);
    m_detect->setFixedSize(120, 23);
    connect(m_detect, &QPushButton::clicked, this, &AutoUpgrade::OnDetectBtnClicked);

    auto *row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(m_enable);
    row->addStretch();
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(12, 0, 12, 0);
    page->addSpacing(6);
    page->addWidget(infoLabel());
    page->addLayout(row);
    page->addWidget(m_check);
    page->addWidget(m_detect);
    page->addStretch();
}

AutoUpgrade::~AutoUpgrade()
{
    // Another page may have registered with the device since, so the hook is cleared only while it
    // still points here. m_registeredOn is a QPointer and reads as null once the device is gone.
    if (m_registeredOn && m_registeredOn->autoUpgradePage == this)
        m_registeredOn->autoUpgradePage = nullptr;
    // A check may still be waiting for its reply; without this the adapter would keep a destroyed
    // page as its receiver.
    if (m_bound)
        QZKAdapterClearRemoteTestReceiver(handle, cmd::kDetectUpgrade);
}

void AutoUpgrade::initPage()
{
    // The first item added to an empty combo box changes its current index, which must not go out
    // as a signal. The item order matters too: index 0 is Disable and 1 is Enable, the values
    // exchanged with the record's Enabled byte.
    const QSignalBlocker b(m_enable);
    m_enable->addItem(QStringLiteral("Disable"));
    m_enable->addItem(QStringLiteral("Enable"));
    m_check->setChecked(false);
    // The device's status reports reach the open page through the session's hook.
    if (device) {
        device->autoUpgradePage = this;
        m_registeredOn = device;
    }
}

void AutoUpgrade::deviceReported(int status)
{
    if (status == m_lastReported)
        return;
    // Stored before the message opens, so the same status arriving while it is open is dropped
    // above. A 0 is stored as well and rearms the message: the reports 1, 1, 0, 1 show it twice.
    m_lastReported = status;
    if (status != 0)
        showDetectResult(status);
}

int AutoUpgrade::load(bool defaults)
{
    // Read into a local copy first, so a failed query leaves both m_record and the form as they
    // were.
    QByteArray record(au::kSize, '\0');
    const int rc = NetworkPages::queryRecord(handle, au::kType, &record, defaults);
    if (rc != 0)
        return rc;
    m_record = record;
    RemoteConfig::FormFill fill;
    const auto *b = reinterpret_cast<const uint8_t *>(m_record.constData());
    RemoteConfig::setListIndex(m_enable, b[au::Enabled]);
    // Only the value 1 ticks the box. A byte of 2 shows as unticked, and the next writeParam
    // stores it as 0.
    m_check->setChecked(b[au::CheckForUpdate] == 1);
    fill.done();
    return 0;
}

int AutoUpgrade::loadDefaultParam()
{
    const int rc = load(true);
    if (rc == 0)
        RemoteConfig::markModified(this);
    return rc;
}

int AutoUpgrade::writeParam()
{
    if (!handle || !deviceBlock())
        return 1;
    // The edits go into the record last loaded, so bytes without a control return to the device
    // unchanged.
    auto *b = reinterpret_cast<uint8_t *>(m_record.data());
    orvadex::rec::setU32At(b, 0, au::kSize);
    b[au::Enabled] = RemoteConfig::listByte(m_enable, b[au::Enabled]);
    b[au::CheckForUpdate] = m_check->isChecked() ? 1 : 0;
    return NetworkPages::setRecord(handle, au::kType, m_record);
}

int AutoUpgrade::OnDetectBtnClicked()
{
    RemoteTestRequest request;
    request.commandId = uint16_t(cmd::kDetectUpgrade);
    request.timeoutMs = 120000;
    request.userValue = 1;
    request.receiver = this;
    // A result of 0 means only that the request went out. The answer comes later as a RemoteReply
    // event in customEvent, within the 120000 ms (two minutes) allowed here.
    const int rc = QZKAdapterRemoteTest(handle, &request);
    m_bound = true;
    qCDebug(lcRemoteConfig) << "upgrade check requested:" << rc;
    if (rc != 0) {
        m_lastMessage = uiText(4328);
        CommandGate::notice(m_lastMessage);
    }
    return rc;
}

void AutoUpgrade::showDetectResult(int status)
{
    const QString title = QStringLiteral("Inform");
    if (status == 1) {
        m_lastMessage = QStringLiteral("New firmware update is available ! Do you want to upgrade?");
        if (NetworkPages::showMessage(this, m_lastMessage, title) && device)
            subsystemHooks()->offerFtpUpgrade(device);
        return;
    }
    m_lastMessage = status == 2 ? QStringLiteral("Remote upgrading...") : QStringLiteral("The current version is the latest.");
    NetworkPages::showMessage(this, m_lastMessage, title);
}

void AutoUpgrade::customEvent(QEvent *event)
{
    if (event->type() == PAGE_MODIFIED_EVENT) {
        RemoteConfig::pageEdited(this, kPageIndex);
        return;
    }
    if (int(event->type()) != int(ZKEvent::RemoteReply))
        return;
    const auto *e = static_cast<QAlaramEvent *>(event);
    // The command is in the low 16 bits of the code, so the bits above are masked off first:
    // 0x10272 gives 0x272, which is 626.
    if ((e->code() & 0xFFFF) == cmd::kDetectUpgrade) {
        m_bound = false;
        const QByteArray payload = e->payload();
        // The status is bytes 4 to 7: a shorter answer is no answer.
        if (payload.size() >= cmd::DetectStatus + 4) {
            int32_t status = 0;
            // Copied rather than read through a cast pointer, because the payload's bytes need not
            // be aligned for an int32_t.
            std::memcpy(&status, payload.constData() + cmd::DetectStatus, 4);
            showDetectResult(status);
        } else if (!payload.isEmpty()) {
            m_lastMessage = uiText(4328);
            CommandGate::notice(m_lastMessage);
        }
    }
    RemoteConfig::notifyShell(this);
}
