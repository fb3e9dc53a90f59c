/*
 * Edits one number inside a larger device record. readParam() fetches the record, keeps it and
 * shows the number; writeParam() patches the size and the number into that kept copy and sends the
 * whole of it back. A read must therefore have succeeded before a write does anything.
 */
#include "systemid.h"

#include "remoteconfig/network/networkpages.h"

#include "common/uitexttable.h"
#include "protocol/systemparams.h"
#include "remoteconfig/pageconventions.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace sid = orvadex::rec::SystemIdParam;

namespace {
constexpr int kIdBytes = 3;
} // namespace

SystemID::SystemID(QWidget *parent)
    : ParamDlg(parent)
    , m_record(sid::kSize, '\0')
{
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    infoLabel()->setText(uiText(kTextTitle));
    auto *label = new QLabel(uiText(kTextLabel), this);
    label->setFixedSize(150, 23);
    m_id = new LineEdit(this, kIdBytes);
    m_id->setFixedSize(120, 23);
    // Digits only, at most three: no sign, no fourth digit.
    m_id->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), m_id));

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addSpacing(50);
    row->addWidget(label);
    row->addSpacing(20);
    row->addWidget(m_id);
    row->addStretch();
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addSpacing(6);
    page->addWidget(infoLabel());
    page->addSpacing(30);
    page->addLayout(row);
    page->addStretch();
}

int SystemID::readParam()
{
    // The reply goes into a local buffer first, so a failed query leaves the last good record in
    // m_record unchanged.
    QByteArray record(sid::kSize, '\0');
    const int rc = NetworkPages::queryRecord(handle, sid::kType, &record, false);
    if (rc != 0) {
        setEnabled(false);
        return rc;
    }
    m_record = record;
    m_read = true;
    RemoteConfig::FormFill fill;
    m_id->setText(QString::number(orvadex::rec::u32At(reinterpret_cast<const uint8_t *>(m_record.constData()), sid::Id)));
    fill.done();
    setEnabled(true);
    return 0;
}

int SystemID::loadDefaultParam()
{
    // Reports success without touching the field or the kept record.
    return 0;
}

int SystemID::writeParam()
{
    // Without a record from the device there are no reserved bytes to send back.
    if (!m_read)
        return 1;
    bool ok = false;
    const uint number = m_id->text().toUInt(&ok);
    auto *b = reinterpret_cast<uint8_t *>(m_record.data());
    orvadex::rec::setU32At(b, sid::Size, sid::kSize);
    // Text that does not parse, such as an empty field, is sent as 0, and so is a number above
    // kMaxId. Leading zeros do not matter: "007" is sent as 7.
    orvadex::rec::setU32At(b, sid::Id, ok && number <= sid::kMaxId ? number : 0);
    return NetworkPages::setRecord(handle, sid::kType, m_record);
}

// Passes the page's own modified event on with its index, which tells the dialog which page was
// edited.
void SystemID::customEvent(QEvent *event)
{
    if (event->type() == PAGE_MODIFIED_EVENT)
        RemoteConfig::pageEdited(this, kPageIndex);
}
