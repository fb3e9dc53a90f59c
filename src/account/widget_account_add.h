#pragma once

#include "widgets/widget_dialogbase.h"

#include <QList>

#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTreeWidgetItem;
class Widget_Playback_GroupTree;
class ZKChannelRight;
class ZKDevice;
class ZKDeviceRight;
class ZKGroupChannel;
class ZKUser;
class ZKUserBaseRight;
class ZkComboBox;
class ZkRightListWidget;

// The user editor: name, password and type of a new or existing user, and its rights. Rights
// are edited as a working set bounded by a limit set (what the user's creator holds): the
// privilege list on the left, the scope of the current privilege on the right (the group /
// device / channel tree, the device list, or nothing for a module right).
class Widget_Account_Add : public Widget_DialogBase
{
    Q_OBJECT
public:
    // Privilege categories: which scope shows a row.
    enum Category { ChannelCategory = 0, DeviceCategory = 1, ModuleCategory = 2 };
    static constexpr int kFormWidth = 650;
    static constexpr int kFormHeight = 560;
    static constexpr int kFieldLength = 32;
    static constexpr int kMinPasswordLength = 6;
    static constexpr int kSaveFailedText = 3341;

    // user null: a new user below the logged-in one.
    explicit Widget_Account_Add(ZKUser *user, QWidget *parent = nullptr);
    ~Widget_Account_Add() override;

    void focusFirstField();

    bool rightsReadOnly() const { return m_rightsReadOnly; }
    int lastRefusal() const { return m_lastRefusal; }
    QWidget *lastRefusalField() const { return m_lastRefusalField; }

    ZkComboBox *typeBox() const { return m_pCbUserType; }
    QLineEdit *nameEdit() const { return m_pEdtUserName; }
    QLineEdit *passwordEdit() const { return m_pEdtPassword; }
    QLineEdit *confirmEdit() const { return m_pEdtConfirm; }
    QPushButton *saveButton() const { return m_pBtnSave; }
    QPushButton *defaultButton() const { return m_pDefault; }
    ZkRightListWidget *privilegeList() const { return m_pListPrivilege; }
    Widget_Playback_GroupTree *groupTree() const { return m_pTreeGroup; }
    QListWidget *deviceList() const { return m_pListDevice; }
    QListWidget *emptyList() const { return m_pListEmpty; }
    // Names the privilege whose scope the tree or list beside the privilege list edits.
    QLabel *scopeCaption() const { return m_pLabelScope; }
    // The row of a privilege list item, and its category.
    int rowOf(const QListWidgetItem *item) const;
    int categoryOf(int row) const;
    // The tree item and the device list item of an object (null when it has none).
    QTreeWidgetItem *channelItem(const ZKGroupChannel *channel) const;
    QListWidgetItem *deviceItem(const ZKDevice *device) const;
    // The working rights (what Save stores).
    ZKChannelRight *workingRight(const ZKGroupChannel *channel) const;
    ZKDeviceRight *workingRight(const ZKDevice *device) const;
    const ZKUserBaseRight *workingModuleRights() const { return m_workingBase.get(); }

public slots:
    void save();
    void myselfPassChange(const QString &text);
    void currentItemChangedResponse(QListWidgetItem *current, QListWidgetItem *previous);
    void itemChangedResponse(QListWidgetItem *item);
    void itemChangedResponse(QTreeWidgetItem *item, int column);
    void defaultUserRight();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct PrivilegeRow;
    struct ChannelEntry;
    struct DeviceEntry;

    void buildForm();
    void setTexts();
    void createRightViews();
    void buildGroupTree();
    void buildDeviceList();
    void loadUser();
    void loadRightsFromUser(const ZKUser *user);
    void loadUserRights(const ZKUser *user);
    void buildPrivilegeRows();
    void syncPrivilegeChecks();
    void storePrivilege(QListWidgetItem *item);
    void showPrivilege();
    void applyPrivilege(int state, QListWidgetItem *item, int mode);
    void refreshTreeParents();
    void showNothingGrantable();
    void showScope(int category);
    void markCurrentPrivilege(QListWidgetItem *current, QListWidgetItem *previous);
    void refuse(QWidget *focusField, QWidget *tipField, int textId);
    bool checkPasswordFields(bool required);
    void collectRights(qint64 userId, QList<ZKChannelRight *> *channels, QList<ZKDeviceRight *> *devices);
    bool twoLevel() const;

    ZkComboBox *m_pCbUserType = nullptr;
    QLineEdit *m_pEdtUserName = nullptr;
    QLineEdit *m_pEdtPassword = nullptr;
    QLineEdit *m_pEdtConfirm = nullptr;
    QPushButton *m_pBtnSave = nullptr;
    QPushButton *m_pDefault = nullptr;
    ZkRightListWidget *m_pListPrivilege = nullptr;
    Widget_Playback_GroupTree *m_pTreeGroup = nullptr;
    QListWidget *m_pListDevice = nullptr;
    QListWidget *m_pListEmpty = nullptr;
    QLabel *m_pLabelScope = nullptr;
    QList<QLabel *> m_labels;

    ZKUser *m_user = nullptr;
    bool m_rightsReadOnly = false;
    bool m_showing = false; // states set by code: no tree-to-list rule
    int m_lastRefusal = 0;
    QWidget *m_lastRefusalField = nullptr;

    std::vector<PrivilegeRow> m_rows;
    QList<QTreeWidgetItem *> m_groupItems;
    QList<QTreeWidgetItem *> m_groupDeviceItems;
    std::vector<std::unique_ptr<ChannelEntry>> m_channels;
    std::vector<std::unique_ptr<DeviceEntry>> m_devices;
    std::unique_ptr<ZKUserBaseRight> m_workingBase;
    std::unique_ptr<ZKUserBaseRight> m_limitBase;
};
