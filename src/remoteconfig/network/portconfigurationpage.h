#pragma once
// The port configuration page: the web and media ports and the port switch of the network
// record (parameter 511) and the RTSP port (parameter 548) on one page.
#include "remoteconfig/changetracking.h"
#include "remoteconfig/paramdlg.h"

#include <QByteArray>

class QLabel;

class PortConfigurationPage : public ParamLoadPage
{
    Q_OBJECT
public:
    static constexpr int kPageIndex = 59;
    static constexpr int kFieldBytes = 1000;
    static constexpr int kPortChars = 5;
    static constexpr int kTextHeading = 2257;
    static constexpr int kTextTitle = 1632;

    explicit PortConfigurationPage(QWidget *parent = nullptr);

    void initPage() override;
    int writeParam() override;

    const QByteArray &networkRecord() const { return m_network; }
    const QByteArray &rtspRecord() const { return m_rtsp; }
    LineEdit *webPortEdit() const { return m_webPort; }
    LineEdit *mediaPortEdit() const { return m_mediaPort; }
    LineEdit *rtspPortEdit() const { return m_rtspPort; }
    ComboBox *portSwitchBox() const { return m_portSwitch; }

protected:
    void customEvent(QEvent *event) override;

private:
    int load(bool defaults) override;
    int refuse(int row, QWidget *focus);
    // Sends the page's record of the type, merged over the device's fresh one. 0 sent.

    QByteArray m_network;
    QByteArray m_rtsp;
    QByteArray m_networkBase;
    QByteArray m_rtspBase;
    LineEdit *m_webPort = nullptr;
    LineEdit *m_mediaPort = nullptr;
    LineEdit *m_rtspPort = nullptr;
    ComboBox *m_portSwitch = nullptr;
    bool m_loaded = false;
};
