/*
 * Fills a form of read-only rows from the device's information record. The constructor builds
 * every row, initPage() takes out the ones that the language, edition flags, device kind or model
 * exclude, and readParam() queries the record and writes it into the fields. Row numbers passed to
 * field() and hideRow() count from 1, one above the array index. Hiding is one-way: nothing here
 * puts a row back into the form.
 */
#include "infopage.h"

#include "common/appconfig.h"
#include "common/uitexttable.h"
#include "device/sdk/qzkadapter.h"
#include "net/zknet.h"
#include "protocol/netparams.h"
#include "protocol/systemparams.h"
#include "remoteconfig/network/netfields.h"
#include "remoteconfig/network/networkpages.h"
#include "remoteconfig/changetracking.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <cstring>

namespace di = orvadex::rec::DeviceInfoParam;
namespace nw = orvadex::rec::network;

namespace {
constexpr int kRowTexts[InFoPage::kRows] = {216, 215, 204, 218, 219, 217, 207, 208, 209, 210, 211, 212, 213, 214, 220};
constexpr int kSerialMaxChars = 38;
constexpr int kInFoPageCameraKind = 4;
constexpr int kLanguageHidingSerial = 2;
constexpr int kDeviceNumberShown = 228;

// Without a configuration object the setting counts as 1, which keeps row 15 from being hidden for
// its language.
uint languageSetting()
{
    const AppConfig *config = AppConfig::instance();
    return config ? config->languageCurrent.value() : 1u;
}

// The record's header arrives whole; a shorter or longer answer fills what fits.
void copyHeader(const char *data, int length, intptr_t self)
{
    auto *record = reinterpret_cast<QByteArray *>(self);
    if (!record || !data || length <= 0)
        return;
    // The record keeps the size the constructor gave it, so the fixed offsets in showRecord() stay
    // inside it; a short answer leaves the remaining bytes as readParam() set them.
    std::memcpy(record->data(), data, size_t(qMin(length, int(record->size()))));
}
} // namespace

InFoPage::InFoPage(QWidget *parent)
    : ParamDlg(parent)
    , m_record(di::kSize, '\0')
{
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    infoLabel()->setText(uiText(kTextTitle));
    m_form = new QFormLayout;
    m_form->setContentsMargins(8, 8, 8, 8);
    m_form->setSpacing(0);
    m_form->setHorizontalSpacing(5);
    m_form->setVerticalSpacing(15);
    for (int r = 0; r < kRows; ++r) {
        m_labels[size_t(r)] = new QLabel(uiText(kRowTexts[r]), this);
        m_labels[size_t(r)]->setFixedSize(150, 23);
        auto *field = new QLineEdit(this);
        field->setReadOnly(true);
        field->setFixedSize(180, 23);
        m_fields[size_t(r)] = field;
        m_form->addRow(m_labels[size_t(r)], field);
    }
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(12, 12, 12, 12);
    page->setSpacing(0);
    page->addSpacing(6);
    page->addWidget(infoLabel());
    page->addSpacing(15);
    page->addLayout(m_form);
    page->addStretch();
}

void InFoPage::hideRow(int row)
{
    const size_t i = size_t(row - 1);
    // initPage() may ask for the same row twice: with flags 10 and 11 both set, rows 2, 10 and 14
    // come up in both blocks. The second call must not touch the layout again.
    if (m_hidden[i])
        return;
    m_hidden[i] = true;
    // Leaving the layout does not hide a widget. Label and field remain children of the page, so
    // both also need hide().
    m_form->removeWidget(m_labels[i]);
    m_form->removeWidget(m_fields[i]);
    m_labels[i]->hide();
    m_fields[i]->hide();
}

void InFoPage::initPage()
{
    if (languageSetting() == kLanguageHidingSerial)
        hideRow(15);
    const RemoteDeviceBlock *block = deviceBlock();
    // This block stands apart from the chain below and adds to it: flag 10 alone takes out rows 2,
    // 10 and 14, and the last branch below then also takes out row 9.
    if (AppConfig::editionFlag(10)) {
        hideRow(2);
        hideRow(10);
        // Row 1 survives this block only when a device block exists and its bit is set; a missing
        // block hides the row too.
        if (!(block && block->info.bit(kDeviceNumberShown, 2)))
            hideRow(1);
        hideRow(14);
    }
    // Exactly one of the three branches runs, and flag 11 wins over flag 18 when both are set.
    if (AppConfig::editionFlag(11)) {
        for (int row : {14, 1, 2, 10})
            hideRow(row);
    } else if (AppConfig::editionFlag(18)) {
        for (int row : {1, 9, 14})
            hideRow(row);
        if (deviceKind == kInFoPageCameraKind && sdCardPageShow == 0)
            hideRow(10);
    } else {
        hideRow(9);
        if (modelCode == 2 || modelCode == 3)
            for (int row : {7, 10, 11, 12, 13})
                hideRow(row);
        hideRow(14);
    }
}

