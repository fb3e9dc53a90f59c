/*
 * Edits a device's clock, display formats, daylight saving and NTP settings, all held in one
 * binary record. query fetches the record, which comes in a newer or a shorter older form, and
 * notes which; fillForm spreads it over the widgets. writeParam starts from the bytes last read,
 * overwrites those the page edits and sends the whole, so bytes the page does not edit survive. In
 * between, a timer moves the shown clock on. The page changes the clock editors with their signals
 * blocked, because a signal from them counts as an operator's change.
 */
#include "generalpage.h"

#include "common/appconfig.h"
#include "common/model_msghelper.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "common/zklogcategories.h"
#include "device/sdk/qzkadapter.h"
#include "net/zknet.h"
#include "protocol/systemparams.h"
#include "remoteconfig/network/netfields.h"
#include "remoteconfig/network/networkpages.h"
#include "remoteconfig/pageconventions.h"

#include <QCalendarWidget>
#include <QDebug>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <cstring>

namespace t = orvadex::rec::GeneralParam;
using RemoteConfig::listByte;
using RemoteConfig::setListIndex;

namespace {

constexpr int kCameraKind = 4;
constexpr int kRecorderKind3 = 3;
constexpr int kPersianEditionFlag = 22;
constexpr int kTextNoRight = 1482;
// With this bit set in the device's feature word, the server list is asked to include the
// operator's own NTP server.
constexpr uint32_t kUserNtpBit = 1u << 23;
// Indexed by a byte of the record, so the order matters and is not numeric: 15 gives text 1598 and
// 16 gives 1588. fillForm shows entry 0 for values of 30 and above.
constexpr int kInfo133Texts[30] = {1573, 1574, 1575, 1576, 1577, 1578, 1579, 1580, 1581, 1582,
                                   1583, 1584, 1585, 1586, 1587, 1598, 1588, 1589, 1590, 1591,
                                   1592, 1593, 1594, 1595, 1596, 1597, 1599, 1836, 1835, 1592};
// The position is the week byte of the record, so 1769 has to stay fourth although its number is
// out of sequence.
constexpr int kWeekTexts[5] = {149, 150, 151, 1769, 152};
// Indexed by the date format list, so the order must match the texts 146, 147 and 148 there.
const char *const kDateFormats[3] = {"MM/dd/yyyy", "yyyy-MM-dd", "dd/MM/yyyy"};

QDate dateOf(const t::Stamp &s)
{
    return QDate(s.year, s.month, s.day);
}

// Parts out of range give a null time, whose isValid is false; fillForm relies on this to skip it.
QTime timeOf(const t::Stamp &s)
{
    return QTime::isValid(s.hour, s.minute, s.second) ? QTime(s.hour, s.minute, s.second) : QTime();
}

// Without the blocker, the change would reach OnDtnDatetimechangeTime and mark the clock as set by
// the operator. The time overload below exists for the same reason.
void setBlocked(QDateEdit *edit, const QDate &date)
{
    const QSignalBlocker blocker(edit);
    edit->setDate(date);
}

void setBlocked(QTimeEdit *edit, const QTime &time)
{
    const QSignalBlocker blocker(edit);
    edit->setTime(time);
}

// Hour, minute and second lie in three consecutive bytes, so the offset of the hour is enough.
void putTime(uint8_t *b, int hourOffset, const QTime &time)
{
    b[hourOffset] = uint8_t(time.hour());
    b[hourOffset + 1] = uint8_t(time.minute());
    b[hourOffset + 2] = uint8_t(time.second());
}

} // namespace

GeneralPage::GeneralPage(QWidget *parent)
    : ParamDlg(parent)
    , m_record(t::kSize, '\0')
    , m_olderRecord(t::kOldSize, '\0')
    , m_now([] { return QDateTime::currentDateTime(); })
{
    infoLabel()->setText(uiText(kTextTitle));
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    buildForm();
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &GeneralPage::timeAdd);
    connect(m_date, &QDateEdit::dateChanged, this, &GeneralPage::OnTimeChanged);
    // Ticks begin with the page's construction, before any record is read, and simply advance
    // whatever the editors show.
    m_timer->start(kTickMs);
}

// Gives null for an id that buildForm made no label for. initPage uses the result without a check,
// so each id it asks for must have been created there.
QLabel *GeneralPage::rowLabel(int textId) const
{
    return m_labels.value(textId);
}

