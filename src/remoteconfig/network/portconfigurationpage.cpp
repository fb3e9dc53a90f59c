/*
 * Edits the ports of two device records on one page: web port, media port and a switch from the
 * network record, and the RTSP port from its own. A load must get both records before the form is
 * filled or enabled. A save checks the three ports first, then writes each record through
 * NetworkPages::writeChanges, which merges the page's changes over what the device holds at that
 * moment. For this the page keeps two copies of each record: the one the form stands for, and a
 * base with the device's values as last read or written. Fields are refilled when the merge
 * brought in other values.
 */
#include "portconfigurationpage.h"
#include "recordbytes.h"

#include "netfields.h"
#include "fieldrefusal.h"
#include "networkpages.h"

#include "common/uitexttable.h"
#include "protocol/netparams.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace nw = orvadex::rec::network;
namespace rt = orvadex::rec::rtsp;

namespace {

constexpr int kPortConfigurationPageLabelWidth = 120;
constexpr int kPortConfigurationPageFieldWidth = 180;
constexpr int kPortConfigurationPageRowHeight = 23;
constexpr int kPortConfigurationPageRowTexts[4] = {2258, 2259, 2260, 362};
constexpr int kPortConfigurationPageTextOff = 1493;
constexpr int kPortConfigurationPageTextOn = 1494;

// The parts of each record this page owns, as offset and length. A new field on the form has to be
// listed here too, as the merge works from this list. A type other than the network record's gets
// the RTSP list.
const std::vector<NetFields::Field> &fieldsOf(int type)
{
    static const std::vector<NetFields::Field> network{{nw::MediaPort, 4}, {nw::WebPort, 4}, {nw::PortSwitch, 1}};
    static const std::vector<NetFields::Field> rtsp{{rt::Port, 4}};
    return type == nw::kType ? network : rtsp;
}

} // namespace

PortConfigurationPage::PortConfigurationPage(QWidget *parent)
    : ParamLoadPage(parent)
    , m_network(nw::kSize, '\0')
    , m_rtsp(rt::kSize, '\0')
{
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    infoLabel()->setText(uiText(kTextHeading));
    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->setHorizontalSpacing(20);
    grid->setVerticalSpacing(8);
    m_webPort = new LineEdit(this, kFieldBytes);
    // The three port texts are only starting values; a successful load replaces them with the
    // device's.
    m_webPort->setText(QStringLiteral("80"));
    m_mediaPort = new LineEdit(this, kFieldBytes);
    m_mediaPort->setText(QStringLiteral("9000"));
    m_rtspPort = new LineEdit(this, kFieldBytes);
    m_rtspPort->setText(QStringLiteral("400"));
    m_portSwitch = new ComboBox(this);
    // Row numbers are shared: they index this array and the label texts, and refuse() uses them to
    // name the field.
    QWidget *fields[4] = {m_webPort, m_mediaPort, m_rtspPort, m_portSwitch};
    for (int row = 0; row < 4; ++row) {
        auto *label = new QLabel(uiText(kPortConfigurationPageRowTexts[row]), this);
        label->setFixedSize(kPortConfigurationPageLabelWidth, kPortConfigurationPageRowHeight);
        fields[row]->setFixedSize(kPortConfigurationPageFieldWidth, kPortConfigurationPageRowHeight);
        grid->addWidget(label, row, 0);
        grid->addWidget(fields[row], row, 1);
    }
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addSpacing(40);
    row->addLayout(grid);
    row->addStretch();
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(12, 12, 12, 12);
    page->setSpacing(0);
    page->addSpacing(6);
    page->addWidget(infoLabel());
    page->addSpacing(30);
    page->addLayout(row);
    page->addStretch();
}

void PortConfigurationPage::initPage()
{
    m_webPort->setMaxLength(kPortChars);
    m_mediaPort->setMaxLength(kPortChars);
    m_portSwitch->clear();
    m_portSwitch->addItem(uiText(kPortConfigurationPageTextOff));
    m_portSwitch->addItem(uiText(kPortConfigurationPageTextOn));
    m_portSwitch->setCurrentIndex(0);
}

