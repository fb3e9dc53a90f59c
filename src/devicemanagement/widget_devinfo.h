#pragma once

#include "protocol/netparams.h"

#include <QFrame>
#include <QModelIndex>
#include <QPointer>

class QAuthenticator;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;
class QTreeWidget;
class QUrl;
class ZKDevice;
class ZKGroup;

// The device information page ("deviceinfo"): "Search Device" asks every device of every group
// for its state over HTTP and lists each answer as one collapsed entry of identity, ports, disks
// and channels. The request goes to the address the console logs into (the device's own
// network record gives the address only for devices reached by ID) and the HTTP port of the
// device's network record; the device wants its credentials by HTTP Digest, the only scheme
// they are sent for.
class Widget_DevInfo : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kColumns = 9;
    static constexpr int kNetworkParamType = orvadex::rec::network::kType;
    static constexpr int kNetworkParamSize = orvadex::rec::network::kSize;
    static constexpr int kNetworkIpOffset = orvadex::rec::network::IpAddress;
    static constexpr int kNetworkHttpPortOffset = orvadex::rec::network::WebPort;
    static constexpr int kTransferTimeoutMs = 10000;
    static constexpr int kUnauthorized = 401;

    explicit Widget_DevInfo(QWidget *parent = nullptr);
    ~Widget_DevInfo() override;

    QWidget *parentWindow() const { return m_parentWindow; }
    void setParentWindow(QWidget *window) { m_parentWindow = window; }

    QPushButton *searchButton() const { return m_search; }
    QTreeWidget *tree() const { return m_tree; }
    // Requests still waiting for their answer.
    int pendingRequests() const { return m_pending; }
    QString lastNotice() const { return m_lastNotice; }

    // The host asked for a device: the login address of a device reached by address, else the
    // IPv4 address of its network record, written without leading zeros. Empty when neither
    // gives one.
    static QString hostFor(const ZKDevice *device, const QByteArray &networkRecord);
    // Appends one answer as a tree entry; false (nothing added) when the body is refused.
    bool addAnswer(const QByteArray &body);
    // Asks the device at this URL for its information; its credentials answer a Digest
    // challenge once, and no other scheme.
    void requestInfo(const QUrl &url, qint64 deviceId);
    // Challenges left unanswered because they offered no Digest.
    int refusedChallenges() const { return m_refusedChallenges; }

public slots:
    void OnOKButtonClic();
    void openGroupRequest(ZKGroup *group, QModelIndex index);
    void HttpreplyFinished(QNetworkReply *reply);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void requestDevice(ZKDevice *device);
    void authenticate(QNetworkReply *reply, QAuthenticator *authenticator);
    void sendRequest(const QUrl &url, qint64 deviceId, int generation, const QByteArray &authorization);
    bool answerChallenge(QNetworkReply *reply);

    QPointer<QWidget> m_parentWindow;
    QPushButton *m_search = nullptr;
    QTreeWidget *m_tree = nullptr;
    QNetworkAccessManager *m_network = nullptr;
    int m_generation = 0; // answers of an earlier search are dropped
    int m_pending = 0;
    int m_refusedChallenges = 0;
    QString m_lastNotice;
};