// Creates the widgets and their layout but leaves the lists empty. initPage fills them, because
// their contents depend on the device and the edition.
void GeneralPage::buildForm()
{
    auto label = [this](int textId) {
        auto *l = new QLabel(uiText(textId), this);
        l->setFixedHeight(23);
        m_labels.insert(textId, l);
        return l;
    };
    auto readOnly = [this] {
        auto *e = new QLineEdit(this);
        e->setReadOnly(true);
        e->setFixedSize(160, 23);
        return e;
    };
    auto list = [](QWidget *parent, int width = 160) {
        auto *c = new ComboBox(parent);
        c->setFixedSize(width, 23);
        return c;
    };

    m_date = new DateEdit(this);
    m_date->setCalendarPopup(true);
    m_date->setFixedSize(160, 23);
    m_time = new TimeEdit(this);
    m_time->setDisplayFormat(QStringLiteral("hh:mm:ss"));
    m_time->setFixedSize(160, 23);
    m_meridiem = readOnly();
    m_meridiem->setFixedWidth(50);
    m_pcTime = new QPushButton(uiText(130), this);
    m_pcTime->setFixedHeight(23);
    m_persian = new QLabel(this);
    m_persian->setObjectName(QStringLiteral("persianDate"));
    m_dateFormat = list(this);
    m_timeFormat = list(this);
    m_info133 = readOnly();
    m_info134 = readOnly();
    m_choice135 = list(this);
    m_choice154 = list(this);
    m_choice1823 = list(this);

    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);
    grid->addWidget(label(128), 0, 0);
    grid->addWidget(m_date, 0, 1);
    grid->addWidget(label(129), 0, 2);
    grid->addWidget(m_time, 0, 3);
    grid->addWidget(m_meridiem, 0, 4);
    grid->addWidget(m_pcTime, 0, 5);
    grid->addWidget(m_persian, 1, 1);
    grid->addWidget(label(131), 2, 0);
    grid->addWidget(m_dateFormat, 2, 1);
    grid->addWidget(label(132), 2, 2);
    grid->addWidget(m_timeFormat, 2, 3);
    grid->addWidget(label(133), 3, 0);
    grid->addWidget(m_info133, 3, 1);
    grid->addWidget(label(134), 3, 2);
    grid->addWidget(m_info134, 3, 3);
    grid->addWidget(label(135), 4, 0);
    grid->addWidget(m_choice135, 4, 1);
    grid->addWidget(label(154), 4, 2);
    grid->addWidget(m_choice154, 4, 3);
    grid->addWidget(label(1823), 5, 0);
    grid->addWidget(m_choice1823, 5, 1);

    m_dst = new GroupBox(this);
    m_dst->setTitle(uiText(136));
    m_dst->setCheckable(true);
    m_dst->setChecked(false);
    m_dstOption = list(m_dst);
    m_dstMode = list(m_dst);
    m_byWeek = new QGroupBox(uiText(139), m_dst);
    m_byDate = new QGroupBox(uiText(142), m_dst);
    auto *weekGrid = new QGridLayout(m_byWeek);
    auto *dateGrid = new QGridLayout(m_byDate);
    // Index 0 is the start of the daylight saving period and 1 its end, here and wherever these
    // arrays are used.
    for (int end = 0; end < 2; ++end) {
        m_weekMonth[end] = list(m_byWeek, 80);
        m_weekWeek[end] = list(m_byWeek, 110);
        m_weekWeekday[end] = list(m_byWeek, 70);
        m_weekTime[end] = new TimeEdit(m_byWeek);
        m_weekTime[end]->setDisplayFormat(QStringLiteral("hh:mm:ss"));
        auto *weekLabel = new QLabel(uiText(end ? 141 : 140), m_byWeek);
        weekGrid->addWidget(weekLabel, end, 0);
        weekGrid->addWidget(m_weekMonth[end], end, 1);
        weekGrid->addWidget(m_weekWeek[end], end, 2);
        weekGrid->addWidget(m_weekWeekday[end], end, 3);
        weekGrid->addWidget(m_weekTime[end], end, 4);
        m_periodDate[end] = new DateEdit(m_byDate);
        m_periodDate[end]->setCalendarPopup(true);
        m_periodTime[end] = new TimeEdit(m_byDate);
        m_periodTime[end]->setDisplayFormat(QStringLiteral("hh:mm:ss"));
        auto *dateLabel = new QLabel(uiText(end ? 141 : 140), m_byDate);
        dateGrid->addWidget(dateLabel, end, 0);
        dateGrid->addWidget(m_periodDate[end], end, 1);
        dateGrid->addWidget(m_periodTime[end], end, 2);
    }
    auto *dstLayout = new QGridLayout(m_dst);
    dstLayout->addWidget(new QLabel(uiText(137), m_dst), 0, 0);
    dstLayout->addWidget(m_dstOption, 0, 1);
    dstLayout->addWidget(new QLabel(uiText(138), m_dst), 1, 0);
    dstLayout->addWidget(m_dstMode, 1, 1);
    dstLayout->addWidget(m_byWeek, 2, 0, 1, 3);
    dstLayout->addWidget(m_byDate, 3, 0, 1, 3);
    dstLayout->setColumnStretch(2, 1);

    m_ntp = new GroupBox(this);
    m_ntp->setTitle(uiText(143));
    m_ntp->setCheckable(true);
    m_ntp->setChecked(false);
    m_server = list(m_ntp, 200);
    // The device keeps the name in a 64-byte field ended by a zero.
    m_serverName = new LineEdit(m_ntp, t::NtpNameWidth - 1);
    m_serverName->setFixedSize(200, 23);
    // Hidden until UserDefined finds the operator's own server selected.
    m_serverName->hide();
    m_zone = list(m_ntp, 330);
    auto *ntpLayout = new QGridLayout(m_ntp);
    ntpLayout->addWidget(new QLabel(uiText(144), m_ntp), 0, 0);
    ntpLayout->addWidget(m_server, 0, 1);
    ntpLayout->addWidget(m_serverName, 0, 2);
    ntpLayout->addWidget(new QLabel(uiText(145), m_ntp), 1, 0);
    ntpLayout->addWidget(m_zone, 1, 1, 1, 2);
    ntpLayout->setColumnStretch(3, 1);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(12, 12, 12, 12);
    page->setSpacing(6);
    page->addWidget(infoLabel());
    page->addLayout(grid);
    page->addWidget(m_dst);
    page->addWidget(m_ntp);
    page->addStretch();
}

