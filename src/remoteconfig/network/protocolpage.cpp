/*
 * Edits a table of 16 stream protocol entries through one form that shows a single entry at a
 * time. readParam fetches the whole table into m_entries, showEntry copies the selected entry into
 * the widgets, and storeShown copies the widgets back. Changing the selection stores the entry
 * being left before it shows the next, and writeParam stores the one on show and then sends the
 * full table. m_shown is the entry the widgets currently stand for, or negative when there is
 * none; it can differ from the selector's index for a moment, and storeShown goes by m_shown.
 */
#include "protocolpage.h"
#include "recordbytes.h"

#include "netfields.h"
#include "fieldrefusal.h"
#include "networkpages.h"

#include "common/uitexttable.h"
#include "protocol/netservices.h"
#include "remoteconfig/channel/channelparams.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace pr = orvadex::rec::StreamProtocolParam;

namespace {

constexpr int kProtocolPageRowHeight = 23;
constexpr int kProtocolPageLabelWidth = 100;
constexpr int kWideField = 310;
constexpr int kNarrowField = 150;
constexpr int kProtocolPageRowTexts[6] = {2201, 2202, 2203, 2204, 2205, 2206};
constexpr int kTextMainStream = 2207;
constexpr int kTextSubStream = 2209;
constexpr int kTextTitle = 1631;


QList<QByteArray> zeroEntries()
{
    return QList<QByteArray>(pr::kEntries, QByteArray(pr::kEntrySize, '\0'));
}

} // namespace

ProtocolPage::ProtocolPage(QWidget *parent)
    : ParamDlg(parent)
    , m_entries(zeroEntries())
{
    infoLabel()->setText(uiText(kTextHeading));
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    buildForm();
    // The connections need the widgets, so they come after buildForm.
    connect(m_subStream, &QCheckBox::clicked, this, &ProtocolPage::OnClickSubStream);
    connect(m_selector, &QComboBox::currentIndexChanged, this, &ProtocolPage::OnComboChannelChanged);
}

void ProtocolPage::buildForm()
{
    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    for (int row = 0; row < 6; ++row) {
        auto *label = new QLabel(uiText(kProtocolPageRowTexts[row]), this);
        label->setFixedSize(kProtocolPageLabelWidth, kProtocolPageRowHeight);
        grid->addWidget(label, row, 0);
    }
    m_selector = new ComboBox(this);
    m_selector->setFixedSize(kWideField, kProtocolPageRowHeight);
    grid->addWidget(m_selector, 0, 1);
    // The field holds 15 bytes of text and its zero.
    m_name = new LineEdit(this, pr::NameWidth - 1);
    m_name->setFixedSize(kWideField, kProtocolPageRowHeight);
    grid->addWidget(m_name, 1, 1);

    auto *mainLabel = new QLabel(uiText(kTextMainStream), this);
    mainLabel->setFixedSize(kNarrowField, kProtocolPageRowHeight);
    m_subStream = new CheckBox(this);
    m_subStream->setText(uiText(kTextSubStream));
    m_subStream->setFixedSize(kNarrowField, kProtocolPageRowHeight);
    m_mainType = new ComboBox(this);
    m_subType = new ComboBox(this);
    m_mainPort = new LineEdit(this, 5);
    m_subPort = new LineEdit(this, 5);
    m_mainPath = new LineEdit(this, pr::PathWidth - 1);
    m_subPath = new LineEdit(this, pr::PathWidth - 1);
    // Left is the main stream and right the sub stream. Pair i goes to grid row i + 2, below the
    // selector and the name, so the ports at i = 2 stand in row 4 beside label text 2205.
    const QList<QPair<QWidget *, QWidget *>> pairs{
        {mainLabel, m_subStream}, {m_mainType, m_subType}, {m_mainPort, m_subPort}, {m_mainPath, m_subPath}};
    for (int i = 0; i < pairs.size(); ++i) {
        auto *box = new QHBoxLayout;
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(10);
        pairs[i].first->setFixedSize(kNarrowField, kProtocolPageRowHeight);
        pairs[i].second->setFixedSize(kNarrowField, kProtocolPageRowHeight);
        box->addWidget(pairs[i].first);
        box->addWidget(pairs[i].second);
        box->addStretch();
        grid->addLayout(box, i + 2, 1);
    }

    m_example = new QLabel(tr("Example:[Type]://[IP Address]:[port]:[Resource Path]\nrtsp://192.168.1.64:554/resourcesPath\n"), this);
    m_example->setObjectName(QStringLiteral("example"));

    auto *form = new QHBoxLayout;
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(0);
    form->addSpacing(40);
    form->addLayout(grid);
    form->addStretch();
    auto *example = new QHBoxLayout;
    example->setContentsMargins(0, 0, 0, 0);
    example->setSpacing(0);
    example->addSpacing(40);
    example->addWidget(m_example);
    example->addStretch();
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(12, 12, 12, 12);
    page->setSpacing(0);
    page->addSpacing(6);
    page->addWidget(infoLabel());
    page->addSpacing(30);
    page->addLayout(form);
    page->addSpacing(20);
    page->addLayout(example);
    page->addStretch();
}

