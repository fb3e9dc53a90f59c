/*
 * Declares a settings page that keeps the device's records as raw byte arrays in m_records and
 * shows them through one set of controls. The accessors hand out the widget pointers and the
 * record list exactly as they stand, so the pointers read null until the page has assigned them.
 */
#pragma once
// PTZ serial settings page: per channel the control protocol, the serial line, the unit's
// address, an on/off and the signal type. Active channels must not share an address.
#include "channelparams.h"

#include "remoteconfig/paramdlg.h"

// Forward declarations are enough because the header only names these classes through pointers. A
// source file that calls their members has to include the real headers.
class ComboBox;
class CopyWidget;
class QFormLayout;
class QLabel;
class QPushButton;
class ZkComboBox;

class PIZPage : public ParamLoadPage
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 18;
    static constexpr int kParamType = 510;
    static constexpr int kItemSize = 276;
    // The values from kProtocol to kAddress run from 8 to 16, with 14 left without a name, and all
    // lie below kItemSize.
    static constexpr int kProtocol = 8;
    static constexpr int kBaudRate = 9;
    static constexpr int kDataBits = 10;
    static constexpr int kStopBits = 11;
    static constexpr int kParity = 12;
    static constexpr int kSwitch = 13;
    static constexpr int kSignalType = 15;
    static constexpr int kAddress = 16;
    // The largest value that one unsigned byte can hold.
    static constexpr int kMaxAddress = 255;
    // Protocol values.
    static constexpr int kCoax = 3;
    static constexpr int kCoax2 = 4;

    explicit PIZPage(QWidget *parent = nullptr);
    ~PIZPage() override;

    void initPage() override;
    int writeParam() override;

    // Two active channels (switch on) with one address.
    bool hasDuplicateAddress() const;
    // The protocol entries a device offers, as (text, value).
    static QList<QPair<QString, int>> protocolEntries(int kind, uint8_t byte247, uint32_t word416);

    ZkComboBox *channelList() const { return m_channels; }
    ComboBox *signalType() const { return m_signal; }
    ComboBox *protocol() const { return m_protocol; }
    ComboBox *baudRate() const { return m_baud; }
    ComboBox *dataBits() const { return m_dataBits; }
    ComboBox *stopBits() const { return m_stopBits; }
    ComboBox *parity() const { return m_parity; }
    ComboBox *ptzSwitch() const { return m_switch; }
    ComboBox *address() const { return m_address; }
    QLabel *signalLabel() const { return m_signalLabel; }
    QPushButton *copyButton() const { return m_copy; }
    CopyWidget *copyWidget() const { return m_copyWidget; }
    // Returns a reference to the live list, so a caller that needs the records as they were before
    // a later change has to copy them.
    const QList<QByteArray> &records() const { return m_records.items; }

public slots:
    void copyWindows();
    void clickCopyButtonOk();
    void doChannelComboBoxChanged();
    void doSignalTypeChanged();

protected:
    void customEvent(QEvent *event) override;

private:
    int load(bool defaults) override;
    void fillProtocols(bool plainOnly);
    void rebuildConnectedChannels();
    void storeChannel(int channel);
    void showChannel(int channel);
    void setSignalRowVisible(bool on);

    ChannelParams::Records m_records;
    // Starts at -1, which can be neither a channel number nor a list index.
    int m_previous = -1;
    ZkComboBox *m_channels = nullptr;
    ComboBox *m_signal = nullptr;
    ComboBox *m_protocol = nullptr;
    ComboBox *m_baud = nullptr;
    ComboBox *m_dataBits = nullptr;
    ComboBox *m_stopBits = nullptr;
    ComboBox *m_parity = nullptr;
    ComboBox *m_switch = nullptr;
    ComboBox *m_address = nullptr;
    QLabel *m_signalLabel = nullptr;
    QList<QLabel *> m_serialLabels;
    QLabel *m_switchLabel = nullptr;
    QPushButton *m_copy = nullptr;
    CopyWidget *m_copyWidget = nullptr;
    QFormLayout *m_form = nullptr;
};