bool GeneralPage::persianEdition() const
{
    return AppConfig::editionFlag(kPersianEditionFlag);
}

// Decides which pair of format bytes writeParam stores. Besides kind 3, the low four bits of an
// info byte count: 0x21 qualifies, 0x12 does not.
bool GeneralPage::alternativeFormats() const
{
    const RemoteDeviceBlock *block = deviceBlock();
    return deviceKind == kRecorderKind3
           || (block && (block->info.byte(ZKDevInfoRecord::kAnalogNibble) & 0xF) == 1);
}

// Fills the lists first, then settles what is visible, brings the dependent widgets into line, and
// connects the signals last. The fills are blocked, so the two slot calls before the connections
// are needed to apply the starting choices.
void GeneralPage::initPage()
{
    // The blocker keeps clearing and refilling from looking like an operator's choice. In most of
    // these lists the item's position is the record's byte, so the order of the texts must not
    // change.
    auto fill = [](ComboBox *box, std::initializer_list<int> texts) {
        const QSignalBlocker blocker(box);
        box->clear();
        for (int id : texts)
            box->addItem(uiText(id));
        box->setCurrentIndex(0);
    };
    fill(m_dateFormat, {146, 147, 148});
    fill(m_timeFormat, {1524, 1523});
    // The same stored byte names different texts depending on the list: 0 is 1492 for kind 3, 1512
    // with flag 27, and 1509 otherwise.
    if (deviceKind == kRecorderKind3)
        fill(m_choice135, {1492, 1509, 1512, 1513, 1515, 1516});
    else if (AppConfig::editionFlag(17))
        fill(m_choice135, {1509, 1512, 1513, 1515, 1518, 1492});
    else if (AppConfig::editionFlag(27))
        fill(m_choice135, {1512, 1513, 1515, 1516, 1492});
    else
        fill(m_choice135, {1509, 1512, 1513, 1515, 1516, 1492});
    fill(m_choice154, {1493, 1494});
    fill(m_choice1823, {1493, 1494});
    fill(m_dstOption, {1520, 1521});
    fill(m_dstMode, {139, 142});
    for (int end = 0; end < 2; ++end) {
        fill(m_weekMonth[end], {1553, 1554, 1555, 1556, 1557, 1558, 1559, 1560, 1561, 1562, 1563, 1564});
        fill(m_weekWeek[end], {kWeekTexts[0], kWeekTexts[1], kWeekTexts[2], kWeekTexts[3], kWeekTexts[4]});
        fill(m_weekWeekday[end], {1532, 1533, 1534, 1535, 1536, 1537, 1538});
    }
    {
        const QSignalBlocker blocker(m_zone);
        m_zone->clear();
        m_zone->addItems(GeneralTime::timeZoneCaptions());
        m_zone->setCurrentIndex(0);
    }
    const RemoteDeviceBlock *block = deviceBlock();
    const bool userServer = block && (block->info.word(ZKDevInfoRecord::kFeatureWord416) & kUserNtpBit);
    // Names and codes run in parallel. The combo shows the names, and its position is turned into
    // a code when the record is written.
    m_servers = GeneralTime::serverList(AppConfig::editionFlag(10), AppConfig::editionFlag(11), userServer);
    {
        const QSignalBlocker blocker(m_server);
        m_server->clear();
        m_server->addItems(m_servers.names);
        m_server->setCurrentIndex(0);
    }

    const bool persian = persianEdition();
    // The Persian edition accepts dates from the year 1000 on, the others from 2000 on. Setting
    // the range can move a date that lies outside it, hence the blocker.
    const QDate first = persian ? QDate(1000, 1, 1) : QDate(2000, 1, 1);
    const QDate last(2036, 12, 31);
    for (QDateEdit *edit : {static_cast<QDateEdit *>(m_date), static_cast<QDateEdit *>(m_periodDate[0]),
                            static_cast<QDateEdit *>(m_periodDate[1])}) {
        const QSignalBlocker blocker(edit);
        edit->setDateRange(first, last);
    }
    m_persian->setVisible(persian);
    m_dst->setVisible(!persian);

    const bool camera = deviceKind == kCameraKind;
    for (QWidget *w : {static_cast<QWidget *>(rowLabel(133)), static_cast<QWidget *>(rowLabel(134)),
                       static_cast<QWidget *>(rowLabel(135)), static_cast<QWidget *>(m_info133),
                       static_cast<QWidget *>(m_info134), static_cast<QWidget *>(m_choice135)})
        w->setVisible(!camera);
    const bool model23 = modelCode == 2 || modelCode == 3;
    rowLabel(154)->setVisible(model23);
    m_choice154->setVisible(model23);
    // Stays hidden, yet for the newer form fillForm and writeParam still carry its byte through.
    rowLabel(1823)->hide();
    m_choice1823->hide();
    m_meridiem->hide();

    OnCbnSelchangeDstmode();
    OnCbnSelchangeDateformat();

    // Unique connections let initPage run again without a click or change being handled twice.
    connect(m_pcTime, &QPushButton::clicked, this, &GeneralPage::OnBnClickedButtonPc, Qt::UniqueConnection);
    connect(m_dstMode, &QComboBox::currentIndexChanged, this, &GeneralPage::OnCbnSelchangeDstmode,
            Qt::UniqueConnection);
    connect(m_dst, &QGroupBox::clicked, this, &GeneralPage::OnBnClickedCheckDst, Qt::UniqueConnection);
    // A read switches the group too: the period rows follow whatever changed it.
    connect(m_dst, &QGroupBox::toggled, this, &GeneralPage::OnCbnSelchangeDstmode, Qt::UniqueConnection);
    connect(m_timeFormat, &QComboBox::currentIndexChanged, this, &GeneralPage::OnCbnSelchangeTimeformat,
            Qt::UniqueConnection);
    connect(m_dateFormat, &QComboBox::currentIndexChanged, this, &GeneralPage::OnCbnSelchangeDateformat,
            Qt::UniqueConnection);
    connect(m_server, &QComboBox::currentIndexChanged, this, &GeneralPage::UserDefined, Qt::UniqueConnection);
    connect(m_time, &QTimeEdit::timeChanged, this, &GeneralPage::OnDtnDatetimechangeTime, Qt::UniqueConnection);
    connect(m_date, &QDateEdit::dateChanged, this, &GeneralPage::OnDtnDatetimechangeTime, Qt::UniqueConnection);
}