void ProtocolPage::initPage()
{
    // Clearing and adding items changes the current index; blocked, this does not run
    // OnComboChannelChanged on a half-filled list.
    const QSignalBlocker block(m_selector);
    m_selector->clear();
    // Entries are numbered from 1 for the operator, while the item index and m_entries count from
    // 0.
    for (int i = 1; i <= pr::kEntries; ++i)
        m_selector->addItem(uiText(kTextEntry) + QString::number(i));
    for (ComboBox *box : {m_mainType, m_subType}) {
        box->clear();
        // Each type box has one item, so 0 is the only type byte that can be chosen here.
        box->addItem(uiText(kTextType), 0);
    }
    m_mainPath->setAlignment(Qt::AlignLeft);
    m_subPath->setAlignment(Qt::AlignLeft);
    OnClickSubStream();
}

// Called directly as well as by the click, because QCheckBox::clicked is not emitted by
// setChecked.
void ProtocolPage::OnClickSubStream()
{
    const bool on = m_subStream->isChecked();
    m_subType->setEnabled(on);
    m_subPort->setEnabled(on);
    m_subPath->setEnabled(on);
}

void ProtocolPage::OnComboChannelChanged(int nCurrentIndex)
{
    // A cleared selector reports -1, and the entry already on show needs no reload, which would
    // drop its unsaved edits.
    if (nCurrentIndex < 0 || nCurrentIndex == m_shown)
        return;
    // The edits of the entry left stay with it; a port that is no port keeps the operator there.
    if (m_shown >= 0 && !storeShown()) {
        // Putting the selector back would emit the same signal again, so it is blocked. The form
        // still shows the refused entry, and m_shown has not moved.
        const QSignalBlocker block(m_selector);
        m_selector->setCurrentIndex(m_shown);
        return;
    }
    showEntry();
}

void ProtocolPage::showEntry()
{
    // On the first showing the selector may have no current item; the first entry is taken then,
    // without a signal.
    if (m_shown < 0 && m_selector->currentIndex() < 0 && m_selector->count() > 0) {
        const QSignalBlocker block(m_selector);
        m_selector->setCurrentIndex(0);
    }
    const int at = m_selector->currentIndex();
    if (at < 0 || at >= m_entries.size())
        return;
    // Set before the widgets are filled, so that from here on the form belongs to this entry.
    m_shown = at;
    const QByteArray &e = m_entries.at(at);
    const uint8_t *b = bytesOf(e);
    // The former state is put back at the end, since this runs both on a change of entry and
    // inside readParam, which raises editArmed itself.
    const bool armed = editArmed;
    editArmed = false;
    m_name->setText(NetFields::readText(b, pr::Name, pr::NameWidth));
    m_subStream->setChecked(b[pr::SubStreamEnabled] != 0);
    OnClickSubStream();
    // A type outside the list leaves its box without a current item; it goes back as read.
    m_mainType->setCurrentIndex(b[pr::MainType] < m_mainType->count() ? b[pr::MainType] : -1);
    m_subType->setCurrentIndex(b[pr::SubType] < m_subType->count() ? b[pr::SubType] : -1);
    m_mainPort->setText(QString::number(orvadex::rec::u32At(b, pr::MainPort)));
    m_subPort->setText(QString::number(orvadex::rec::u32At(b, pr::SubPort)));
    m_mainPath->setText(NetFields::readText(b, pr::MainPath, pr::PathWidth));
    m_subPath->setText(NetFields::readText(b, pr::SubPath, pr::PathWidth));
    editArmed = armed;
}

