/*
 * Shows one record of the mobile connection in three read-only fields. The constructor builds the
 * rows and readParam() fills them from the device; nothing is edited, so no path leads back from
 * the fields to the record.
 */
#include "netinfo3g.h"

#include "common/uitexttable.h"
#include "protocol/periphparams.h"
#include "protocol/records.h"
#include "remoteconfig/changetracking.h"
#include "remoteconfig/network/netfields.h"
#include "remoteconfig/network/networkpages.h"
#include "remoteconfig/pageconventions.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace n3 = orvadex::rec::NetInfo3GParam;

NetInfo3G::NetInfo3G(QWidget *parent)
    : ParamDlg(parent)
    , m_record(n3::kSize, '\0')
{
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    infoLabel()->setText(uiText(kTextTitle));
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addSpacing(10);
    page->addWidget(infoLabel());
    page->addSpacing(20);
    // Builds one labelled row, appends it to the page and returns its field. The order of the
    // calls is therefore the order on the page.
    auto row = [this, page](int text) {
        auto *line = new QHBoxLayout;
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(0);
        auto *label = new QLabel(uiText(text), this);
        label->setFixedSize(120, 23);
        auto *field = new QLineEdit(this);
        field->setReadOnly(true);
        field->setFixedSize(180, 23);
        line->addSpacing(10);
        line->addWidget(label);
        line->addSpacing(10);
        line->addWidget(field);
        line->addStretch();
        page->addLayout(line);
        return field;
    };
    m_value = row(kTextValue);
    page->addSpacing(10);
    m_name = row(kTextName);
    page->addSpacing(10);
    m_address = row(kTextAddress);
    page->addStretch();
}

int NetInfo3G::readParam()
{
    // The query fills a local record, so on failure the page keeps its last values and the query's
    // code is returned.
    QByteArray record(n3::kSize, '\0');
    const int rc = NetworkPages::queryRecord(handle, n3::kType, &record, false);
    if (rc != 0)
        return rc;
    m_record = record;
    const auto *b = reinterpret_cast<const uint8_t *>(m_record.constData());
    RemoteConfig::FormFill fill;
    m_value->setText(QString::number(orvadex::rec::u32At(b, n3::Value)));
    // Both texts are read with the width of their own field, which bounds the read inside the
    // record.
    m_address->setText(NetFields::readText(b, n3::Text40, n3::Text40Width));
    m_name->setText(NetFields::readText(b, n3::Text8, n3::Text8Width));
    fill.done();
    return 0;
}
