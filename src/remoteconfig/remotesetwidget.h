#pragma once
// The configuration shell: the page menu on the left, the lazily created pages on the right and
// a bottom bar with the status line and Refresh, Default, Save all and Save. It binds pages to
// the device, reads them when shown, writes them, and forwards the pages' device commands.
#include "paramdlg.h"
#include "remotemenuplan.h"
#include "remotepageinterfaces.h"
#include "remotepagetable.h"

#include <QPointer>

#include <array>
#include <functional>

class ListTreeWidget;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTimer;
class QUrl;
class ZKDevice;

class RemoteSetWidget : public Widget_DialogBase
{
    Q_OBJECT
public:
    static constexpr int kWidth = 866;
    static constexpr int kHeight = 630;
    static constexpr int kSaveDelayMs = 2000;
    static constexpr int kUsersPage = 23;
    static constexpr int kLoadDefaultPage = 27;
    // Width a menu entry's name has inside its fixed-width button: the style sheet's left padding
    // of 8 and a little air so the last letter is not clipped (the entries have no border).
    static constexpr int kMenuTextRoom = 148 - 8 - 4;

    explicit RemoteSetWidget(QWidget *parent = nullptr);
    ~RemoteSetWidget() override;

    // Binds the shell to the device: the record read fresh (the login copy when the device does
    // not answer), the login name and password, the channel states. Then builds the menu.
    void setDevice(ZKDevice *device);
    // The first page: the IP-camera page for recorders that configure through it, else the
    // live page.
    void openFirstPage();
    // The per-channel status entries the capability gate reads (the device's, not owned).
    void setChannelStates(const QVector<ZKChannelStatus> *states) { m_channelStates = states; }

    void listWidgetInit();
    void addMenuButton(QPushButton *button, const QString &text, QWidget *container, QLayout *layout);
    // Gives every offered menu entry the same font, as large as the longest name allows.
    void fitMenuFont();
    void attachPage(ParamDlg *page, int index);
    void showPage(int index);
    void stopPreview();
    // Unregisters every page that still waits for a command reply.
    void unbindPendingCommands();
    // Stops previews and unbinds commands once, however the dialog ends.
    void shutdown();
    bool hasChannelWithFunction(int index, int firstBit, int secondBit);
    // True when the users page's save must be refused.
    bool validateUsersPage(int index, ParamDlg *usersPage);

    // Opens the page of the index as its menu button would (gate, creation, showing).
    void openPage(int index);

    int currentIndex() const;
    ParamDlg *page(int index) const;
    QPushButton *menuButton(int index) const;
    const RemoteConfig::MenuPlan &menuPlan() const { return m_plan; }
    ListTreeWidget *menu() const { return m_menu; }
    QLabel *statusLabel() const { return m_status; }
    QPushButton *refreshButton() const { return m_refresh; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *saveAllButton() const { return m_saveAll; }
    QPushButton *defaultButton() const { return m_default; }
    QWidget *defaultContainer() const { return m_defaultBox; }
    bool isLoadPending(int index) const;
    bool isCreatePending(int index) const;
    int kind() const { return m_kind; }
    const RemoteDeviceBlock &deviceBlock() const { return m_block; }

    // How a message of the users-page check, or a question of the dialog, is shown: true when
    // accepted. Tests replace it.
    using MessageRunner = std::function<bool(const QString &text)>;
    static void setMessageRunner(MessageRunner runner);
    // How a device-given address is opened (http and https only). Tests replace it.
    using UrlOpener = std::function<void(const QUrl &url)>;
    static void setUrlOpener(UrlOpener opener);
    // The web page a device's activation answer names: a plain http or https address with a
    // host, without user name or password, of printable ASCII and of sane length; else empty.
    static QUrl activationAddress(const QString &text);

public slots:
    void brush();
    void defaultParameter();
    void paramSetSlot();
    void allParamSetSlot();
    void pressListButton();
    void deviceConnectStatus(bool connected);
    void saveTimeGet();
    void saveAllTimeGet();

    void email_testing();
    void email_cancel();
    void DDNS_testing();
    void DDNS_GetID();
    void Instant_Reboot();
    void Instant_RebootIPC();
    void email_testStatus();
    void DDNS_testStatus();
    void DDNS_GetIDStatus();
    void InstantReboot_Status();
    void OnBtnClickedButtonCloudActivate();
    void CloudActivateStatus();
    void OnBtnClickedButtonCloudEmailTest();
    void CloudEmailStatus();
    void OnBtnClickedUpgradeCheck();
    void FTP_testing();
    void FTP_testStatus();
    void Format_HDD();
    void FormatHDD_Status();

protected:
    void customEvent(QEvent *event) override;

private:
    // A question with OK and Cancel (the message runner when tests set one): true for OK.
    bool confirm(const QString &text);
    bool flag(int n) const;
    void setStatus(const QString &text);
    void setStatusParts(int before, const QString &middle, int after);
    QString titleOf(ParamDlg *page) const;
    int indexOf(const QWidget *page) const;
    void uncheckMenuButtons(QPushButton *keep);
    void openGroup(int group);
    void pageFactory(int index);
    void firstPageFactory(int index);
    void pirFactory();
    ParamDlg *constructPage(int index);
    RemoteConfig::PageContext pageContext(int index) const;
    void applyPreviews(int shown);
    bool isDisplayVariant() const;
    int hybridNibble() const;
    void wireCommandPage(int index, ParamDlg *page);
    RemoteCommandPage *commandPage(int index) const;
    void startCommand(int index, RemoteCommandPage::Command command, int firstText, int failText, int sdkText);
    void enableCommandPage(int index, RemoteCommandPage::Command command);
    bool showMissingReply(int index, RemoteCommandPage::Command command);
    bool refuseMessage(ParamDlg *usersPage, const QString &text, QWidget *focus);

    std::array<bool, 69> m_flags{};
    int m_lastReadResult = 1;
    bool m_saveSucceeded = false;
    int m_lastWriteResult = 1;
    QString m_pageTitle;
    QTimer *m_saveTimer = nullptr;
    QTimer *m_saveAllTimer = nullptr;
    QScrollArea *m_menuArea = nullptr;
    ListTreeWidget *m_menu = nullptr;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_bottom = nullptr;
    std::array<QPushButton *, RemoteConfig::kPageCount> m_menuButtons{};
    std::array<ParamDlg *, RemoteConfig::kPageCount> m_pages{};
    std::array<bool, RemoteConfig::kPageCount> m_loadPending{};
    std::array<bool, RemoteConfig::kPageCount> m_createPending{};
    QWidget *m_lastRefreshedPage = nullptr;
    QPointer<ZKDevice> m_device;
    QLabel *m_status = nullptr;
    QPushButton *m_refresh = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_saveAll = nullptr;
    QPushButton *m_default = nullptr;
    QWidget *m_statusBox = nullptr;
    QWidget *m_refreshBox = nullptr;
    QWidget *m_saveBox = nullptr;
    QWidget *m_saveAllBox = nullptr;
    QWidget *m_defaultBox = nullptr;
    RemoteDeviceBlock m_block;
    const QVector<ZKChannelStatus> *m_channelStates = nullptr;
    int m_kind = 0;
    uint8_t m_modelByte = 0;
    int m_channelCount = 0;
    bool m_pirDetectionMode = true;
    bool m_shutDown = false;
    RemoteConfig::MenuPlan m_plan;
};
