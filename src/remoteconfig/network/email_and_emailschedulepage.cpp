/*
 * Joins the mail settings and, where the device offers one, a schedule page into a single page for
 * the dialog. initPage binds the mail page first, because that decides whether a schedule page is
 * built at all; otherwise m_schedule stays null, and reading, saving and loading defaults branch
 * on that. A button on each page flips between the two and marks the schedule as visited, which
 * the save checks. Remote commands go straight through to the mail page.
 */
#include "email_and_emailschedulepage.h"

#include "emailpage.h"
#include "emailschedulepage.h"

#include "remoteconfig/changetracking.h"
#include "remoteconfig/stream/newnvrschedulepage.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kNewerKind = 3;
constexpr int kAlarmInputsByte = 168;
} // namespace

Email_And_EmailSchedulePage::Email_And_EmailSchedulePage(QWidget *parent)
    : ParamDlg(parent)
{
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    m_email = new EmailPage(this);
    // The pending and bound flags of the mail test are kept in this container, since this is the
    // page the dialog deals with.
    m_email->setCommandState(this);
}

bool Email_And_EmailSchedulePage::weekGridSchedule(int kind, int model)
{
    // Model and kind are alternatives: kind 0 with model 50 gets the week grid, as does kind 3
    // with any model, while kind 0 with model 7 gets the hourly page.
    return model == 2 || model == 3 || model == 50 || kind == kNewerKind;
}

void Email_And_EmailSchedulePage::bindInner(ParamDlg *page)
{
    // The connection and device data must be in place before initPage, which reads the device
    // block to choose the form's layout.
    page->handle = handle;
    page->channelCount = channelCount;
    page->channelStates = channelStates;
    page->device = device;
    page->setDeviceInfo(const_cast<RemoteDeviceBlock *>(deviceBlock()));
    page->initPage();
}

void Email_And_EmailSchedulePage::initPage()
{
    infoLabel()->hide();
    bindInner(m_email);
    auto *layout = new QVBoxLayout(this);
    if (!m_email->hasSchedule()) {
        layout->addWidget(m_email);
        m_email->show();
        return;
    }
    // A missing device block leads to the hourly page, because the grid's constructor needs values
    // out of the block.
    const RemoteDeviceBlock *block = deviceBlock();
    QPushButton *back = nullptr;
    if (block && weekGridSchedule(deviceKind, modelCode)) {
        auto *grid = new NewNVRSchedulePage(this, kEmailScheduleMode, block->info.byte(kAlarmInputsByte), block->info,
                                            modelCode);
        m_schedule = grid;
        bindInner(grid);
        back = grid->switchButton();
        if (back)
            back->setVisible(true);
    } else {
        auto *hours = new EmailSchedulePage(this);
        m_schedule = hours;
        bindInner(hours);
        back = hours->backButton();
    }
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_email);
    layout->addWidget(m_schedule);
    m_schedule->hide();
    m_email->show();
    connect(m_email->scheduleButton(), &QPushButton::clicked, this,
            &Email_And_EmailSchedulePage::emailPageSwitchEmailSchedule);
    if (back)
        connect(back, &QPushButton::clicked, this, &Email_And_EmailSchedulePage::emailPageSwitchEmailSchedule);
}

void Email_And_EmailSchedulePage::emailPageSwitchEmailSchedule()
{
    m_scheduleVisited = true;
    if (!m_schedule)
        return;
    // isHidden reports the page's own hide state, so the flip also works while the dialog around
    // it is not on screen.
    if (m_email->isHidden()) {
        m_schedule->hide();
        m_email->show();
    } else {
        m_email->hide();
        m_schedule->show();
    }
}

int Email_And_EmailSchedulePage::readParam()
{
    if (!m_schedule) {
        const int rc = m_email->readParam();
        if (rc == 0)
            editArmed = true;
        return rc;
    }
    // Both pages are read even if the first fails, so the mail form is still filled when the
    // schedule cannot be fetched. Edits are armed only when both succeed.
    const int scheduleResult = m_schedule->readParam();
    const int emailResult = m_email->readParam();
    if (scheduleResult != 0 || emailResult != 0)
        return 1;
    editArmed = true;
    return 0;
}

int Email_And_EmailSchedulePage::writeParam()
{
    if (!m_schedule)
        return m_email->writeParam();
    const int emailResult = m_email->writeParam();
    // A refusal stops the save: the operator mends the settings and saves both again.
    if (emailResult == -1 || !m_scheduleVisited)
        return emailResult;
    // Reached also when the mail page failed with a code other than -1; the schedule is then still
    // written, but the result is 1.
    const int scheduleResult = m_schedule->writeParam();
    return emailResult == 0 && scheduleResult == 0 ? 0 : 1;
}

int Email_And_EmailSchedulePage::loadDefaultParam()
{
    if (!m_schedule) {
        const int rc = m_email->loadDefaultParam();
        if (rc != 0)
            return rc;
        editArmed = true;
        // Posted rather than called, so customEvent runs from the event loop after this method has
        // returned. Qt deletes a posted event, which is why it is created with new.
        QCoreApplication::postEvent(this, new QEvent(PAGE_MODIFIED_EVENT));
        return 0;
    }
    const int scheduleResult = m_schedule->loadDefaultParam();
    const int emailResult = m_email->loadDefaultParam();
    const int rc = scheduleResult == 0 && emailResult == 0 ? 0 : 1;
    if (rc == 0) {
        editArmed = true;
        // Factory values that arrived are an edit not yet saved; a failed load changed nothing.
        QCoreApplication::postEvent(this, new QEvent(PAGE_MODIFIED_EVENT));
    }
    return rc;
}

void Email_And_EmailSchedulePage::customEvent(QEvent *event)
{
    if (event->type() == PAGE_MODIFIED_EVENT)
        RemoteConfig::pageEdited(this, kPageIndex);
}

// The command methods only forward. The test is started with the mail page as its receiver, so the
// reply event goes there and not to this container.
int Email_And_EmailSchedulePage::startCommand(Command command) { return m_email->startCommand(command); }
void Email_And_EmailSchedulePage::cancelCommand(Command command) { m_email->cancelCommand(command); }
QAbstractButton *Email_And_EmailSchedulePage::commandButton(Command command) const { return m_email->commandButton(command); }
QAbstractButton *Email_And_EmailSchedulePage::cancelButton(Command command) const { return m_email->cancelButton(command); }
RemoteCommandReply Email_And_EmailSchedulePage::reply(Command command) const { return m_email->reply(command); }
void Email_And_EmailSchedulePage::unbindCommand(Command command) { m_email->unbindCommand(command); }
QWidget *Email_And_EmailSchedulePage::commandWidget(Command command) { return m_email->commandWidget(command); }
bool Email_And_EmailSchedulePage::replyArrived(Command command) const { return m_email->replyArrived(command); }