// Returns the record in the form the device last answered with. Its length and some of its offsets
// depend on m_olderForm, so the two must be used together.
QByteArray GeneralPage::record() const
{
    return m_olderForm ? m_olderRecord : m_record;
}

QDateTime GeneralPage::deviceTime() const
{
    return QDateTime(m_date->date(), m_time->time());
}

QString GeneralPage::persianText(const QDate &date)
{
    const GeneralTime::PersianDate p = GeneralTime::toPersianDate(date.year(), date.month(), date.day());
    return QString::asprintf("%d/%d/%d", p.year, p.month, p.day);
}

// Fetches the current or the default record into a zeroed buffer of the newer size and tells the
// form by the size field of the answer. On failure the page is disabled and the stored records
// keep their earlier contents.
int GeneralPage::query(bool defaults)
{
    QByteArray answer(t::kSize, '\0');
    orvadex::rec::setU32At(reinterpret_cast<uint8_t *>(answer.data()), t::Size, t::kSize);
    ParamQueryExRequest request{};
    request.type = t::kType;
    request.buffer = answer.data();
    request.size = int32_t(answer.size());
    int rc = defaults ? QZKAdapterQueryDefaultParamEx(handle, &request) : QZKAdapterQueryParamEx(handle, &request);
    const uint32_t size = orvadex::rec::u32At(reinterpret_cast<const uint8_t *>(answer.constData()), t::Size);
    if (rc == 0 && size != uint32_t(t::kSize) && size != uint32_t(t::kOldSize)) {
        // Neither form: nothing of it is shown or written back.
        qWarning() << "device time record of" << size << "bytes ignored";
        rc = 1;
    }
    if (rc != 0) {
        setEnabled(false);
        return rc;
    }
    // Keeps the buffer at the newer length even for an older answer, since fillForm reads the
    // alternative format bytes from here in both cases.
    m_record = answer;
    m_olderForm = size == uint32_t(t::kOldSize);
    if (m_olderForm) {
        // Cut to the older length with its size field set to match, so writeParam hands back a
        // record of the form that was received.
        m_olderRecord = answer.left(t::kOldSize);
        orvadex::rec::setU32At(reinterpret_cast<uint8_t *>(m_olderRecord.data()), t::Size, t::kOldSize);
    } else {
        m_olderRecord.fill('\0');
    }
    const auto *b = reinterpret_cast<const uint8_t *>(record().constData());
    qCDebug(lcRemoteConfig).noquote() << "time record," << (m_olderForm ? "older" : "newer") << "form, blocks"
                                    << orvadex::rec::u32At(b, t::TimeBlock) << orvadex::rec::u32At(b, t::NtpBlock) << size;
    // From here on writeParam has real device bytes to start from; before that it refuses.
    m_read = true;
    return 0;
}

