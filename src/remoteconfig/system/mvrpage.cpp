/*
 * Shows one vehicle recorder record as five lists, a text and a number, and writes it back.
 * initPage() fills the lists, readParam() then selects from them, and writeParam() stores the form
 * over the record last read, which is why it refuses to run before a read has succeeded. The table
 * kChoiceBytes ties each list to its byte for both directions, so the two cannot drift apart.
 */
#include "mvrpage.h"

#include "common/uitexttable.h"
#include "protocol/periphparams.h"
#include "protocol/records.h"
#include "remoteconfig/channel/channelparams.h"
#include "remoteconfig/changetracking.h"
#include "remoteconfig/network/netfields.h"
#include "remoteconfig/network/networkpages.h"
#include "remoteconfig/pageconventions.h"

#include <QGridLayout>
#include <QLabel>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <limits>

namespace mv = orvadex::rec::MvrParam;

namespace {
constexpr int kMvrPageRowTexts[] = {2102, 2103, 2104, 2105, 2106, 2107, 2108};
constexpr int kSwitchTexts[] = {1493, 1494};
// The position in this table is the value of the record's choice byte, so the texts must keep
// their order: byte 2 shows text 1515.
constexpr int kRow6Texts[mv::kChoices] = {1493, 1512, 1515, 1516, 1517, 1518, 2109, 2110, 1519};
// Record bytes of the choice rows 1 to 4 and 6.
constexpr int kChoiceBytes[MvrPage::kChoiceRows] = {mv::Switch1, mv::Switch2, mv::Switch3, mv::Source, mv::Choice};
// Index into m_choices and kChoiceBytes, not the place on the page: the text field stands between,
// so this list is in grid row 5 counted from 0.
constexpr int kRow6 = 4;
constexpr int kSourceRow = 3;
constexpr int kNumberDigits = 10;
constexpr int kPageMargin = 12;
constexpr int kMvrPageRowIndent = 10;
constexpr int kMvrPageLabelWidth = 100;
constexpr int kMvrPageLabelGap = 10;
constexpr int kMvrPageRowGap = 10;
} // namespace

MvrPage::MvrPage(QWidget *parent)
    : ParamDlg(parent)
    , m_record(mv::kSize, '\0')
{
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    infoLabel()->setText(uiText(kTextTitle));
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(kPageMargin, kPageMargin, kPageMargin, kPageMargin);
    page->setSpacing(0);
    page->addSpacing(10);
    page->addWidget(infoLabel());
    page->addSpacing(20);
    for (auto &box : m_choices) {
        box = new ComboBox(this);
        box->setFixedSize(150, 23);
    }
    // The text field holds what the record's 36 bytes take with their end mark.
    m_text = new LineEdit(this, mv::TextWidth - 1);
    m_text->setFixedSize(150, 23);
    m_number = new LineEdit(this, kNumberDigits);
    m_number->setFixedSize(150, 23);
    // Ten digits are enough for 4294967295 but also let 9999999999 through; writeParam() checks
    // the upper limit.
    m_number->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,10}")), m_number));
    // Page order from top to bottom, matching kMvrPageRowTexts entry by entry.
    QWidget *inputs[] = {m_choices[0], m_choices[1], m_choices[2], m_choices[3], m_text, m_choices[kRow6], m_number};
    // Labels in one column as wide as the widest, with room between them and their inputs, as
    // the other pages lay out their rows.
    auto *rows = new QGridLayout;
    rows->setContentsMargins(kMvrPageRowIndent, 0, 0, 0);
    rows->setHorizontalSpacing(kMvrPageLabelGap);
    rows->setVerticalSpacing(kMvrPageRowGap);
    for (int row = 0; row < 7; ++row) {
        rows->addWidget(RemoteConfig::formLabel(uiText(kMvrPageRowTexts[row]), this, kMvrPageLabelWidth), row, 0);
        rows->addWidget(inputs[row], row, 1);
    }
    rows->setColumnStretch(2, 1);
    page->addLayout(rows);
    page->addStretch();
}

void MvrPage::initPage()
{
    for (int row = 0; row < kChoiceRows; ++row) {
        ComboBox *box = m_choices[size_t(row)];
        // Cleared first, so that a second call does not double the entries.
        box->clear();
        if (row == kSourceRow) {
            box->addItem(QStringLiteral("GPS"));
            box->addItem(QStringLiteral("Sensor"));
        } else if (row == kRow6) {
            for (int text : kRow6Texts)
                box->addItem(uiText(text));
        } else {
            for (int text : kSwitchTexts)
                box->addItem(uiText(text));
        }
        box->setCurrentIndex(0);
    }
}

// Reads into a local record and takes it over on success, so a failed read leaves both the last
// good record and the form as they were.
int MvrPage::readParam()
{
    QByteArray record(mv::kSize, '\0');
    const int rc = NetworkPages::queryRecord(handle, mv::kType, &record, false);
    if (rc != 0)
        return rc;
    m_record = record;
    m_read = true;
    const auto *b = reinterpret_cast<const uint8_t *>(m_record.constData());
    RemoteConfig::FormFill fill;
    for (int row = 0; row < kChoiceRows; ++row)
        RemoteConfig::setListIndex(m_choices[size_t(row)], b[kChoiceBytes[row]]);
    m_text->setText(NetFields::readText(b, mv::Text, mv::TextWidth));
    m_number->setText(QString::number(orvadex::rec::u32At(b, mv::Number)));
    fill.done();
    return 0;
}

// Returns 1 without a record, -1 for a number that is too large, and otherwise the result of the
// send.
int MvrPage::writeParam()
{
    // Without a record from the device its size word and reserved bytes are unknown.
    if (!m_read)
        return 1;
    // No number (or letters) is 0; a number the record's 32 bits cannot hold is refused rather
    // than cut.
    bool isNumber = false;
    // Read as 64 bits so that the excess can be seen: 4294967296 parses and is refused, while an
    // empty field fails to parse and becomes 0. The check comes before the record is changed.
    const qulonglong value = m_number->text().trimmed().toULongLong(&isNumber, 10);
    if (isNumber && value > std::numeric_limits<uint32_t>::max()) {
        NetworkPages::showMessage(this, uiText(NetworkPages::kTextBadNumber), uiText(kTextTitle));
        return -1;
    }
    const uint32_t number = isNumber ? uint32_t(value) : 0;
    auto *b = reinterpret_cast<uint8_t *>(m_record.data());
    // The old byte is handed in along with the list, as the value the record held before.
    for (int row = 0; row < kChoiceRows; ++row)
        b[kChoiceBytes[row]] = RemoteConfig::listByte(m_choices[size_t(row)], b[kChoiceBytes[row]]);
    NetFields::storeText(b, mv::Text, mv::TextWidth, mv::TextWidth - 1, m_text->text());
    orvadex::rec::setU32At(b, mv::Number, number);
    return NetworkPages::setRecord(handle, mv::kType, m_record);
}

void MvrPage::customEvent(QEvent *event)
{
    if (event->type() == PAGE_MODIFIED_EVENT)
        RemoteConfig::pageEdited(this, kPageIndex);
}
