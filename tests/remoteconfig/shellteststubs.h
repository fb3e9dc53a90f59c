#pragma once
// Stand-in configuration pages for the dialog's tests: a plain page with chosen results, a
// device-users page and a command page whose commands and replies the test sets.
#include "remoteconfig/paramdlg.h"
#include "remoteconfig/remotepageinterfaces.h"
#include "remoteconfig/remotepagetable.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QVBoxLayout>

class StubPage : public ParamDlg, public RemotePreviewPage
{
public:
    explicit StubPage(const RemoteConfig::PageContext &c)
        : ParamDlg(c.shell), index(c.index), form(c.form)
    {
        setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
        infoLabel()->setText(QStringLiteral("Page %1: settings").arg(c.index));
        ++constructed()[c.index];
    }
    // Returned by reference, so a test can both look up and clear it. Building page 5 twice leaves
    // 2 under key 5.
    static QMap<int, int> &constructed()
    {
        static QMap<int, int> counts;
        return counts;
    }

    int readParam() override
    {
        ++reads;
        // Only a successful read arms editing; a failing one leaves the flag as it was.
        if (readResult == 0)
            editArmed = true;
        return readResult;
    }
    int loadDefaultParam() override { ++defaults; return 0; }
    // The index is logged even when writeResult reports a failure. The list is shared, so it shows
    // the order across pages: saving page 3 and then page 7 gives 3, 7.
    int writeParam() override { ++writes; writeOrder().append(index); return writeResult; }
    static QList<int> &writeOrder()
    {
        static QList<int> order;
        return order;
    }

    void startPreviewIfIdle() override { ++starts; previewing = true; }
    void stopPreview() override
    {
        ++stops;
        // Every call counts in stops, but only one that ends a running preview is logged: one
        // start followed by two stops gives stops 2 and a single log entry.
        if (previewing)
            stopLog().append(index);
        previewing = false;
    }
    // Pages whose running preview was stopped, kept after the pages are gone.
    static QList<int> &stopLog()
    {
        static QList<int> log;
        return log;
    }
    bool isPreviewing() const override { return previewing; }

    int index;
    RemoteConfig::PageForm form;
    int readResult = 0;
    int writeResult = 0;
    int reads = 0, writes = 0, defaults = 0, starts = 0, stops = 0;
    bool previewing = false;
};

class StubUsersPage : public StubPage, public RemoteUsersPage
{
public:
    explicit StubUsersPage(const RemoteConfig::PageContext &c) : StubPage(c)
    {
        auto *l = new QVBoxLayout(this);
        // The edits already exist here, because the member initialisers below run before the
        // constructor body.
        for (QLineEdit *e : {password, confirmation, old})
            l->addWidget(e);
        // The order fixes the choice: index 0 is off, index 1 is on.
        use->addItems({QStringLiteral("off"), QStringLiteral("on")});
        l->addWidget(use);
    }
    QLineEdit *passwordEntry() const override { return password; }
    QLineEdit *confirmationEntry() const override { return confirmation; }
    QLineEdit *oldPasswordEntry() const override { return old; }
    QComboBox *passwordUseChoice() const override { return use; }
    bool checkCurrentPassword() override { ++checks; return currentPasswordOk; }
    void connectUserList() override { ++listConnects; }

    QLineEdit *password = new QLineEdit(this);
    QLineEdit *confirmation = new QLineEdit(this);
    QLineEdit *old = new QLineEdit(this);
    QComboBox *use = new QComboBox(this);
    bool currentPasswordOk = true;
    int checks = 0;
    int listConnects = 0;
};

class StubCommandPage : public StubPage, public RemoteCommandPage
{
public:
    explicit StubCommandPage(const RemoteConfig::PageContext &c) : StubPage(c)
    {
        for (int i = 0; i < kCommandCount; ++i) {
            buttons[size_t(i)] = new QPushButton(QStringLiteral("Command %1").arg(i), this);
            // Commands are accepted unless the test sets another result.
            startResults[size_t(i)] = kSent;
        }
        cancel = new QPushButton(QStringLiteral("Cancel"), this);
    }
    int startCommand(Command command) override
    {
        started.append(command);
        const int r = startResults[size_t(command)];
        // Only an accepted command binds and disables the page, and with it the child buttons,
        // cancel included. With any other result the page stays as it was.
        if (r == kSent) {
            bound[size_t(command)] = true;
            setEnabled(false);
        }
        return r;
    }
    void cancelCommand(Command command) override { cancelled.append(command); }
    QAbstractButton *commandButton(Command command) const override { return buttons[size_t(command)]; }
    QAbstractButton *cancelButton(Command) const override { return cancel; }
    RemoteCommandReply reply(Command command) const override { return replies[size_t(command)]; }
    // Only records the call; the bound flag and the disabled state are not touched here.
    void unbindCommand(Command command) override
    {
        unbound.append(command);
        unbindLog().append({index, int(command)});
    }
    // Every unbinding of every command page, kept after the pages are gone.
    static QList<QPair<int, int>> &unbindLog()
    {
        static QList<QPair<int, int>> log;
        return log;
    }
    QWidget *commandWidget(Command) override { return this; }
    int formatResult() const override { return format; }
    void setApplyAfterTest(bool on) override { applyAfterTest = on; }

    // Stores a reply and tells the dialog, as a page does when the device answers.
    void answer(Command command, const RemoteCommandReply &r)
    {
        // CloudUpgrade and CloudStorage answers share the CloudStorage slot, so the later one
        // replaces the earlier. The reply is stored before the shell is notified, so it is in
        // place when the dialog asks for it.
        replies[size_t(command == CloudUpgrade ? CloudStorage : command)] = r;
        RemoteConfig::notifyShell(this);
    }

    // These arrays are indexed by the command's value, so each needs kCommandCount entries.
    std::array<QPushButton *, kCommandCount> buttons{};
    QPushButton *cancel = nullptr;
    std::array<int, kCommandCount> startResults{};
    std::array<RemoteCommandReply, kCommandCount> replies{};
    QList<int> started, cancelled, unbound;
    int format = 0;
    bool applyAfterTest = false;
};

// Registers stand-ins for the given page indexes (every index when empty); the users page and
// the command pages get their own stand-ins.
inline void registerStubPages(const QList<int> &indexes = {})
{
    // Clearing first means an index left out of the list has no page, even if an earlier call
    // registered one.
    RemoteConfig::unregisterAllPages();
    for (int i = 0; i < RemoteConfig::kPageCount; ++i) {
        if (!indexes.isEmpty() && !indexes.contains(i))
            continue;
        if (i == 23)
            RemoteConfig::registerPage(i, [](const RemoteConfig::PageContext &c) { return new StubUsersPage(c); });
        else if (i == 10 || i == 12 || i == 14 || i == 17 || i == 19 || i == 29)
            RemoteConfig::registerPage(i, [](const RemoteConfig::PageContext &c) { return new StubCommandPage(c); });
        else
            RemoteConfig::registerPage(i, [](const RemoteConfig::PageContext &c) { return new StubPage(c); });
    }
}