// Copies the stored record into the widgets. Several bytes sit at other offsets in the older form,
// so the choice of form runs through the whole method.
void GeneralPage::fillForm(bool withServerName)
{
    const QByteArray current = record();
    const auto *b = reinterpret_cast<const uint8_t *>(current.constData());
    const uint8_t info133 = b[m_olderForm ? t::OldInfo133 : t::Info133];
    m_info133->setText(uiText(info133 < 30 ? kInfo133Texts[info133] : kInfo133Texts[0]));
    m_info134->setText(uiText(b[m_olderForm ? t::OldInfo134 : t::Info134] ? 1484 : 1483));
    setListIndex(m_choice135, b[m_olderForm ? t::OldChoice135 : t::Choice135]);
    setListIndex(m_choice154, b[m_olderForm ? t::OldChoice154 : t::Choice154]);
    if (!m_olderForm)
        setListIndex(m_choice1823, b[t::Choice1823]);

    m_ntp->setChecked(b[t::NtpEnable] != 0);
    // The record holds a server code, not a list position, so it is looked up in m_servers first.
    setListIndex(m_server, GeneralTime::serverIndex(m_servers, b[t::NtpServer]));
    // Called directly because setting the index a list already has emits no signal, and the name
    // field would then keep its old visibility.
    UserDefined(m_server->currentIndex());
    // Loading defaults passes false and so keeps the server name on the page. The older form
    // brings no name, so a normal read empties the field.
    if (withServerName)
        m_serverName->setText(m_olderForm ? QString() : NetFields::readText(b, t::NtpName, t::NtpNameWidth));
    setListIndex(m_zone, b[t::TimeZone]);

    const bool kind3 = deviceKind == kRecorderKind3;
    // The shorter record has no place for the alternative formats; m_record is long enough for
    // their offsets in both forms.
    const auto *full = reinterpret_cast<const uint8_t *>(m_record.constData());
    setListIndex(m_timeFormat, kind3 ? full[t::AltTimeFormat] : b[t::TimeFormat]);
    setListIndex(m_dateFormat, kind3 ? full[t::AltDateFormat] : b[t::DateFormat]);
    OnCbnSelchangeDateformat();

    m_dst->setChecked(b[t::DstEnable] != 0);
    setListIndex(m_dstOption, b[t::DstOption]);
    setListIndex(m_dstMode, b[t::DstMode]);
    setListIndex(m_weekMonth[0], b[t::DstWeekStartMonth]);
    setListIndex(m_weekWeek[0], b[t::DstWeekStartWeek]);
    setListIndex(m_weekWeekday[0], b[t::DstWeekStartWeekday]);
    setListIndex(m_weekMonth[1], b[t::DstWeekEndMonth]);
    setListIndex(m_weekWeek[1], b[t::DstWeekEndWeek]);
    setListIndex(m_weekWeekday[1], b[t::DstWeekEndWeekday]);

    // Invalid date-times in the record leave their editors as they are. The page fills the
    // editors with their signals blocked: only the operator changes the device time.
    const t::Stamp clock = t::clockOf(b);
    if (dateOf(clock).isValid() && timeOf(clock).isValid())
        setDeviceTime(QDateTime(dateOf(clock), timeOf(clock)));
    const t::Stamp periods[2] = {t::dstStartOf(b), t::dstEndOf(b)};
    for (int end = 0; end < 2; ++end) {
        if (!dateOf(periods[end]).isValid() || !timeOf(periods[end]).isValid())
            continue;
        setBlocked(m_periodDate[end], dateOf(periods[end]));
        setBlocked(m_periodTime[end], timeOf(periods[end]));
        // The by-week times come from the same hour, minute and second bytes as the by-date ones,
        // so both editors get the same time.
        setBlocked(m_weekTime[end], timeOf(periods[end]));
    }
    OnCbnSelchangeTimeformat();
    OnCbnSelchangeDstmode();
}