int PortConfigurationPage::load(bool defaults)
{
    QByteArray network(nw::kSize, '\0');
    QByteArray rtsp(rt::kSize, '\0');
    // Both records are asked for, whatever the first answer.
    const int networkRc = NetworkPages::queryRecord(handle, nw::kType, &network, defaults);
    const int rtspRc = NetworkPages::queryRecord(handle, rt::kType, &rtsp, defaults);
    // One failed record fails the whole load. The members stay untouched and the page is disabled,
    // so no half-loaded form can be edited.
    if (networkRc != 0 || rtspRc != 0) {
        setEnabled(false);
        return 1;
    }
    m_network = network;
    m_rtsp = rtsp;
    // Defaults do not become the base, since the device does not hold them yet. A default web port
    // of 80 over a base of 8080 thus counts as a change and is sent on the next save.
    if (!defaults) {
        m_networkBase = network;
        m_rtspBase = rtsp;
    }
    m_loaded = true;
    editArmed = false;
    const uint8_t *n = bytesOf(network);
    m_mediaPort->setText(QString::number(orvadex::rec::u32At(n, nw::MediaPort)));
    m_webPort->setText(QString::number(orvadex::rec::u32At(n, nw::WebPort)));
    m_rtspPort->setText(QString::number(orvadex::rec::u32At(bytesOf(rtsp), rt::Port)));
    // The box has items 0 and 1. A byte such as 5 leaves it without a current item, and writeParam
    // then keeps the 5.
    m_portSwitch->setCurrentIndex(n[nw::PortSwitch] < 2 ? n[nw::PortSwitch] : -1);
    editArmed = true;
    setEnabled(true);
    return 0;
}

int PortConfigurationPage::refuse(int row, QWidget *focus)
{
    // Three port fields side by side: the message says which one, and the field takes the focus.
    NetworkPages::refuseField(this, uiText(kTextTitle), uiText(kPortConfigurationPageRowTexts[row]), uiText(NetworkPages::kTextBadPort), focus);
    return 1;
}

// Ports are checked in the order of the rows and the first bad one ends the save, before either
// record has been sent.
int PortConfigurationPage::writeParam()
{
    if (!m_loaded)
        return 1;
    uint32_t web = 0, media = 0, rtsp = 0;
    if (!NetFields::parsePort(m_webPort->text(), &web))
        return refuse(0, m_webPort);
    if (!NetFields::parsePort(m_mediaPort->text(), &media))
        return refuse(1, m_mediaPort);
    if (!NetFields::parsePort(m_rtspPort->text(), &rtsp))
        return refuse(2, m_rtspPort);
    // The edits go into copies, because writeChanges needs the edited record next to the base and
    // sets m_network itself.
    QByteArray network = m_network;
    orvadex::rec::setU32At(bytesOf(network), nw::MediaPort, media);
    orvadex::rec::setU32At(bytesOf(network), nw::WebPort, web);
    if (m_portSwitch->currentIndex() >= 0)
        bytesOf(network)[nw::PortSwitch] = uint8_t(m_portSwitch->currentIndex());
    QByteArray rtspRecord = m_rtsp;
    orvadex::rec::setU32At(bytesOf(rtspRecord), rt::Size, rt::kSize);
    orvadex::rec::setU32At(bytesOf(rtspRecord), rt::Port, rtsp);
    // Both records are written, whatever the first answer.
    const int networkRc = NetworkPages::writeChanges(handle, nw::kType, fieldsOf(nw::kType), &m_network, &m_networkBase, network);
    const int rtspRc = NetworkPages::writeChanges(handle, rt::kType, fieldsOf(rt::kType), &m_rtsp, &m_rtspBase, rtspRecord);
    // After a successful write the record can differ from what the form held. If another page set
    // the media port to 9100 while this form still showed an untouched 9000, the merged record has
    // 9100 and the field must show it, or the next save would send 9000 as an edit.
    if (networkRc == 0 && m_network != network) {
        // The earlier state is restored instead of setting true, since a save may run in either
        // state.
        const bool armed = editArmed;
        editArmed = false;
        const uint8_t *n = bytesOf(m_network);
        m_mediaPort->setText(QString::number(orvadex::rec::u32At(n, nw::MediaPort)));
        m_webPort->setText(QString::number(orvadex::rec::u32At(n, nw::WebPort)));
        m_portSwitch->setCurrentIndex(n[nw::PortSwitch] < 2 ? n[nw::PortSwitch] : -1);
        editArmed = armed;
    }
    if (rtspRc == 0 && m_rtsp != rtspRecord) {
        const bool armed = editArmed;
        editArmed = false;
        m_rtspPort->setText(QString::number(orvadex::rec::u32At(bytesOf(m_rtsp), rt::Port)));
        editArmed = armed;
    }
    // One failure fails the save, though the other record may already be on the device. Its base
    // has moved on, while that of the failed record has not, so saving again is enough.
    return networkRc == 0 && rtspRc == 0 ? 0 : 1;
}

void PortConfigurationPage::customEvent(QEvent *event)
{
    if (event->type() == PAGE_MODIFIED_EVENT)
        RemoteConfig::pageEdited(this, kPageIndex);
}
