/*
 * Queries devices over HTTP and shows the answers in a tree. A search walks the groups, reads a
 * device's network record through its SDK session to build the URL, and sends a request without
 * credentials. One slot receives the finished replies: a 401 may lead to one repeat with a Digest
 * header, a 200 body goes to the parser and becomes a tree entry. Generation, device ID and the
 * retry mark travel as properties on the reply, because many requests run at once and share that
 * slot. The generation must rise before a search sends, or late answers would mix into the new
 * list.
 */
#include "widget_devinfo.h"

#include "deviceinfoanswer.h"
#include "httpdigest.h"
#include "common/model_msghelper.h"
#include "common/passwordcipher.h"
#include "common/model_servicelocator.h"
#include "db/zkdevicesmodel.h"
#include "db/zkgroup.h"
#include "db/zkgroupdevice.h"
#include "db/zkgroupsmodel.h"
#include "device/sdk/qzkadapter.h"
#include "device/session/zkdevice.h"
#include "net/zknet.h"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QHostAddress>
#include <QKeyEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QtEndian>

namespace {

// Keys of dynamic properties set on a reply in sendRequest and read back when it finishes; both
// sides must use the same constant, since an unknown key just reads as 0 or false.
const char kGenerationProperty[] = "orvadexSearch";
const char kDeviceProperty[] = "orvadexDevice";
const char kAuthTriedProperty[] = "orvadexAuthTried";

// Texts beyond kColumns are dropped and a shorter list leaves the remaining cells empty. The new
// item belongs to its parent, so callers may ignore the returned pointer.
QTreeWidgetItem *row(QTreeWidgetItem *parent, const QStringList &columns)
{
    auto *item = new QTreeWidgetItem(parent);
    for (int i = 0; i < columns.size() && i < Widget_DevInfo::kColumns; ++i)
        item->setText(i, columns.at(i));
    return item;
}

} // namespace

Widget_DevInfo::Widget_DevInfo(QWidget *parent) : QFrame(parent), m_parentWindow(parent)
{
    setObjectName(QStringLiteral("Widget_DevInfo"));
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_search = new QPushButton(QCoreApplication::translate("Widget_DevInfo", "Search Device"), this);
    m_search->setObjectName(QStringLiteral("Search_2"));
    m_search->setFixedSize(124, 23);
    layout->addWidget(m_search);
    m_tree = new QTreeWidget(this);
    m_tree->setColumnCount(kColumns);
    QStringList labels{QStringLiteral("Device Name"), QStringLiteral("Param")};
    // Fills the header up to kColumns with blanks: two named columns and, with kColumns at 9,
    // seven blank ones for the wider disk and channel rows.
    for (int i = 2; i < kColumns; ++i)
        labels << QStringLiteral(" ");
    m_tree->setHeaderLabels(labels);
    m_tree->setColumnWidth(0, 160); // room for the row names under the address
    m_tree->clear();
    layout->addWidget(m_tree, 1);

    // One manager for every request; each request has a transfer time-out of its own.
    m_network = new QNetworkAccessManager(this);
    connect(m_network, &QNetworkAccessManager::finished, this, &Widget_DevInfo::HttpreplyFinished);
    connect(m_network, &QNetworkAccessManager::authenticationRequired, this, &Widget_DevInfo::authenticate);
    connect(m_search, &QPushButton::clicked, this, &Widget_DevInfo::OnOKButtonClic);
}

Widget_DevInfo::~Widget_DevInfo() = default;

QString Widget_DevInfo::hostFor(const ZKDevice *device, const QByteArray &networkRecord)
{
    if (!device)
        return {};
    // The device's credentials go only to the address the operator gave for it; the address a
    // device reports of itself is used only for devices reached by ID.
    const QString address = device->Address.trimmed();
    if (device->IDType == 0 && !address.isEmpty())
        return address;
    // Guards the four-byte read below; a record too short to hold the address gives an empty host,
    // which requestDevice treats as no request.
    if (networkRecord.size() < kNetworkIpOffset + 4)
        return {};
    // The address is stored first octet first, so bytes 192, 168, 1, 20 become 0xC0A80114 and
    // print as 192.168.1.20. Reading through uchar keeps octets above 127 from turning negative
    // before the shift.
    const auto *b = reinterpret_cast<const uchar *>(networkRecord.constData()) + kNetworkIpOffset;
    const quint32 ip = quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | quint32(b[3]);
    return ip == 0 ? QString() : QHostAddress(ip).toString();
}

