/*
 * Carries one fixed-size device record into three edit fields and back. readParam fetches the
 * record, keeps a copy in m_record and fills the form; writeParam patches the form's values into
 * that copy and sends the whole record, so bytes the form does not show go back as they were read.
 * A write therefore needs an earlier successful read, which m_readOnce remembers.
 */
#include "mobilepage.h"
#include "recordbytes.h"

#include "netfields.h"
#include "networkpages.h"

#include "common/appconfig.h"
#include "common/uitexttable.h"
#include "protocol/netservices.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace mo = orvadex::rec::MobileParam;

namespace {

constexpr int kMobilePageLabelWidth = 110;
constexpr int kMobilePageFieldWidth = 160;
constexpr int kMobilePageRowHeight = 23;
constexpr int kPortChars = 5;
constexpr int kMobilePageRowTexts[3] = {311, 312, 313};

} // namespace

MobilePage::MobilePage(QWidget *parent)
    : ParamDlg(parent)
    , m_record(mo::kSize, '\0')
{
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    infoLabel()->setText(uiText(kTextHeading));
    buildForm();
}

void MobilePage::buildForm()
{
    m_name = new LineEdit(this, kTypedBytes);
    m_password = new LineEdit(this, kTypedBytes);
    m_password->setEchoMode(QLineEdit::Password);
    // initPage narrows this field to five characters, the length of 65535.
    m_port = new LineEdit(this, 1000);
    auto *group = new QGroupBox(this);
    auto *form = new QFormLayout;
    form->setContentsMargins(8, 8, 8, 8);
    form->setHorizontalSpacing(0);
    form->setVerticalSpacing(15);
    LineEdit *fields[3] = {m_name, m_password, m_port};
    for (int row = 0; row < 3; ++row) {
        auto *label = new QLabel(uiText(kMobilePageRowTexts[row]), group);
        label->setFixedSize(kMobilePageLabelWidth, kMobilePageRowHeight);
        fields[row]->setFixedSize(kMobilePageFieldWidth, kMobilePageRowHeight);
        form->addRow(label, fields[row]);
    }
    auto *inner = new QHBoxLayout(group);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    inner->addSpacing(10);
    inner->addLayout(form);
    inner->addStretch();
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(12, 12, 12, 12);
    page->setSpacing(0);
    page->addSpacing(6);
    page->addWidget(infoLabel());
    page->addSpacing(60);
    page->addWidget(group);
    page->addStretch();
}

void MobilePage::initPage()
{
    if (AppConfig::editionFlag(10) || AppConfig::editionFlag(11))
        m_port->setEnabled(false);
    m_port->setMaxLength(kPortChars);
}

int MobilePage::readParam()
{
    // The query fills a local buffer, so a failed read disables the page but leaves m_record and
    // the shown texts as they were.
    QByteArray record(mo::kSize, '\0');
    const int rc = NetworkPages::queryRecord(handle, mo::kType, &record, false);
    if (rc != 0) {
        setEnabled(false);
        return rc;
    }
    m_record = record;
    m_readOnce = true;
    const uint8_t *b = bytesOf(record);
    // Filling the fields is not an operator's edit, so reporting stays off until all three texts
    // are set.
    editArmed = false;
    m_name->setText(NetFields::readText(b, mo::Name, mo::TextWidth));
    m_password->setText(NetFields::readText(b, mo::Password, mo::TextWidth));
    m_port->setText(QString::number(int32_t(orvadex::rec::u32At(b, mo::Port))));
    editArmed = true;
    setEnabled(true);
    return 0;
}

int MobilePage::loadDefaultParam()
{
    // The form and m_record stay as they are; nothing is fetched, and success is reported.
    return 0;
}

// Always returns 1, so writeParam can pass the refusal on as its own result. The focus moves only
// when showMessage returns true and a field was given.
int MobilePage::refuse(int textId, QWidget *focus)
{
    if (NetworkPages::showMessage(this, uiText(textId), uiText(kTextTitle)) && focus)
        focus->setFocus();
    return 1;
}

int MobilePage::writeParam()
{
    if (m_name->text().isEmpty())
        return refuse(kTextEmptyName, m_name);
    // Before the first read m_record is all zeros, and sending it would blank every field this
    // form does not show.
    if (!m_readOnce)
        return 1;
    // Edits go into a copy, so a refused port leaves m_record unchanged.
    QByteArray r = m_record;
    uint8_t *b = bytesOf(r);
    // A disabled port field (editions without a choice of port) sends the device's port back.
    if (m_port->isEnabled()) {
        uint32_t port = 0;
        if (!NetFields::parsePort(m_port->text(), &port))
            return refuse(NetworkPages::kTextBadPort, m_port);
        orvadex::rec::setU32At(b, mo::Port, port);
    }
    // A longer text the device holds is shown and written back whole (35 bytes at most).
    NetFields::storeText(b, mo::Name, mo::TextWidth, mo::TextWidth - 1, m_name->text());
    NetFields::storeText(b, mo::Password, mo::TextWidth, mo::TextWidth - 1, m_password->text());
    // The first word of the record carries the record's own size.
    orvadex::rec::setU32At(b, 0, mo::kSize);
    m_record = r;
    if (!handle)
        return 1;
    return NetworkPages::setRecord(handle, mo::kType, r);
}

void MobilePage::customEvent(QEvent *event)
{
    if (event->type() == PAGE_MODIFIED_EVENT)
        RemoteConfig::pageEdited(this, kPageIndex);
}