// Works on a copy of the entry and puts it back only at the end, so a refused port leaves the
// stored entry whole. With no entry on show there is nothing to store, and that counts as success.
bool ProtocolPage::storeShown()
{
    if (m_shown < 0 || m_shown >= m_entries.size())
        return true;
    QByteArray e = m_entries.at(m_shown);
    uint8_t *b = bytesOf(e);
    // A port is checked when the operator typed it or put its stream to use (named the entry,
    // ticked the sub stream): a value the device holds for a stream nobody uses (port 0) goes
    // back as read and never keeps the operator on the entry.
    const bool named = !NetFields::readText(b, pr::Name, pr::NameWidth).isEmpty();
    const bool sub = m_subStream->isChecked();
    const auto portOf = [&](LineEdit *field, int offset, bool putToUse, uint32_t *port) {
        // With a stored sub port of 0, the sub stream off and the field still showing "0", the
        // result is Keep and the port is not parsed. Once the sub stream is newly ticked, the same
        // "0" goes to portField for checking.
        if (!putToUse && field->text() == QString::number(orvadex::rec::u32At(b, offset)))
            return NetworkPages::PortField::Keep;
        return NetworkPages::portField(this, field, port);
    };
    const QString portLabel = uiText(kProtocolPageRowTexts[4]);
    uint32_t mainPort = 0;
    // The main stream is put to use when an entry without a stored name now has one.
    const NetworkPages::PortField mainState = portOf(m_mainPort, pr::MainPort, !named && !m_name->text().isEmpty(), &mainPort);
    if (mainState == NetworkPages::PortField::Refuse) {
        NetworkPages::refuseField(this, uiText(kTextTitle), portLabel, uiText(NetworkPages::kTextBadPort), m_mainPort);
        return false;
    }
    uint32_t subPort = 0;
    // The record's flag still has its old value here, as it is overwritten only further down; that
    // is how a new tick is recognised.
    const NetworkPages::PortField subState = portOf(m_subPort, pr::SubPort, sub && !b[pr::SubStreamEnabled], &subPort);
    if (subState == NetworkPages::PortField::Refuse) {
        NetworkPages::refuseField(this, uiText(kTextTitle), portLabel, uiText(NetworkPages::kTextBadPort), m_subPort);
        return false;
    }
    // Both ports have passed by now; from here on nothing can refuse the entry.
    b[pr::SubStreamEnabled] = sub ? 1 : 0;
    if (m_mainType->currentIndex() >= 0)
        b[pr::MainType] = uint8_t(m_mainType->currentIndex());
    if (m_subType->currentIndex() >= 0)
        b[pr::SubType] = uint8_t(m_subType->currentIndex());
    if (mainState == NetworkPages::PortField::Take)
        orvadex::rec::setU32At(b, pr::MainPort, mainPort);
    // Without a sub stream the port cannot be changed: it keeps the device's value.
    if (subState == NetworkPages::PortField::Take)
        orvadex::rec::setU32At(b, pr::SubPort, subPort);
    NetFields::storeText(b, pr::Name, pr::NameWidth, pr::NameWidth - 1, m_name->text());
    NetFields::storeText(b, pr::MainPath, pr::PathWidth, pr::PathWidth - 1, m_mainPath->text());
    NetFields::storeText(b, pr::SubPath, pr::PathWidth, pr::PathWidth - 1, m_subPath->text());
    // The edit is kept in the table only; the device gets it with the next writeParam.
    m_entries[m_shown] = e;
    return true;
}

int ProtocolPage::readParam()
{
    if (!handle)
        return 1;
    // A separate list takes the answer, so a failed or short read leaves the entries and their
    // edits in place.
    QList<QByteArray> read;
    const int rc = ChannelParams::queryList(handle, pr::kType, pr::kEntrySize, pr::kEntries, false, &read);
    // The table has exactly 16 entries: a shorter answer is no answer.
    if (rc != 0 || read.size() != pr::kEntries) {
        setEnabled(false);
        // A short answer comes with code 0, which would look like success to the caller, so it is
        // turned into 1.
        return rc != 0 ? rc : 1;
    }
    m_entries = read;
    m_readOnce = true;
    const int keep = m_shown;
    // The widgets still show the old entry. Marking none as shown keeps those old texts from being
    // stored over the table just read.
    m_shown = -1;
    if (keep >= 0) {
        const QSignalBlocker block(m_selector);
        // Restores the entry the operator was on, so a reload does not jump back to the first.
        m_selector->setCurrentIndex(keep);
    }
    showEntry();
    editArmed = true;
    setEnabled(true);
    return 0;
}

int ProtocolPage::loadDefaultParam()
{
    return 0;
}

int ProtocolPage::writeParam()
{
    // The entry on show has not been stored by a selection change, so it is taken over first; a
    // refused port ends the save before anything is sent.
    if (!storeShown())
        return 1;
    // Nothing was read: there are no device entries to send back.
    if (!handle || !deviceBlock() || !m_readOnce)
        return 1;
    ChannelParams::Records records;
    // All 16 entries go out together, including those edited earlier and left again.
    records.items = m_entries;
    return ChannelParams::send(handle, pr::kType, records);
}

void ProtocolPage::customEvent(QEvent *event)
{
    if (event->type() == PAGE_MODIFIED_EVENT)
        RemoteConfig::pageEdited(this, kPageIndex);
}