void Widget_DevInfo::OnOKButtonClic()
{
    ZKGroupsModel *groups = Model_ServiceLocator::groupsModel();
    if (!groups)
        return;
    const QList<ZKGroup *> list = groups->groups();
    if (list.isEmpty())
        return;
    // Raised only once there are groups to ask, so a click that finds none leaves the answers of a
    // running search valid.
    ++m_generation;
    for (ZKGroup *group : list)
        if (group)
            openGroupRequest(group, QModelIndex());
}

void Widget_DevInfo::openGroupRequest(ZKGroup *group, QModelIndex)
{
    if (!group)
        return;
    const QList<ZKGroupDevice *> devices = group->devices();
    if (devices.isEmpty()) {
        m_lastNotice = QStringLiteral("No Device in Group!");
        if (Model_MsgHelper *helper = Model_ServiceLocator::msgHelper())
            helper->showText(m_lastNotice, 3000);
    } else {
        for (ZKGroupDevice *groupDevice : devices)
            if (groupDevice)
                requestDevice(groupDevice->device());
    }
    // Clearing after sending loses no new answer: replies finish through the event loop, after
    // this method has returned. An empty group clears the list too.
    m_tree->clear();
}

void Widget_DevInfo::requestDevice(ZKDevice *device)
{
    if (!device || !device->session())
        return;
    QByteArray record(kNetworkParamSize, '\0');
    // The record's first four bytes carry its own size, little-endian, and are filled in before
    // the query; the adapter then writes into this same buffer, which must outlive the call.
    qToLittleEndian<quint32>(kNetworkParamSize, record.data());
    ParamQueryExRequest request{};
    request.type = kNetworkParamType;
    request.buffer = record.data();
    request.size = kNetworkParamSize;
    if (QZKAdapterQueryParamEx(device->session(), &request) != 0)
        return;
    const QString host = hostFor(device, record);
    // Unlike the address, the port is a little-endian 32-bit number: bytes 80, 0, 0, 0 mean port
    // 80. Zero and anything above 65535 are rejected below before the value is narrowed to int.
    const quint32 port = qFromLittleEndian<quint32>(record.constData() + kNetworkHttpPortOffset);
    if (host.isEmpty() || port == 0 || port > 65535)
        return;
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host);
    url.setPort(int(port));
    url.setPath(QStringLiteral("/action/getDeviceInfo"));
    requestInfo(url, device->ID);
}

void Widget_DevInfo::requestInfo(const QUrl &url, qint64 deviceId)
{
    sendRequest(url, deviceId, m_generation, QByteArray());
}

void Widget_DevInfo::sendRequest(const QUrl &url, qint64 deviceId, int generation, const QByteArray &authorization)
{
    QNetworkRequest get(url);
    // Makes a silent device end as a failed reply, so it still reaches HttpreplyFinished and
    // leaves the pending count.
    get.setTransferTimeout(kTransferTimeoutMs);
    if (!authorization.isEmpty())
        get.setRawHeader("Authorization", authorization);
    QNetworkReply *reply = m_network->get(get);
    reply->setProperty(kGenerationProperty, generation);
    reply->setProperty(kDeviceProperty, deviceId);
    // A request that already carries an Authorization header is marked as tried, which stops
    // answerChallenge from looping on repeated 401 answers.
    reply->setProperty(kAuthTriedProperty, !authorization.isEmpty());
    // Stops an oversized download early. The abort finishes the reply with an error, so
    // HttpreplyFinished drops it without parsing.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > DeviceInfoAnswer::kMaxBodyBytes)
            reply->abort();
    });
    ++m_pending;
}

void Widget_DevInfo::authenticate(QNetworkReply *, QAuthenticator *)
{
    // Left unanswered on purpose: the network layer would hand the password to whatever scheme
    // the host names, Basic over plain HTTP included. The reply ends with the host's 401 and
    // answerChallenge answers a Digest challenge only.
}