// With the signals blocked OnTimeChanged does not run either, so the Persian date is refreshed
// here.
void GeneralPage::setDeviceTime(const QDateTime &when)
{
    setBlocked(m_date, when.date());
    setBlocked(m_time, when.time());
    if (persianEdition())
        m_persian->setText(persianText(when.date()));
}

// A failed query returns before fill.done() and leaves the page disabled, as query left it; only a
// complete fill enables it again.
int GeneralPage::readParam()
{
    RemoteConfig::FormFill fill;
    const int rc = query(false);
    if (rc != 0)
        return rc;
    fillForm(true);
    fill.done();
    setEnabled(true);
    return 0;
}

// The defaults replace the stored record and so become the base of the next write. The device has
// not been given them yet, which is why the page is marked as modified.
int GeneralPage::loadDefaultParam()
{
    RemoteConfig::FormFill fill;
    const int rc = query(true);
    if (rc != 0)
        return rc;
    fillForm(false);
    fill.done();
    setEnabled(true);
    RemoteConfig::markModified(this);
    return 0;
}

// Returns 1 if nothing was read, -1 if the daylight saving period was refused and the operator
// already told, and otherwise the result of the device call. All edits go into a copy, so a failed
// write leaves the stored record as it was.
int GeneralPage::writeParam()
{
    // Nothing read: no device record to hand back.
    if (!m_read)
        return 1;
    QByteArray out = record();
    auto *b = reinterpret_cast<uint8_t *>(out.data());
    const bool older = m_olderForm;

    const int mode = listByte(m_dstMode, b[t::DstMode]);
    // The by-date period is the one checked; the by-week mode has no full dates to compare.
    if (mode == 1) {
        const QDateTime start(m_periodDate[0]->date(), m_periodTime[0]->time());
        const QDateTime end(m_periodDate[1]->date(), m_periodTime[1]->time());
        if (!GeneralTime::dstPeriodAccepted(start, end)) {
            // The operator corrects the period; nothing of it changes here.
            NetworkPages::showMessage(this, uiText(kTextDstRefused), uiText(kTextNotice));
            return -1;
        }
    }

    b[t::NtpEnable] = m_ntp->isChecked() ? 1 : 0;
    const int server = m_server->currentIndex();
    // With no valid selection the server code that was read stays in place.
    if (server >= 0 && server < m_servers.codes.size())
        b[t::NtpServer] = m_servers.codes.at(server);
    // The limit of one less than the field's width leaves room for the closing zero. The older
    // form gets no name, and query has already set its size.
    if (!older) {
        NetFields::storeText(b, t::NtpName, t::NtpNameWidth, t::NtpNameWidth - 1, m_serverName->text());
        orvadex::rec::setU32At(b, t::Size, t::kSize);
    }
    b[t::TimeZone] = listByte(m_zone, b[t::TimeZone]);

    const QDate date = m_date->date();
    const QTime time = m_time->time();
    // Years count from 2000 in two bytes, low byte first: 2026 is 26, stored as 1A 00. An earlier
    // year, possible in the Persian edition, gives a negative number: 1999 is -1, stored as FF FF.
    const int year = date.year() - 2000;
    b[t::ClockYear] = uint8_t(year & 0xFF);
    b[t::ClockYear + 1] = uint8_t((year >> 8) & 0xFF);
    b[t::ClockMonth] = uint8_t(date.month());
    b[t::ClockDay] = uint8_t(date.day());
    putTime(b, t::ClockHour, time);

    if (alternativeFormats()) {
        // The older form has no place for them.
        if (!older) {
            b[t::AltTimeFormat] = listByte(m_timeFormat, b[t::AltTimeFormat]);
            b[t::AltDateFormat] = listByte(m_dateFormat, b[t::AltDateFormat]);
        }
    } else {
        b[t::TimeFormat] = listByte(m_timeFormat, b[t::TimeFormat]);
        b[t::DateFormat] = listByte(m_dateFormat, b[t::DateFormat]);
    }

    b[t::DstEnable] = m_dst->isChecked() ? 1 : 0;
    b[t::DstOption] = listByte(m_dstOption, b[t::DstOption]);
    b[t::DstMode] = uint8_t(mode);
    // Each mode writes its own fields and leaves the other mode's month, week or date bytes as
    // read. The start and end times are shared, so the last mode written decides them.
    if (mode == 0) {
        b[t::DstWeekStartMonth] = listByte(m_weekMonth[0], b[t::DstWeekStartMonth]);
        b[t::DstWeekStartWeek] = listByte(m_weekWeek[0], b[t::DstWeekStartWeek]);
        b[t::DstWeekStartWeekday] = listByte(m_weekWeekday[0], b[t::DstWeekStartWeekday]);
        b[t::DstWeekEndMonth] = listByte(m_weekMonth[1], b[t::DstWeekEndMonth]);
        b[t::DstWeekEndWeek] = listByte(m_weekWeek[1], b[t::DstWeekEndWeek]);
        b[t::DstWeekEndWeekday] = listByte(m_weekWeekday[1], b[t::DstWeekEndWeekday]);
        putTime(b, t::DstStartHour, m_weekTime[0]->time());
        putTime(b, t::DstEndHour, m_weekTime[1]->time());
    } else if (mode == 1) {
        const QDate start = m_periodDate[0]->date(), end = m_periodDate[1]->date();
        // The period's years have one byte here, unlike the clock's two: 2036 is stored as 36.
        b[t::DstStartYear] = uint8_t((start.year() - 2000) & 0xFF);
        b[t::DstStartMonth] = uint8_t(start.month());
        b[t::DstStartDay] = uint8_t(start.day());
        b[t::DstEndYear] = uint8_t((end.year() - 2000) & 0xFF);
        b[t::DstEndMonth] = uint8_t(end.month());
        b[t::DstEndDay] = uint8_t(end.day());
        putTime(b, t::DstStartHour, m_periodTime[0]->time());
        putTime(b, t::DstEndHour, m_periodTime[1]->time());
    }

    // The older form needs its own lengths for the time and NTP blocks and keeps these two choices
    // at different offsets.
    if (older) {
        orvadex::rec::setU32At(b, t::TimeBlock, t::TimeBlockSize);
        orvadex::rec::setU32At(b, t::NtpBlock, t::OldNtpBlockSize);
        b[t::OldChoice135] = listByte(m_choice135, b[t::OldChoice135]);
        b[t::OldChoice154] = listByte(m_choice154, b[t::OldChoice154]);
    } else {
        b[t::Choice1823] = listByte(m_choice1823, b[t::Choice1823]);
        b[t::Choice135] = listByte(m_choice135, b[t::Choice135]);
        b[t::Choice154] = listByte(m_choice154, b[t::Choice154]);
    }

    const int rc = NetworkPages::setRecord(handle, t::kType, out);
    // Only an accepted record becomes the base of the next write, so that base matches what the
    // device was last given.
    if (rc == 0) {
        if (older)
            m_olderRecord = out;
        else
            m_record = out;
    }
    return rc;
}

