#pragma once
// What the configuration dialog needs of a page beyond the page base: pages with a live
// preview, pages that start device commands answering later, and the device-users page whose
// password entries are checked before a save.
#include <QString>

#include <array>
#include <cstdint>

class QAbstractButton;
class QLineEdit;
class QComboBox;
class QWidget;

class RemotePreviewPage
{
public:
    virtual ~RemotePreviewPage() = default;
    virtual void startPreviewIfIdle() = 0;
    virtual void stopPreview() = 0;
    virtual bool isPreviewing() const = 0;
};

// The last reply a command page stored. No reply yet: empty text, length 0 and command 0.
struct RemoteCommandReply
{
    QString text;
    int code = 0;          // the device's result code (a signed byte for the cloud-storage page)
    uint16_t command = 0;  // the reply's command number
    int length = 0;        // payload length

    bool isEmpty() const { return text.isEmpty() && length == 0 && command == 0; }
};

class RemoteCommandPage
{
public:
    // The commands the dialog forwards. CloudUpgrade only starts: its reply arrives as the
    // cloud-storage reply (command kCloudUpgradeCommand).
    enum Command {
        EmailTest,
        DdnsTest,
        DdnsGetId,
        FtpTest,
        CloudStorage,
        CloudEmailTest,
        CloudUpgrade,
        Reboot,
        RebootIpc,
        FormatDisk,
        kCommandCount
    };
    // Start results.
    static constexpr int kSent = 0;
    static constexpr int kNotSent = 1;
    static constexpr int kCancelled = 2;
    static constexpr int kSdkResult = 801;
    static constexpr uint16_t kCloudUpgradeCommand = 337;

    virtual ~RemoteCommandPage() = default;

    // 0 sent, 1 not sent (the page may have told the user why), 801 a device-SDK result,
    // 2 cancelled by the user (reboot and format).
    virtual int startCommand(Command command) = 0;
    virtual void cancelCommand(Command) {}
    // The button that starts the command, or null when the page has none.
    virtual QAbstractButton *commandButton(Command) const { return nullptr; }
    // The button that cancels a running command (e-mail test), or null.
    virtual QAbstractButton *cancelButton(Command) const { return nullptr; }
    virtual RemoteCommandReply reply(Command command) const = 0;
    // Stops the SDK from delivering a reply of the command to this page.
    virtual void unbindCommand(Command command) = 0;
    // The page (or inner page) that a command disables while it runs.
    virtual QWidget *commandWidget(Command command) = 0;
    // Disk format: 1 formatted.
    virtual int formatResult() const { return 0; }
    // False while the page waits for a reply that has not arrived yet: an edit meanwhile must
    // not show an earlier reply (or none) as the outcome. Pages that keep no such state say true.
    virtual bool replyArrived(Command) const { return true; }
    // DDNS: a successful test makes the next write apply the settings.
    virtual void setApplyAfterTest(bool) {}

    std::array<bool, kCommandCount> pending{}; // sent, result not shown yet
    std::array<bool, kCommandCount> bound{};   // registered as the reply's receiver
};

// The device-users page's entries, read by the check before its save.
class RemoteUsersPage
{
public:
    virtual ~RemoteUsersPage() = default;
    virtual QLineEdit *passwordEntry() const = 0;
    virtual QLineEdit *confirmationEntry() const = 0;
    virtual QLineEdit *oldPasswordEntry() const = 0;
    virtual QComboBox *passwordUseChoice() const = 0;
    // Asks the operator for the current password; false when refused or cancelled.
    virtual bool checkCurrentPassword() { return true; }
    virtual void connectUserList() {}
};

// An analytics rule page: the function it switches, and the channel the next save leaves that
// function on (-1: off everywhere). Save all checks these against each other before it writes.
class RemoteAnalyticsPage
{
public:
    virtual ~RemoteAnalyticsPage() = default;
    virtual int analyticsFunction() const = 0;
    virtual int pendingSwitchChannel() const = 0;
};
