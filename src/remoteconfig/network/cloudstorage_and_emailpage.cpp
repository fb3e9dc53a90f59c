/*
 * Joins two inner pages under one outer page. It passes itself to both as their command state, so
 * the flags of a running command live here and not in the page that sent it. initPage() must come
 * first, since it hands the device context to the inner pages; reading and writing then go through
 * both pages and fold the two results into one. The command methods only pick the inner page, or
 * its command object, that a command identifier belongs to.
 */
#include "cloudstorage_and_emailpage.h"

#include "cloudemailpage.h"
#include "cloudstoragepage.h"

#include "remoteconfig/changetracking.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CloudStorage_And_EmailPage::CloudStorage_And_EmailPage(QWidget *parent)
    : ParamDlg(parent)
{
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    m_storage = new CloudStoragePage(this);
    m_email = new CloudEmailPage(this);
    m_storage->setCommandState(this);
    m_email->setCommandState(this);
    // The text is fetched when the source is called, so the e-mail test sees edits in the storage
    // page that are not saved yet.
    m_email->setReceiverSource([this] { return m_storage->receiverText(); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_storage);
    layout->addWidget(m_email);
}

// The inner pages hold their own copies of these values. They must be set before the inner
// initPage(), which on the storage page builds lists and channel buttons from them.
void CloudStorage_And_EmailPage::bindInner(ParamDlg *page)
{
    page->handle = handle;
    page->channelCount = channelCount;
    page->channelStates = channelStates;
    page->device = device;
    page->setDeviceInfo(const_cast<RemoteDeviceBlock *>(deviceBlock()));
    page->initPage();
}

void CloudStorage_And_EmailPage::initPage()
{
    infoLabel()->hide();
    bindInner(m_storage);
    bindInner(m_email);
    // This explicit hide is the starting state of the toggle slot, which decides by isHidden() of
    // the e-mail page.
    m_email->hide();
    m_storage->show();
    // initPage() may run again; a second connection would toggle twice per click and leave the
    // same page showing.
    connect(m_storage->emailButton(), &QPushButton::clicked, this,
            &CloudStorage_And_EmailPage::OnBtnClickedButtonEmailAndReturn, Qt::UniqueConnection);
    connect(m_email->returnButton(), &QPushButton::clicked, this,
            &CloudStorage_And_EmailPage::OnBtnClickedButtonEmailAndReturn, Qt::UniqueConnection);
}

void CloudStorage_And_EmailPage::OnBtnClickedButtonEmailAndReturn()
{
    m_emailVisited = true;
    if (m_email->isHidden()) {
        m_storage->hide();
        m_email->show();
    } else {
        m_email->hide();
        m_storage->show();
    }
}

int CloudStorage_And_EmailPage::readParam()
{
    // Both pages are read even if the first fails. A failure of either gives 1 and leaves
    // editArmed as it was.
    const int storageResult = m_storage->readParam();
    const int emailResult = m_email->readParam();
    if (storageResult != 0 || emailResult != 0)
        return 1;
    editArmed = true;
    return 0;
}

int CloudStorage_And_EmailPage::writeParam()
{
    // A failed storage write does not stop the e-mail write, so one page can be saved and the
    // other not. Storage -1 with e-mail 0 gives -1; storage -1 with e-mail 1 gives 1, because that
    // failure is still to be reported.
    const int storageResult = m_storage->writeParam();
    const int emailResult = m_emailVisited ? m_email->writeParam() : 0;
    if (storageResult == 0 && emailResult == 0)
        return 0;
    // A page that refused with its own message: nothing more to say.
    if ((storageResult == -1 || emailResult == -1) && storageResult <= 0 && emailResult <= 0)
        return -1;
    return 1;
}

void CloudStorage_And_EmailPage::customEvent(QEvent *event)
{
    if (event->type() == PAGE_MODIFIED_EVENT)
        RemoteConfig::pageEdited(this, kPageIndex);
}

int CloudStorage_And_EmailPage::startCommand(Command command)
{
    switch (command) {
    case CloudStorage:
        return m_storage->OnBtnCloudStorageTest();
    case CloudUpgrade:
        return m_storage->OnBtnUpgradeCloudStorage();
    case CloudEmailTest:
        return m_email->OnBtnCloudEmailTest();
    default:
        return kNotSent;
    }
}

QAbstractButton *CloudStorage_And_EmailPage::commandButton(Command command) const
{
    switch (command) {
    case CloudStorage:
        return m_storage->activateButton();
    case CloudUpgrade:
        return m_storage->upgradeButton();
    case CloudEmailTest:
        return m_email->testButton();
    default:
        return nullptr;
    }
}

RemoteCommandReply CloudStorage_And_EmailPage::reply(Command command) const
{
    // Activation and upgrade share one result in the storage page; the e-mail test keeps its reply
    // in its own command object.
    switch (command) {
    case CloudStorage:
    case CloudUpgrade:
        return m_storage->result();
    case CloudEmailTest:
        return m_email->test().reply();
    default:
        return {};
    }
}

void CloudStorage_And_EmailPage::unbindCommand(Command command)
{
    switch (command) {
    case CloudStorage:
        m_storage->unbindTestReceiver();
        break;
    case CloudUpgrade:
        m_storage->unbindUpgradeReceiver();
        break;
    case CloudEmailTest:
        m_email->unbindTestReceiver();
        break;
    default:
        break;
    }
}

QWidget *CloudStorage_And_EmailPage::commandWidget(Command command)
{
    switch (command) {
    case CloudStorage:
    case CloudUpgrade:
        return m_storage;
    case CloudEmailTest:
        return m_email;
    default:
        return nullptr;
    }
}

bool CloudStorage_And_EmailPage::replyArrived(Command command) const
{
    switch (command) {
    case CloudStorage:
    case CloudUpgrade:
        return m_storage->resultArrived();
    case CloudEmailTest:
        return m_email->test().replyArrived();
    default:
        // A command this page does not carry has nothing outstanding, so it counts as answered.
        return true;
    }
}
