#pragma once
// Base of every remote-configuration page: the binding to the open device, the four operations
// the dialog drives, and the helpers many pages share.
#include "channelmask.h"
#include "device/session/zkdevinforecord.h"
#include "widgets/widget_dialogbase.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <cstdint>

class QComboBox;
class QLabel;
class QZKFactory;
class ZKDevice;
struct ZKChannelStatus;

// One per open configuration dialog, filled by the dialog; pages only read it.
struct RemoteDeviceBlock
{
    QZKFactory *handle = nullptr;
    uint32_t reserved = 0;
    ZKDevInfoRecord info;
    QString user;
    QString password;
};

class ParamDlg : public Widget_DialogBase
{
    Q_OBJECT
public:
    static constexpr int kChannelFunctionParam = 708;
    static constexpr int kChannelFunctionSize = 288;
    static constexpr int kFunctionSwitchOffset = 8; // FunSwitchDisplay
    static constexpr int kPermissionWord = 120;
    static constexpr int kPasswordLocked = 173;
    static constexpr int kChannelDivisor = 235;
    static constexpr uint32_t kFunctionReportCapability = 1u << 20;
    static constexpr int kFunctionBytes = 128;
    static constexpr int kChannelText = 1487;
    static constexpr int kIpText = 527;

    explicit ParamDlg(QWidget *parent = nullptr);
    ~ParamDlg() override;

    void setDeviceInfo(RemoteDeviceBlock *block);
    void setSdCardPageShow(int value) { sdCardPageShow = value; }
    void setDeviceId(qint64 id) { deviceId = id; }

    // 0 = loaded; non-zero = not loaded (1 or the device-access code).
    virtual int readParam() = 0;
    virtual int loadDefaultParam() = 0;
    // 0 = written; -1 = refused (the page told the operator through RemoteConfig::refuseSave);
    // anything else = not written. Either way the shell reports the failed save.
    virtual int writeParam() = 0;
    // Once, after binding and before the first readParam: device-dependent controls.
    virtual void initPage() {}

    bool isIpChannel(int channel) const;
    // A channel's name on every page, the channel counted from 0: "Channel n" for a local
    // channel, "IP Channel m" for an IP channel, m counted from 1 after the local channels.
    static QString channelName(int channel, int localChannels);
    // The same for the bound device, whose own record says which channels are IP channels.
    QString deviceChannelName(int channel) const;
    void fillChannelComboBox(QComboBox *box, bool onlineIpOnly) const;
    void fillFunctionChannelComboBox(QComboBox *box, int functionBit) const;
    bool isWriteAllowed() const;
    bool isPasswordEditLocked() const;
    bool queryChannelFunctionInfo();

    // The number of channels the page's lists and per-channel stores hold.
    int listChannelCount() const;
    QLabel *infoLabel() const { return m_info; }
    const RemoteDeviceBlock *deviceBlock() const { return m_block; }

    // Binding data, written by the dialog.
    const QVector<ZKChannelStatus> *channelStates = nullptr;
    int subtypeOption = 1;
    QVector<QByteArray> channelFunctions;
    int deviceKind = 0;
    int channelCount = 0;
    int sdCardPageShow = 1;
    uint8_t modelCode = 0;
    uint64_t copyTargetMask = 0;
    QZKFactory *handle = nullptr;
    qint64 deviceId = -1;
    ZKDevice *device = nullptr;

private:
    bool channelOnline(int channel) const;
    uint32_t statusFunctionMask(int channel, bool *known) const;
    static void appendFunctionRecord(const char *data, int length, intptr_t self);

    QLabel *m_info = nullptr;
    RemoteDeviceBlock *m_block = nullptr;
};

// A page that reads the device's values and its factory values the same way. Factory values
// that arrived are an edit not yet saved, so the page is marked changed.
class ParamLoadPage : public ParamDlg
{
    Q_OBJECT
public:
    using ParamDlg::ParamDlg;

    int readParam() override { return load(false); }
    int loadDefaultParam() override;

protected:
    virtual int load(bool defaults) = 0;
};
