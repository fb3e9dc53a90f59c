#include "mainwindow_updateprompt.h"

#include "common/appconfig.h"
#include "common/uitexttable.h"
#include "widgets/cappupdateprogress.h"
#include "widgets/dialog_base.h"

#include <QFileInfo>

namespace {
constexpr int kOfferLines[3] = {1354, 1355, 1356};
}

MainWindowUpdatePrompt::MainWindowUpdatePrompt(Ops ops, QObject *parent)
    : QObject(parent)
    , m_ops(std::move(ops))
{
}

MainWindowUpdatePrompt::~MainWindowUpdatePrompt()
{
    delete m_progress.data();
}

QString MainWindowUpdatePrompt::offerMessage()
{
    return QStringLiteral("%1<br>%2</br><br><font color=red>%3</font></br>")
        .arg(uiText(kOfferLines[0]), uiText(kOfferLines[1]), uiText(kOfferLines[2]));
}

bool MainWindowUpdatePrompt::connectClient(QObject *client)
{
    if (!client)
        return false;
    // By signature, so any client object with these members will do.
    const bool offer = connect(client, SIGNAL(updateCommandRequest(int)), this, SLOT(updateCommandResponse(int)));
    const bool done = connect(client, SIGNAL(downloadAppFinishRequest(QString)), this,
                              SLOT(downloadAppFinishResponse(QString)));
    const bool answer = connect(this, SIGNAL(updateOrNotRequest(bool)), client, SLOT(updateOrNotResponse(bool)));
    // A client that refuses a download it could not verify says so; the progress goes away.
    if (client->metaObject()->indexOfSignal("downloadAppFailedRequest()") >= 0)
        connect(client, SIGNAL(downloadAppFailedRequest()), this, SLOT(downloadAppFailedResponse()));
    return offer && done && answer;
}

void MainWindowUpdatePrompt::updateCommandResponse(int value)
{
    if (value == -1) {
        const bool accepted = m_ops.confirm && m_ops.confirm(offerMessage());
        emit updateOrNotRequest(accepted);
        if (!accepted)
            return;
        delete m_progress.data(); // the new frame replaces any earlier one
        auto *frame = new Dialog_Base(new CAppUpdateProgress(nullptr), uiText(kProgressTitle),
                                      m_ops.dialogParent, true);
        frame->setAttribute(Qt::WA_DeleteOnClose);
        connect(frame, &Dialog_Base::sendCloseReq, this, &MainWindowUpdatePrompt::closeUpdateResponse);
        m_progress = frame;
        frame->show();
        return;
    }
    if (!m_progress)
        return; // nothing open: the percentage is dropped
    if (auto *content = qobject_cast<CAppUpdateProgress *>(m_progress->contentWidget()))
        content->setProgress(value);
}

void MainWindowUpdatePrompt::closeUpdateResponse()
{
    m_progress = nullptr;
    emit updateOrNotRequest(false);
}

void MainWindowUpdatePrompt::dropProgressFrame()
{
    if (Dialog_Base *frame = m_progress.data()) {
        m_progress = nullptr;
        // Forgotten first, so the frame's end sends no cancel to the client.
        disconnect(frame, &Dialog_Base::sendCloseReq, this, &MainWindowUpdatePrompt::closeUpdateResponse);
        frame->hide();
        frame->close();
    }
}

void MainWindowUpdatePrompt::downloadAppFinishResponse(const QString &path)
{
    dropProgressFrame();
    // Only a file that is really there is handed over; the client verified it before telling.
    const QFileInfo file(path);
    if (path.isEmpty() || !file.isFile()) {
        if (m_ops.notify)
            m_ops.notify(uiText(kMissingInstallerText));
        return;
    }
    m_installerReady = true;
    m_installerPath = file.absoluteFilePath();
    if (AppConfig *config = AppConfig::instance())
        config->pendingInstaller = m_installerPath;
    if (m_ops.closeApplication)
        m_ops.closeApplication();
}

void MainWindowUpdatePrompt::downloadAppFailedResponse()
{
    dropProgressFrame(); // the client has told the operator why
}