// Returns true only when a second request was sent; on false the caller goes on to drop the 401 as
// an ordinary error.
bool Widget_DevInfo::answerChallenge(QNetworkReply *reply)
{
    // One answer per request: credentials the device refused are not offered again.
    if (reply->property(kAuthTriedProperty).toBool())
        return false;
    ZKDevicesModel *devices = Model_ServiceLocator::devicesModel();
    // The reply holds only the device ID, so the device is looked up afresh instead of trusting a
    // pointer kept across the wait. A null result ends the exchange.
    const ZKDevice *device = devices ? devices->deviceById(reply->property(kDeviceProperty).toLongLong()) : nullptr;
    if (!device)
        return false;
    QList<QByteArray> challenges;
    for (const QNetworkReply::RawHeaderPair &header : reply->rawHeaderPairs())
        if (header.first.compare("WWW-Authenticate", Qt::CaseInsensitive) == 0)
            challenges.append(header.second);
    HttpDigest::Challenge challenge;
    if (!HttpDigest::pickChallenge(challenges, &challenge)) {
        ++m_refusedChallenges;
        qWarning("device information: %s asks for another authentication than HTTP Digest; no credentials sent",
                 qPrintable(reply->url().host()));
        return false;
    }
    const QUrl url = reply->url();
    // Digest hashes the request target, so this must match what is sent: the encoded path plus the
    // query, here "/action/getDeviceInfo" with no query.
    QByteArray uri = url.path(QUrl::FullyEncoded).toLatin1();
    if (url.hasQuery())
        uri += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    const QByteArray cnonce = PasswordCipher::randomToken().left(32).toLatin1();
    sendRequest(url, device->ID, reply->property(kGenerationProperty).toInt(),
                HttpDigest::authorization(challenge, "GET", uri, device->User, device->Password, cnonce));
    return true;
}

void Widget_DevInfo::HttpreplyFinished(QNetworkReply *reply)
{
    if (!reply)
        return;
    reply->deleteLater();
    // Runs before answerChallenge, whose retry counts itself again: with one request open, the
    // count goes 1, 0, 1. Replies of an earlier search are counted down as well.
    m_pending = qMax(0, m_pending - 1);
    const bool current = reply->property(kGenerationProperty).toInt() == m_generation;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Must come before the error check, because a 401 also sets the reply's error. Testing the
    // generation first keeps credentials from being sent for an outdated search.
    if (current && status == kUnauthorized && answerChallenge(reply))
        return;
    if (!current || reply->error() != QNetworkReply::NoError || status != 200)
        return;
    // Reads at most one byte past the limit, so a body that is too long stays distinguishable from
    // one of exactly the limit.
    addAnswer(reply->read(DeviceInfoAnswer::kMaxBodyBytes + 1));
}

bool Widget_DevInfo::addAnswer(const QByteArray &body)
{
    // Parsing comes before any item is created, so a refused body leaves no half-filled entry in
    // the tree.
    DeviceInfoAnswer a;
    if (!DeviceInfoAnswer::parse(body, &a))
        return false;
    auto *entry = new QTreeWidgetItem(m_tree);
    entry->setText(0, a.deviceIp);
    row(entry, {QStringLiteral("P2P"), a.p2pHostName});
    row(entry, {QStringLiteral("Device Name"), a.deviceName});
    row(entry, {QStringLiteral("Device Ip"), a.deviceIp});
    row(entry, {QStringLiteral("Http Port"), a.httpPort});
    row(entry, {QStringLiteral("RTSP Port"), a.rtspPort});
    QTreeWidgetItem *disks = row(entry, {QStringLiteral("HDD Status")});
    row(disks, {QStringLiteral("Numbers"), a.hddNumbers});
    row(disks, {QStringLiteral("No."), QStringLiteral("Status"), QStringLiteral("TotalSize"), QStringLiteral("FreeSize"),
                QStringLiteral("FreeTime")});
    for (const QStringList &disk : std::as_const(a.disks))
        row(disks, disk);
    QTreeWidgetItem *channels = row(entry, {QStringLiteral("Channel Info")});
    row(channels, {QStringLiteral("Channel"), QStringLiteral("Live"), QStringLiteral("Record"), QStringLiteral("Motion"),
                   QStringLiteral("Main FPS"), QStringLiteral("Main Bitrate"), QStringLiteral("Sub FPS"),
                   QStringLiteral("Sub Bitrate")});
    for (const QStringList &channel : std::as_const(a.channels))
        row(channels, channel);
    return true;
}

void Widget_DevInfo::keyPressEvent(QKeyEvent *event)
{
    // Enter searches nothing here, so it writes no log record; the key goes on to the parent.
    event->ignore();
}
