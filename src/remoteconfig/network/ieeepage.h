#pragma once
// The IEEE 802.1X page: port authentication on or off, its version, user name and password,
// and the three certificate slots (CA certificate, client certificate, client private key)
// whose files are installed on the device or deleted from it at once (parameter 1003).
#include "remoteconfig/changetracking.h"
#include "remoteconfig/paramdlg.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <functional>

class QFileDialog;
class QLabel;
class QPushButton;

class IEEEPage : public ParamDlg
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 54;
    enum Slot { CaSlot = 0, ClientCertSlot, PrivateKeySlot, kSlotCount };
    static constexpr int kTextInstalled = 2155;
    static constexpr int kTextNotInstalled = 2154;
    static constexpr int kTextNoRight = 1482;
    static constexpr int kTextUnreadable = 4160;
    static constexpr int kTextTooLarge = 4161;
    static constexpr int kTextTitle = 1631;
    static constexpr int kTextFileDialog = 119;

    explicit IEEEPage(QWidget *parent = nullptr);

    void initPage() override;
    int readParam() override;
    int loadDefaultParam() override;
    int writeParam() override;

    // How an install or delete is saved at once: the dialog's save of the page shown. Without
    // one the page refuses when the device takes no changes, else writes itself.
    using SaveRunner = std::function<void()>;
    void setSaveRunner(SaveRunner runner) { m_saveRunner = std::move(runner); }

    // The file the slot installs (what the file dialog picked).
    void setChosenPath(int slot, const QString &path);
    QString chosenPath(int slot) const { return m_paths[size_t(slot)]; }
    // The file filter of the slot's file dialog.
    static QString fileFilter(int slot);

    const QByteArray &record() const { return m_record; }
    CheckBox *enableBox() const { return m_enable; }
    ComboBox *versionBox() const { return m_version; }
    LineEdit *userEdit() const { return m_user; }
    LineEdit *passwordEdit() const { return m_password; }
    QPushButton *scanButton(int slot) const { return m_scan[size_t(slot)]; }
    QPushButton *installButton(int slot) const { return m_install[size_t(slot)]; }
    QPushButton *deleteButton(int slot) const { return m_delete[size_t(slot)]; }
    QLabel *statusLabel(int slot) const { return m_status[size_t(slot)]; }

public slots:
    void fileDialogClickOk();
    void fileDialogClickCancel();
    void OnCAScanClicked() { scan(CaSlot); }
    void OnCAInstallClicked() { install(CaSlot); }
    void OnCADeleteClicked() { remove(CaSlot); }
    void OnCCScanClicked() { scan(ClientCertSlot); }
    void OnCCInstallClicked() { install(ClientCertSlot); }
    void OnCCDeleteClicked() { remove(ClientCertSlot); }
    void OnCPKScanClicked() { scan(PrivateKeySlot); }
    void OnCPKInstallClicked() { install(PrivateKeySlot); }
    void OnCPKDeleteClicked() { remove(PrivateKeySlot); }

protected:
    void customEvent(QEvent *event) override;

private:
    void buildForm();
    void followSwitch();
    void scan(int slot);
    void install(int slot);
    void remove(int slot);
    void runSave();
    // The request codes and the file text leave the record once a save was tried, so that no
    // later save repeats them and no key stays in memory.
    void clearRequests();
    void message(int textId);

    QByteArray m_record;
    bool m_readOnce = false;
    int m_scanKind = 0;
    std::array<QString, kSlotCount> m_paths;
    QFileDialog *m_fileDialog = nullptr;
    SaveRunner m_saveRunner;
    CheckBox *m_enable = nullptr;
    ComboBox *m_version = nullptr;
    LineEdit *m_user = nullptr;
    LineEdit *m_password = nullptr;
    std::array<QLineEdit *, kSlotCount> m_pathEdits{};
    std::array<QPushButton *, kSlotCount> m_scan{};
    std::array<QPushButton *, kSlotCount> m_install{};
    std::array<QPushButton *, kSlotCount> m_delete{};
    std::array<QLabel *, kSlotCount> m_status{};
    QList<QWidget *> m_switched; // what follows the enable box
};
