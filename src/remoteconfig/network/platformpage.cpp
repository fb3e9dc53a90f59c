/*
 * Shows one platform access record as a form of six rows and sends the edited record back. The
 * constructor builds the widgets, initPage fills the lists, readParam loads the record into the
 * form, and writeParam lays the form over a copy of the last record. The lists must be filled
 * before a read, because a choice byte is shown only if the box has an item at that index. Bytes
 * without a field on the form therefore return to the device as they were read. Until a first read
 * has succeeded, nothing is sent.
 */
#include "platformpage.h"
#include "recordbytes.h"

#include "netfields.h"
#include "networkpages.h"

#include "common/uitexttable.h"
#include "protocol/netservices.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace pf = orvadex::rec::PlatformParam;

namespace {

// Sizes are in pixels; the row texts are ids for uiText, in the order of the fields array in
// buildForm.
constexpr int kPlatformPageLabelWidth = 100;
constexpr int kPlatformPageFieldWidth = 250;
constexpr int kPlatformPageRowHeight = 23;
constexpr int kPlatformPageRowTexts[6] = {1494, 2096, 2097, 2098, 2099, 2100};
constexpr int kPlatformPageTextOff = 1493;
constexpr int kPlatformPageTextOn = 1494;

// A zeroed record that already carries its size word, so record() has the full length before the
// first read.
QByteArray emptyRecord()
{
    QByteArray r(pf::kSize, '\0');
    orvadex::rec::setU32At(reinterpret_cast<uint8_t *>(r.data()), 0, pf::kSize);
    return r;
}

// A byte choice: the box's item, or nothing current when the value is outside the list.
void showChoice(ComboBox *box, uint8_t value)
{
    // With the two items of the enable box, 1 selects the second item and 7 selects none. The pair
    // with storeChoice matters: an unknown value is not turned into item 0 by opening and saving
    // the page.
    box->setCurrentIndex(value < box->count() ? value : -1);
}

void storeChoice(uint8_t *b, int offset, const ComboBox *box)
{
    // A box without a current item sends the device's value back as read.
    if (box->currentIndex() >= 0)
        b[offset] = uint8_t(box->currentIndex());
}

} // namespace

PlatformPage::PlatformPage(QWidget *parent)
    : ParamDlg(parent)
    , m_record(emptyRecord())
{
    infoLabel()->setText(uiText(kTextHeading));
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    buildForm();
}

void PlatformPage::buildForm()
{
    m_enable = new ComboBox(this);
    // One byte less than the field's width, which leaves room for the closing zero in the record.
    m_text1 = new LineEdit(this, pf::TextWidth - 1);
    m_port = new LineEdit(this, 1000);
    m_type = new ComboBox(this);
    m_transport = new ComboBox(this);
    m_text2 = new LineEdit(this, pf::TextWidth - 1);
    // The position in this array picks the label from kPlatformPageRowTexts, so both must be
    // reordered together.
    QWidget *fields[6] = {m_enable, m_text1, m_port, m_type, m_transport, m_text2};
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(12, 12, 12, 12);
    page->setSpacing(0);
    page->addWidget(infoLabel());
    page->addSpacing(20);
    for (int r = 0; r < 6; ++r) {
        if (r > 0)
            page->addSpacing(10);
        auto *label = new QLabel(uiText(kPlatformPageRowTexts[r]), this);
        label->setFixedSize(kPlatformPageLabelWidth, kPlatformPageRowHeight);
        fields[r]->setFixedSize(kPlatformPageFieldWidth, kPlatformPageRowHeight);
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        row->addSpacing(10);
        row->addWidget(label);
        row->addSpacing(10);
        row->addWidget(fields[r]);
        row->addStretch();
        page->addLayout(row);
    }
    page->addStretch();
}

// Item positions are the byte values stored in the record: UDP is 0 and TCP is 1. Inserting an
// item in the middle would change the meaning of stored values.
void PlatformPage::initPage()
{
    m_enable->clear();
    m_enable->addItem(uiText(kPlatformPageTextOff));
    m_enable->addItem(uiText(kPlatformPageTextOn));
    m_enable->setCurrentIndex(0);
    m_type->clear();
    m_type->addItem(QStringLiteral("Platform"));
    m_type->setCurrentIndex(0);
    m_transport->clear();
    m_transport->addItem(QStringLiteral("UDP"));
    m_transport->addItem(QStringLiteral("TCP"));
    m_transport->setCurrentIndex(0);
}

int PlatformPage::readParam()
{
    // The read goes into a local buffer, so a failure leaves m_record and the form's texts as they
    // were.
    QByteArray record(pf::kSize, '\0');
    const int rc = NetworkPages::queryRecord(handle, pf::kType, &record, false);
    if (rc != 0) {
        // Saving now would overwrite the device's settings with empty ones.
        setEnabled(false);
        return rc;
    }
    m_record = record;
    m_readOnce = true;
    const uint8_t *b = bytesOf(record);
    // Filling the form changes the widgets just as typing does; editArmed is down meanwhile so
    // that this does not count as an edit.
    editArmed = false;
    showChoice(m_enable, b[pf::Enable]);
    m_text1->setText(NetFields::readText(b, pf::Text1, pf::TextWidth));
    m_port->setText(QString::number(orvadex::rec::u32At(b, pf::Port)));
    showChoice(m_type, b[pf::PlatformType]);
    showChoice(m_transport, b[pf::Transport]);
    m_text2->setText(NetFields::readText(b, pf::Text2, pf::TextWidth));
    editArmed = true;
    setEnabled(true);
    return 0;
}

int PlatformPage::loadDefaultParam()
{
    return 0;
}

int PlatformPage::writeParam()
{
    uint32_t port = 0;
    // The port is checked before the record is touched, so a refused save leaves m_record
    // unchanged and sends nothing.
    if (!NetFields::parsePort(m_port->text(), &port)) {
        NetworkPages::showMessage(this, uiText(NetworkPages::kTextBadPort), uiText(kTextTitle));
        return 1;
    }
    if (!m_readOnce || !handle)
        return 1;
    // Starting from the last record keeps the bytes that no field covers.
    QByteArray r = m_record;
    uint8_t *b = bytesOf(r);
    storeChoice(b, pf::Enable, m_enable);
    NetFields::storeText(b, pf::Text1, pf::TextWidth, pf::TextWidth - 1, m_text1->text());
    orvadex::rec::setU32At(b, pf::Port, port);
    storeChoice(b, pf::PlatformType, m_type);
    storeChoice(b, pf::Transport, m_transport);
    NetFields::storeText(b, pf::Text2, pf::TextWidth, pf::TextWidth - 1, m_text2->text());
    orvadex::rec::setU32At(b, 0, pf::kSize);
    m_record = r;
    return NetworkPages::setRecord(handle, pf::kType, r);
}

void PlatformPage::customEvent(QEvent *event)
{
    if (event->type() == PAGE_MODIFIED_EVENT)
        RemoteConfig::pageEdited(this, kPageIndex);
}
