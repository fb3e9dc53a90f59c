/*
 * Sends maintenance commands to the device and keeps the last reply of each. startCommand hands
 * the page over as receiver, with a number that identifies the command; the answer comes back
 * later as an event, and customEvent turns that number into the slot to fill. The shell is told
 * once the reply is stored and can then fetch it with reply.
 */
#include "commandtestpage.h"

#include "remoteconfig/changetracking.h"

#include "device/sdk/qzkadapter.h"
#include "device/sdk/zkevents.h"
#include "device/sdk/zkrequests.h"

#include <QLabel>
#include <QVBoxLayout>

#include <cstring>

CommandTestPage::CommandTestPage(QWidget *parent)
    : ParamDlg(parent)
{
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    infoLabel()->setText(QStringLiteral("Maintenance: reboot"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(infoLabel());
    reboot = new QPushButton(QStringLiteral("Reboot"), this);
    rebootIpc = new QPushButton(QStringLiteral("Reboot IP channels"), this);
    format = new QPushButton(QStringLiteral("Format"), this);
    for (QPushButton *b : {reboot, rebootIpc, format})
        layout->addWidget(b);
}

// One counter shared by all pages of this class; the reference lets a caller reset it.
int &CommandTestPage::repliesReceived()
{
    static int count = 0;
    return count;
}

// 0 means the command is not supported here, and startCommand and unbindCommand then send nothing.
uint16_t CommandTestPage::numberOf(Command command)
{
    switch (command) {
    case Reboot: return kReboot;
    case RebootIpc: return kRebootIpc;
    case FormatDisk: return kFormat;
    default: return 0;
    }
}

int CommandTestPage::startCommand(Command command)
{
    const uint16_t number = numberOf(command);
    if (number == 0)
        return kNotSent;
    // The old reply goes first, so a result from an earlier run cannot be taken for this one.
    m_replies[size_t(command)] = RemoteCommandReply{};
    QByteArray data(20, '\0');
    RemoteTestRequest request;
    request.commandId = number;
    request.data = data.constData();
    request.length = int32_t(data.size());
    request.timeoutMs = 10000;
    request.receiver = this;
    // Shifted by one so that 0 names no command: customEvent subtracts 1 again, gets -1 for such
    // an event and drops it.
    request.userValue = qintptr(command) + 1;
    // The adapter answers 0 when the device took the command, 1 when not.
    const int r = QZKAdapterRemoteTest(handle, &request);
    bound[size_t(command)] = true;
    if (r != 0)
        return r;
    // Only a command the device took locks the page; after a refusal the buttons stay usable.
    setEnabled(false);
    return kSent;
}

QAbstractButton *CommandTestPage::commandButton(Command command) const
{
    switch (command) {
    case Reboot: return reboot;
    case RebootIpc: return rebootIpc;
    case FormatDisk: return format;
    default: return nullptr;
    }
}

RemoteCommandReply CommandTestPage::reply(Command command) const
{
    return m_replies[size_t(command)];
}

void CommandTestPage::unbindCommand(Command command)
{
    if (const uint16_t number = numberOf(command))
        QZKAdapterClearRemoteTestReceiver(handle, number);
}

void CommandTestPage::customEvent(QEvent *event)
{
    if (int(event->type()) != int(ZKEvent::RemoteReply))
        return;
    const auto *e = static_cast<QAlaramEvent *>(event);
    const Command command = Command(e->userValue() - 1);
    if (command < 0 || command >= kCommandCount)
        return;
    const QByteArray payload = e->payload();
    // Progress replies of a format carry 1 in byte 2; only the last one counts.
    if (command == FormatDisk && payload.size() == 8 && payload.at(2) == 1)
        return;
    ++repliesReceived();
    RemoteCommandReply r;
    r.command = uint16_t(e->code() & 0xFFFF);
    r.length = int(payload.size());
    // A payload under 4 bytes leaves code and text at their defaults. Otherwise the first 4 bytes
    // are the code and the rest is text: 10 bytes give 6 bytes of UTF-8.
    if (payload.size() >= 4) {
        int32_t code = 0;
        std::memcpy(&code, payload.constData(), 4);
        r.code = code;
        r.text = QString::fromUtf8(payload.mid(4));
    }
    m_replies[size_t(command)] = r;
    if (command == FormatDisk)
        m_format = r.code;
    bound[size_t(command)] = false;
    // Comes last, so that the shell finds the reply stored and the command no longer bound.
    RemoteConfig::notifyShell(this);
}