bool InFoPage::serialShown(const QString &text)
{
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9-]+$"));
    return !text.isEmpty() && text.size() <= kSerialMaxChars && allowed.match(text).hasMatch();
}

// Writes hidden rows as well, since their fields still exist. Only the serial's text decides here
// whether its row is shown.
void InFoPage::showRecord()
{
    const auto *b = reinterpret_cast<const uint8_t *>(m_record.constData());
    auto text = [&](int off, int width) { return NetFields::readText(b, off, width); };
    // Padded with zeros to six characters: 42 shows as 000042, while 1234567 keeps all its digits.
    field(1)->setText(QString::asprintf("%06d", int32_t(orvadex::rec::u32At(b, di::Number))));
    field(2)->setText(text(di::Text4, di::TextWidth));
    field(3)->setText(text(di::Text45, di::TextWidth));
    field(4)->setText(text(di::Text153, di::TextWidth));
    field(5)->setText(text(di::Text117, di::TextWidth));
    field(6)->setText(text(di::Text189, di::TextWidth));
    field(7)->setText(text(di::Address, di::AddressWidth));
    field(8)->setText(text(di::Text81, di::TextWidth));
    field(9)->setText(text(di::Text256, di::TextWidth));
    field(10)->setText(text(di::Text292, di::Text292Width));
    field(11)->setText(uiText(b[di::Flag44] ? kTextYes : kTextNo));
    field(12)->setText(QString::number(orvadex::rec::u32At(b, di::Port248)));
    field(13)->setText(QString::number(orvadex::rec::u32At(b, di::Port252)));
    field(14)->setText(QString::number(orvadex::rec::u32At(b, di::Word244)));
    const QString serial = text(di::Serial, di::SerialWidth);
    if (serialShown(serial))
        field(15)->setText(serial);
    else
        hideRow(15);
}

// Replaces three rows only, so it has to run after showRecord(), which would otherwise put the
// first record's values back.
void InFoPage::showNetworkRecord(const QByteArray &network)
{
    const auto *b = reinterpret_cast<const uint8_t *>(network.constData());
    field(7)->setText(NetFields::ipv4Text(b + nw::IpAddress));
    field(12)->setText(QString::number(orvadex::rec::u32At(b, nw::MediaPort)));
    field(13)->setText(QString::number(orvadex::rec::u32At(b, nw::WebPort)));
}

int InFoPage::readParam()
{
    // Cleared first so that a short answer cannot leave text of an earlier read behind. The size
    // word follows, because the fill would wipe it.
    m_record.fill('\0');
    orvadex::rec::setU32At(reinterpret_cast<uint8_t *>(m_record.data()), di::Size, di::kSize);
    ParamQueryRequest request{};
    request.type = di::kType;
    request.headerSize = di::kSize;
    request.headerCallback = &copyHeader;
    // copyHeader() gets the address of m_record back through this value. showRecord() relies on
    // the callback having filled the record by the time the query returns 0.
    request.userValue = reinterpret_cast<intptr_t>(&m_record);
    const int rc = QZKAdapterQueryParam(handle, &request);
    if (rc != 0) {
        // After a failed query showRecord() is skipped, so the fields it fills are not cleared;
        // the page is only disabled.
        setEnabled(false);
    } else {
        showRecord();
        editArmed = true;
        setEnabled(true);
    }
    // Cameras of this edition report their address and ports in the network record.
    if (deviceKind == kInFoPageCameraKind && AppConfig::editionFlag(18)) {
        // This query runs whatever the first one returned. If it fails, the rows stay as they are,
        // and its result does not change the return value, which is that of the first query.
        QByteArray network(nw::kSize, '\0');
        if (NetworkPages::queryRecord(handle, nw::kType, &network, false) == 0)
            showNetworkRecord(network);
    }
    return rc;
}

int InFoPage::loadDefaultParam()
{
    return 0;
}

int InFoPage::writeParam()
{
    // The device's own information is read-only: nothing goes back.
    return 0;
}