void GeneralPage::customEvent(QEvent *event)
{
    if (event->type() == PAGE_MODIFIED_EVENT)
        RemoteConfig::pageEdited(this, kPageIndex);
}

// Adds a second to the shown time instead of reading the PC clock, so the display keeps the
// device's own time: 23:59:59 on 31 December becomes midnight on 1 January. The blocked setters
// keep a tick from counting as an operator's change.
void GeneralPage::timeAdd()
{
    // The date follows the time past midnight.
    const QDateTime next = deviceTime().addSecs(1);
    if (!next.isValid())
        return;
    const QDate before = m_date->date();
    setBlocked(m_date, next.date());
    setBlocked(m_time, next.time());
    // The conversion is needed only when the day changes, not at each tick.
    if (persianEdition() && next.date() != before)
        m_persian->setText(persianText(next.date()));
}

// Index 1 is the twelve-hour format. Hours 0 to 11 show the AM text and 12 to 23 the PM text, so
// midnight is AM and noon PM.
void GeneralPage::refreshMeridiem()
{
    if (m_timeFormat->currentIndex() == 1) {
        m_meridiem->setText(uiText(m_time->time().hour() < 12 ? kTextAm : kTextPm));
        m_meridiem->show();
    } else {
        m_meridiem->hide();
    }
}

void GeneralPage::OnCbnSelchangeTimeformat()
{
    update();
    const bool twelve = m_timeFormat->currentIndex() == 1;
    m_time->setDisplayFormat(twelve ? QStringLiteral("hh:mm:ss a") : QStringLiteral("hh:mm:ss"));
    refreshMeridiem();
}

// The clock and both period dates share one format. An index outside the three formats, such as -1
// from an empty list, leaves them as they are.
void GeneralPage::OnCbnSelchangeDateformat()
{
    update();
    const int index = m_dateFormat->currentIndex();
    if (index < 0 || index > 2)
        return;
    const QString format = QString::fromLatin1(kDateFormats[index]);
    m_date->setDisplayFormat(format);
    m_periodDate[0]->setDisplayFormat(format);
    m_periodDate[1]->setDisplayFormat(format);
}

void GeneralPage::OnDtnDatetimechangeTime()
{
    // The page fills and ticks the editors with their signals blocked: this is the operator.
    refreshMeridiem();
    // The flag lives in the newer record, so in that form it goes out with the next writeParam; a
    // successful query replaces it along with the rest of the record.
    m_record[t::ChangedByOperator] = char(1);
}

// Enables one of the two period groups, or neither while daylight saving is off. It only sets
// states from the current choices, so it can be called at any time and more than once for the same
// change.
void GeneralPage::OnCbnSelchangeDstmode()
{
    // With daylight saving off neither period can be changed.
    const bool on = m_dst->isChecked();
    const bool byDate = m_dstMode->currentIndex() == 1;
    m_byWeek->setEnabled(on && !byDate);
    m_byDate->setEnabled(on && byDate);
}

void GeneralPage::OnBnClickedCheckDst()
{
    OnCbnSelchangeDstmode();
}

// Goes by the code at the list position, since the position of the operator's own server depends
// on how the list was built.
void GeneralPage::UserDefined(int index)
{
    const bool user = index >= 0 && index < m_servers.codes.size()
                      && m_servers.codes.at(index) == t::kUserNtpServer;
    m_serverName->setVisible(user);
}

// Runs for dates changed in the editor itself; setDeviceTime and timeAdd block this signal and
// update the Persian text on their own.
void GeneralPage::OnTimeChanged(const QDate &date)
{
    if (persianEdition())
        m_persian->setText(persianText(date));
}

// Sends the PC's time at once instead of waiting for a save. writeParam takes the whole form, so
// other unsaved edits on the page go to the device with it.
void GeneralPage::OnBnClickedButtonPc()
{
    // Set by hand because setDeviceTime blocks the signals that would otherwise do it.
    m_record[t::ChangedByOperator] = char(1);
    setDeviceTime(m_now());
    refreshMeridiem();
    // Stays 1 if the user may not write, so pcTimeWritten reports that case as a failure too.
    int rc = 1;
    QString text;
    if (!isWriteAllowed()) {
        text = uiText(kTextNoRight);
    } else {
        rc = writeParam();
        // For -1 the text stays empty, because writeParam has already shown its own message about
        // the period.
        if (rc == 0)
            text = uiText(kTextPcTimeSent);
        else if (rc != -1)
            text = uiText(kTextPcTimeRefused);
    }
    if (Model_MsgHelper *helper = Model_ServiceLocator::msgHelper(); helper && !text.isEmpty())
        helper->showText(text);
    emit pcTimeWritten(rc);
}
