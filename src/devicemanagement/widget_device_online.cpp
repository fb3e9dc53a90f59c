/*
 * Looks for devices on the LAN, lists the answers in a table with a detail pane, and passes the
 * chosen rows to the caller. The adapter sends each answer to this widget as a custom event;
 * parseSearchRecord checks it, the table model takes it as a row, and a FoundDeviceInfo copy is
 * kept in m_records. An empty payload or the limit timer ends the search, which binds the table
 * and enables the buttons. The detail pane and the settings form look a table row up in m_records,
 * so model and records are emptied together. A new search therefore runs stopSearch, clearResults
 * and startSearch in that order.
 */
#include "widget_device_online.h"

#include "common/appconfig.h"
#include "common/model_msghelper.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkdevicesmodel.h"
#include "db/zkonlinedevicesmodel.h"
#include "device/sdk/qzkadapter.h"
#include "device/sdk/zkevents.h"
#include "device/session/zkdevice.h"
#include "protocol/netsettings.h"
#include "protocol/records.h"
#include "widgets/dialog_base.h"
#include "widgets/widget_device_modify.h"
#include "widgets/zkitemdelegate.h"
#include "widgets/zktableview.h"

#include <QComboBox>
#include <QDebug>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSizeGrip>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cstring>

namespace {

constexpr int kDetailsTitle = 992;
constexpr int kRefreshText = 993;
constexpr int kSearchingText = 8012;
constexpr int kExitText = 994;
constexpr int kAddSelectedText = 995;
constexpr int kIpText = 997;
constexpr int kPortText = 998;
constexpr int kMaskText = 999;
constexpr int kMacText = 1000;
constexpr int kWebPortText = 1001;
constexpr int kDeviceTypeText = 1002;
constexpr int kDeviceNameText = 1005;
constexpr int kChannelsText = 1003;
constexpr int kVersionText = 1004;
constexpr int kLoginTypeText = 2169;
constexpr int kAllStoredText = 1006;
constexpr int kNothingSelectedText = 1007;
constexpr int kSettingsTitle = 937;
constexpr int kSettingsDoneText = 649;
constexpr int kSettingsFailedText = 1778;

constexpr int kDeviceNameFlag = 11;
constexpr int kPartnerFlag = 15;
constexpr int kP2pFlag = 18;
constexpr int kSecondFamilyFlag = 43;
constexpr int kSearchMode4Flag = 59;
constexpr int kSearchMode6Flag = 66;
constexpr int kIpOnlyFlag = 67;

constexpr int kAddressMayChange = 2;
constexpr int kOnlineTableWidth = 450;
constexpr int kOnlineTableHeight = 427;
constexpr int kOnlineNameColumn = 5;
constexpr int kOnlineNarrowestColumn = 40;
constexpr int kOnlineMargin = 10;
constexpr int kOnlineSpacing = 6;
const char kSecondFamilyType[] = "RM-DVR";

namespace sr = orvadex::rec::search;

// A text field that must end inside its width; false when it runs to the end.
bool boundedText(const QByteArray &record, int offset, int width, QString *out)
{
    // The caller must have made sure that offset + width lies inside the record; parseSearchRecord
    // does so by its size check. strnlen then reads at most width bytes. In a field 16 wide, 15
    // characters and a zero pass, while 16 characters without a zero give n == 16 and are refused.
    const char *p = record.constData() + offset;
    const size_t n = strnlen(p, size_t(width));
    if (n >= size_t(width))
        return false;
    *out = QString::fromLatin1(p, qsizetype(n));
    return true;
}

// The style sheet gives every widget a background, and a styled size grip then draws only that:
// this one draws its ridges itself, so that the operator sees where the window can be resized.
class VisibleSizeGrip : public QSizeGrip
{
public:
    static constexpr int kSide = 16;
    static constexpr int kRidges = 3;
    static constexpr int kRidgeStep = 4;

    explicit VisibleSizeGrip(QWidget *parent)
        : QSizeGrip(parent)
    {
        setFixedSize(kSide, kSide);
    }

protected:
    // The base class is not called, so neither the style's own grip nor its background is painted
    // here.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor ridge = palette().color(QPalette::WindowText);
        const QColor shadow = palette().color(QPalette::Shadow);
        // With a side of 16 both edges lie at 14.5, and the shadow, one pixel further, ends at
        // 15.5. The reaches are 4, 8 and 12, so the longest ridge starts at 2.5 and everything
        // stays inside the widget. A larger kRidges or kRidgeStep needs a larger kSide.
        const qreal right = width() - 1.5;
        const qreal bottom = height() - 1.5;
        for (int i = 1; i <= kRidges; ++i) {
            const qreal reach = i * kRidgeStep;
            // The shadow goes first, so that the ridge lies on top where the two touch.
            painter.setPen(QPen(shadow, 1.0));
            painter.drawLine(QPointF(right - reach + 1, bottom + 1), QPointF(right + 1, bottom - reach + 1));
            painter.setPen(QPen(ridge, 1.0));
            painter.drawLine(QPointF(right - reach, bottom), QPointF(right, bottom - reach));
        }
    }
};

} // namespace

// Builds the window and starts the first search before it returns: refresh() is the last statement
// because it uses the model, the buttons, the detail fields and the timer.
Widget_Device_Online::Widget_Device_Online(int searchFamily, QWidget *parent)
    : Widget_DialogBase(parent)
    , m_table(new ZkTableView(this))
    , m_model(Model_ServiceLocator::onlineDevicesModelRetranslated())
    , m_refresh(new QPushButton(this))
    , m_exit(new QPushButton(this))
    , m_add(new QPushButton(this))
    , m_searchLimit(new QTimer(this))
    , m_searchFamily(searchFamily)
{
    setObjectName(QStringLiteral("Widget_Device_Online"));
    // Other methods use m_model without a null check, so a model must exist from here on. When the
    // service locator has none, a private one is made, with this widget as its parent so that it
    // is deleted along with it.
    if (!m_model) {
        m_model = new ZKOnlineDevicesModel(this);
        m_model->retranslateHeaders();
        m_ownModel = true;
    }
    // The design size is the smallest; the operator may make the window larger for long names.
    setMinimumSize(kWidth, kHeight);
    resize(kWidth, kHeight);
    m_table->setObjectName(QStringLiteral("OnlineTableView"));
    m_table->setMinimumSize(kOnlineTableWidth, kOnlineTableHeight);
    m_table->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setShowGrid(false);
    m_table->horizontalHeader()->setDefaultSectionSize(100);
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_table->verticalHeader()->hide();

    auto *details = new QGroupBox(uiText(kDetailsTitle), this);
    auto *grid = new QGridLayout(details);
    grid->setVerticalSpacing(6);
    m_ip = detailRow(grid, 0, uiText(kIpText));
    m_p2p = detailRow(grid, 1, QStringLiteral("P2P ID"));
    auto *loginLabel = new QLabel(uiText(kLoginTypeText), details);
    m_loginTypeBox = new QComboBox(details);
    m_loginTypeBox->setObjectName(QStringLiteral("combobox"));
    grid->addWidget(loginLabel, 2, 0);
    grid->addWidget(m_loginTypeBox, 2, 1);
    m_port = detailRow(grid, 3, uiText(kPortText));
    m_mask = detailRow(grid, 4, uiText(kMaskText));
    m_mac = detailRow(grid, 5, uiText(kMacText));
    m_webPort = detailRow(grid, 6, uiText(kWebPortText));
    m_deviceName = detailRow(grid, 7, uiText(AppConfig::editionFlag(kDeviceNameFlag) ? kDeviceNameText : kDeviceTypeText));
    m_channels = detailRow(grid, 8, uiText(kChannelsText));
    m_version = detailRow(grid, 9, uiText(kVersionText));
    // The empty row below the ten detail rows takes the spare height, so the rows stay together at
    // the top when the window grows.
    grid->setRowStretch(10, 1);

    // Edition rules of the detail pane.
    const bool p2pRows = AppConfig::editionFlag(kP2pFlag) || AppConfig::editionFlag(kPartnerFlag);
    const bool ipOnly = AppConfig::editionFlag(kIpOnlyFlag);
    // Index 0 means the P2P ID and index 1 the IP address, and select() passes the index on as
    // loginType. With the IP-only flag the single entry "IP" sits at index 0, which is why
    // select() sets 1 itself in that case.
    if (!ipOnly)
        m_loginTypeBox->addItem(QStringLiteral("P2P ID"));
    m_loginTypeBox->addItem(QStringLiteral("IP"));
    // The console logs in to devices directly only (a device ID needs a relay it does not have):
    // found devices are added by their address unless the operator picks the ID.
    m_loginTypeBox->setCurrentIndex(m_loginTypeBox->count() - 1);
    const bool showP2p = p2pRows && !ipOnly;
    // detailRow returns only the field, so its label is fetched back from the grid, at row 1,
    // column 0. Moving the P2P row means changing this position too.
    for (QWidget *w : {static_cast<QWidget *>(m_p2p), grid->itemAtPosition(1, 0)->widget()})
        w->setVisible(showP2p);
    loginLabel->setVisible(p2pRows);
    m_loginTypeBox->setVisible(p2pRows);

    for (QPushButton *b : {m_refresh, m_exit, m_add}) {
        b->setObjectName(QStringLiteral("pushbutton"));
        b->setMinimumHeight(25);
    }
    m_refresh->setText(uiText(kRefreshText));
    m_exit->setText(uiText(kExitText));
    m_add->setText(uiText(kAddSelectedText));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(kOnlineMargin, kOnlineMargin, kOnlineMargin, kOnlineMargin);
    auto *top = new QHBoxLayout;
    top->setSpacing(kOnlineSpacing);
    top->addWidget(m_table, 1);
    // With the present constants the pane's minimum width comes to 770 - 450 - 2 * 10 - 6 = 294
    // pixels.
    top->addWidget(details);
    // At the design size the details keep the width they always had; more width goes to the list.
    details->setMinimumWidth(kWidth - kOnlineTableWidth - 2 * kOnlineMargin - kOnlineSpacing);
    layout->addLayout(top, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_refresh);
    buttons->addWidget(m_add);
    buttons->addWidget(m_exit);
    // The frame has no window-manager border to drag.
    auto *grip = new VisibleSizeGrip(this);
    grip->setObjectName(QStringLiteral("sizeGrip"));
    buttons->addWidget(grip, 0, Qt::AlignBottom | Qt::AlignRight);
    layout->addLayout(buttons);

    connect(m_refresh, &QPushButton::clicked, this, &Widget_Device_Online::refresh);
    connect(m_exit, &QPushButton::clicked, this, &Widget_Device_Online::exitOnLineDevice);
    connect(m_add, &QPushButton::clicked, this, &Widget_Device_Online::select);
    connect(m_table, &QAbstractItemView::clicked, this, &Widget_Device_Online::selectionChangedResponse);
    connect(m_table, &QAbstractItemView::doubleClicked, this, &Widget_Device_Online::ModifyDeviceInfo);
    // Without the network SDK's end event (a discovery-only search, a lost datagram) the
    // search still ends, so the buttons never stay disabled.
    m_searchLimit->setSingleShot(true);
    m_searchLimit->setInterval(kSearchLimitMs);
    connect(m_searchLimit, &QTimer::timeout, this, &Widget_Device_Online::endSearch);

    refresh();
}

// The adapter was given this object as the receiver, so the search is stopped before anything is
// freed. The records are owned here; the pointers in selectedDevices come from the model and are
// not deleted.
Widget_Device_Online::~Widget_Device_Online()
{
    stopSearch();
    qDeleteAll(m_records);
}

// The label and the field are made without a parent; the grid gives them the group box it is
// installed on, which then owns them. The fields are disabled because they only show values.
QLineEdit *Widget_Device_Online::detailRow(QGridLayout *grid, int row, const QString &label)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(QStringLiteral("lineedit"));
    edit->setEnabled(false);
    grid->addWidget(new QLabel(label), row, 0);
    grid->addWidget(edit, row, 1);
    return edit;
}

// The text is kept even when there is no message helper, so lastNotice() still tells what was
// reported.
void Widget_Device_Online::notify(int textId)
{
    m_lastNotice = uiText(textId);
    if (Model_MsgHelper *helper = Model_ServiceLocator::msgHelper())
        helper->showText(m_lastNotice);
}

// Leaves the table model alone, so callers run clearResults() first. The searching state, the
// button and the limit timer are set before the adapter is called: an answer or end event that
// arrived during the call would already find a running search, and endSearch() could undo that
// state properly.
void Widget_Device_Online::startSearch()
{
    qDeleteAll(m_records);
    m_records.clear();
    SearchRequest request;
    request.receiver = this;
    request.userValue = reinterpret_cast<qintptr>(this);
    // The first flag wins: an edition with both flags set searches with 6, one with only
    // kSearchMode4Flag with 4, and one with neither with 0.
    request.flags = AppConfig::editionFlag(kSearchMode6Flag) ? 6 : AppConfig::editionFlag(kSearchMode4Flag) ? 4 : 0;
    m_searching = true;
    // An empty list alone does not say that devices are still being looked for.
    m_refresh->setEnabled(false);
    m_refresh->setText(uiText(kSearchingText));
    m_searchLimit->start();
    QZKAdapterSearchDev(m_searchFamily, &request);
}

// Only tells the adapter to stop. m_searching, the timer and the buttons are left as they are;
// endSearch() resets them, or startSearch() sets them anew.
void Widget_Device_Online::stopSearch()
{
    QZKAdapterStopSearchDev(m_searchFamily);
}

void Widget_Device_Online::clearDetails()
{
    for (QLineEdit *e : {m_ip, m_p2p, m_port, m_mask, m_mac, m_webPort, m_deviceName, m_channels, m_version})
        e->clear();
}

void Widget_Device_Online::clearResults()
{
    clearDetails();
    // m_modifying points into m_records, so it is reset before the records are deleted.
    // ModifyDeviceInfo reads the null after its dialog as the sign that the record has gone.
    m_modifying = nullptr;
    qDeleteAll(m_records);
    m_records.clear();
    // These pointers were taken from the model's rows, so the list is emptied before the model is.
    selectedDevices.clear();
    m_model->clear();
    // Both buttons stay disabled until endSearch(), so nothing can be added from a list that is
    // still filling.
    m_refresh->setEnabled(false);
    m_add->setEnabled(false);
}

void Widget_Device_Online::refresh()
{
    stopSearch();
    clearResults();
    startSearch();
}

// Ends with ResultDone, not ResultAccept, so a caller that tests for ResultAccept takes no devices
// even if rows are selected.
void Widget_Device_Online::exitOnLineDevice()
{
    emit doneRequest(ResultDone, nullptr);
}

// Runs at each end of a search and again for each answer that comes after the end. The model is
// attached on the first run only, so until the first search has ended the table is empty although
// answers are being collected.
void Widget_Device_Online::bindTable()
{
    m_model->retranslateHeaders();
    if (m_table->model() != m_model) {
        m_table->setModel(m_model);
        m_table->setItemDelegate(new QLineDelegate(m_table));
    }
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Every column but the name as narrow as its title and values allow: the name, last, takes
    // the rest of the width and grows with the window.
    const QAbstractItemView *view = m_table;
    // The width is the larger of the title's and the values' hint, but at least 40: hints of 30
    // and 25 give 40, hints of 60 and 110 give 110. The values' hint is asked through the base
    // class because QTableView makes sizeHintForColumn protected.
    for (int column = 0; column < kOnlineNameColumn; ++column) {
        const int wanted = qMax(m_table->horizontalHeader()->sectionSizeHint(column), view->sizeHintForColumn(column));
        m_table->setColumnWidth(column, qMax(kOnlineNarrowestColumn, wanted));
    }
}

void Widget_Device_Online::showEvent(QShowEvent *event)
{
    Widget_DialogBase::showEvent(event);
    // The frame fixed its size from this content; let it follow the size grip from there on.
    QWidget *frame = window();
    // Without a frame around it, this widget is itself the window and already has the minimum size
    // from the constructor, so there is nothing to release.
    if (frame == this || !frame->layout())
        return;
    // The layout's constraint goes first, because a fixed-size constraint would make the layout
    // set the old limits again. The present size then becomes the minimum, and only the maximum is
    // lifted.
    frame->layout()->setSizeConstraint(QLayout::SetDefaultConstraint);
    frame->setMinimumSize(frame->size());
    frame->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    frame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

// Reached from the empty-payload event and from the limit timer, whichever comes first. Stopping
// the timer keeps it from ending the search a second time; an end event after the timeout merely
// repeats the same steps. The table is bound last, so the column widths are measured on the rows
// collected so far.
void Widget_Device_Online::endSearch()
{
    m_searchLimit->stop();
    m_searching = false;
    m_refresh->setEnabled(true);
    m_refresh->setText(uiText(kRefreshText));
    m_add->setEnabled(true);
    stopSearch();
    bindTable();
}

// Everything is read into a local record and copied out at the end, so *info is unchanged when the
// answer is refused. Only the device address must be a valid IPv4 address here; netmask, gateway
// and the two further addresses are checked when a settings request is built.
bool Widget_Device_Online::parseSearchRecord(const QByteArray &record, FoundDeviceInfo *info)
{
    // The size must match exactly, so a longer record is refused as well. The field offsets used
    // below rely on this check.
    if (record.size() != ZKOnlineDevicesModel::kRecordSize || !info)
        return false;
    const auto *b = reinterpret_cast<const uint8_t *>(record.constData());
    FoundDeviceInfo r;
    const struct { int offset; int width; QString *out; } texts[] = {
        {sr::Address, sr::AddressWidth, &r.address}, {sr::Netmask, sr::NetmaskWidth, &r.subnetMask},
        {sr::Gateway, sr::GatewayWidth, &r.gateway}, {sr::Address84, sr::Address84Width, &r.address1},
        {sr::Address100, sr::Address100Width, &r.address2}, {sr::Name, sr::NameWidth, &r.deviceName},
        {sr::Version, sr::VersionWidth, &r.version}, {sr::DeviceType, sr::DeviceTypeWidth, &r.deviceType},
        {sr::Mac, sr::MacWidth, &r.macAddress}, {sr::DeviceId, sr::DeviceIdWidth, &r.p2pId},
    };
    for (const auto &t : texts)
        if (!boundedText(record, t.offset, t.width, t.out))
            return false;
    quint8 ip[4];
    if (!parseIpv4(r.address, ip))
        return false;
    const quint32 channels = orvadex::rec::u32At(b, sr::ChannelCount);
    const quint32 webPort = orvadex::rec::u32At(b, sr::WebPort);
    // The low byte comes first: the bytes 0x40 0x1F give 0x1F40, which is port 8000.
    const quint16 mediaPort = quint16(b[sr::MediaPort] | (b[sr::MediaPort + 1] << 8));
    // The numbers are compared unsigned, so 0xFFFFFFFF is refused as too large instead of turning
    // into -1. A count of 256 passes and 257 does not. A channel count of 0 and a web port of 0
    // pass; customEvent drops the devices without channels.
    if (channels > quint32(kMaxChannels) || webPort > 65535 || mediaPort == 0)
        return false;
    r.channelCount = qint32(channels);
    r.mediaPort = mediaPort;
    r.webPort = QString::number(webPort);
    r.mode = qint32(orvadex::rec::u32At(b, sr::Word124));
    // These two values are kept so that buildModifyRequest can write them into the settings
    // request.
    r.valueA = qint32(orvadex::rec::u32At(b, sr::Word156));
    r.valueB = qint32(orvadex::rec::u32At(b, sr::Word160));
    *info = r;
    return true;
}

// Handles the search events and leaves other event types to the base class. An answer passes
// through the checks in order: well-formed, has channels, family allowed by the edition, accepted
// by the model. Only then does it get a record, so an answer the model refused leaves none behind.
void Widget_Device_Online::customEvent(QEvent *event)
{
    if (event->type() != QEvent::Type(ZKEvent::SearchHit))
        return Widget_DialogBase::customEvent(event);
    // The cast relies on the type test above: a SearchHit event must be a QDevDataEvent.
    const auto *hit = static_cast<QDevDataEvent *>(event);
    // An event without a payload is the end of the search, not an answer.
    if (hit->payload().isEmpty()) {
        endSearch();
        return;
    }
    FoundDeviceInfo info;
    if (!parseSearchRecord(hit->payload(), &info)) {
        qWarning() << "LAN search answer dropped: malformed record of" << hit->payload().size() << "bytes";
        return;
    }
    if (info.channelCount == 0)
        return;
    // Answers that come after the end are still listed, but never lock the buttons again.
    if (m_searching) {
        m_refresh->setEnabled(false);
        m_add->setEnabled(false);
    }
    if (info.deviceType == QLatin1String(kSecondFamilyType) && !AppConfig::editionFlag(kSecondFamilyFlag))
        return;
    if (!m_model->addFoundDevice(hit->payload()))
        return;
    // The copy is owned by m_records and lives until the next search is prepared or the window is
    // destroyed.
    m_records.append(new FoundDeviceInfo(info));
    // No endSearch() follows a late answer, so the table is bound and its columns are measured
    // here.
    if (!m_searching)
        bindTable();
}

// The row number is not used as an index into m_records; the row's device is compared by value
// instead. Column 0 is taken first, so a click in any column finds the same device. Gives null
// when the row has no device or no record matches; the pointer becomes invalid when the records
// are cleared.
FoundDeviceInfo *Widget_Device_Online::findFoundDeviceInfo(const QModelIndex &row) const
{
    const ZKDevice *device = m_model->deviceAt(row.sibling(row.row(), 0));
    if (!device)
        return nullptr;
    for (FoundDeviceInfo *r : m_records)
        if (r->address == device->Address && r->mediaPort == device->Port && r->channelCount == qint32(device->ChannelNum))
            return r;
    return nullptr;
}

// A row without a record leaves the pane showing what it showed before.
void Widget_Device_Online::selectionChangedResponse(const QModelIndex &row)
{
    const FoundDeviceInfo *r = row.isValid() ? findFoundDeviceInfo(row) : nullptr;
    if (!r)
        return;
    m_channels->setText(QString::number(r->channelCount));
    // The same flag chose this row's label in the constructor, so label and value must be switched
    // together.
    m_deviceName->setText(AppConfig::editionFlag(kDeviceNameFlag) ? r->deviceName : r->deviceType);
    m_ip->setText(r->address);
    m_webPort->setText(r->webPort);
    m_mac->setText(r->macAddress);
    m_mask->setText(r->subnetMask);
    m_port->setText(QString::number(r->mediaPort));
    m_version->setText(r->version);
    m_p2p->setText(r->p2pId);
}

void Widget_Device_Online::select()
{
    // The table has no selection model until a model has been attached to it, which bindTable does
    // at the end of the first search.
    const QModelIndexList rows = m_table->selectionModel() ? m_table->selectionModel()->selectedRows() : QModelIndexList();
    if (rows.isEmpty()) {
        notify(kNothingSelectedText);
        return;
    }
    const ZKDevicesModel *devices = Model_ServiceLocator::devicesModel();
    int stored = 0;
    QList<ZKDevice *> chosen;
    for (const QModelIndex &row : rows) {
        ZKDevice *device = m_model->deviceAt(row);
        if (!device)
            continue;
        chosen.append(device);
        if (devices && devices->isDuplicate(device, false))
            ++stored;
    }
    // Must come before the comparison below: with nothing chosen, 0 == 0 would report that all
    // devices are already stored.
    if (chosen.isEmpty()) {
        notify(kNothingSelectedText);
        return;
    }
    // Refused only when every chosen device is stored already. With two of three stored, all three
    // are passed on, the stored ones included.
    if (stored == chosen.size()) {
        notify(kAllStoredText);
        return;
    }
    // These are the model's own devices, not copies, so the caller has to use them before the next
    // search clears the list.
    selectedDevices = chosen;
    // The box is visible only in editions with one of these two flags; the others log in by
    // address, which is type 1.
    if (AppConfig::editionFlag(kP2pFlag) || AppConfig::editionFlag(kPartnerFlag))
        loginType = AppConfig::editionFlag(kIpOnlyFlag) ? 1 : m_loginTypeBox->currentIndex();
    else
        loginType = 1;
    emit doneRequest(ResultAccept, nullptr);
}

void Widget_Device_Online::ModifyDeviceInfo(const QModelIndex &row)
{
    if (!AppConfig::editionFlag(kNetworkSettingsFlag) || !row.isValid())
        return;
    FoundDeviceInfo *record = findFoundDeviceInfo(row);
    if (!record)
        return;
    m_modifying = record;
    // The form works on the record itself, so the reported values are saved for putting back after
    // a refused change.
    m_savedRecord = *record;
    // The request needs both the address the device has now and the new one, and record->address
    // can change while the form is open.
    m_previousIp = record->address;
    m_modifyFailed = false;
    auto *form = new widget_device_modify(nullptr, record);
    m_modifyForm = form;
    Dialog_Base dialog(form, uiText(kSettingsTitle), this);
    connect(form, &widget_device_modify::ModifyClicked, this, &Widget_Device_Online::sendModifyInfo);
    dialog.activateWindow();
    dialog.raise();
    // The dialog runs its own event loop, so sendModifyInfo can run before this returns. After a
    // successful change it has deleted the record and set m_modifying to null; hence the test of
    // m_modifying, and not of the local pointer, below.
    const int result = dialog.exec();
    // The operator gave up after a refused change: the details show what the device reported.
    if (result == ResultCancel && m_modifyFailed && m_modifying)
        *m_modifying = m_savedRecord;
    m_modifying = nullptr;
}

bool Widget_Device_Online::parseIpv4(const QString &text, quint8 out[4])
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (int i = 0; i < 4; ++i) {
        const QString &p = parts.at(i);
        // At most three digits keeps toInt() far from overflow. An empty part, as in "1..2.3", is
        // refused here too.
        if (p.isEmpty() || p.size() > 3)
            return false;
        // toInt() would also accept a sign or surrounding spaces, so each character is tested for
        // a plain digit first.
        for (QChar c : p)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        const int v = p.toInt();
        if (v > 255)
            return false;
        out[i] = quint8(v);
    }
    return true;
}

// The request is put together in a local copy, so *request is unchanged when false is returned.
// *refusal is set at the start, also for a call that succeeds, and means something only after
// false.
bool Widget_Device_Online::buildModifyRequest(const FoundDeviceInfo &info, const QString &previousIp,
                                              DevNetModifyRequest *request, int *refusal)
{
    namespace nm = orvadex::rec::netmodify;
    if (refusal)
        *refusal = kSettingsFailedText;
    if (!request)
        return false;
    // Starts as all zeros, so short texts are padded with zeros and an optional address left empty
    // is sent as four zero bytes.
    DevNetModifyRequest r{};
    // The widths are compared with the length in UTF-8 bytes, so an "é" counts as two. A name that
    // fills its field exactly is accepted and then has no closing zero.
    const QByteArray user = info.userName.toUtf8();
    const QByteArray password = info.password.toUtf8();
    // Over-long credentials are refused, never cut into another account's name or password.
    if (user.size() > nm::UserWidth || password.size() > nm::PasswordWidth)
        return false;
    std::memcpy(r.bytes + nm::Tag, nm::kTag, sizeof nm::kTag - 1);
    std::memcpy(r.bytes + nm::User, user.constData(), size_t(user.size()));
    std::memcpy(r.bytes + nm::Password, password.constData(), size_t(password.size()));
    const struct { const QString *text; int offset; bool optional; } addresses[] = {
        {&previousIp, nm::PreviousAddress, false}, {&info.address, nm::Address, false},
        {&info.subnetMask, nm::Netmask, false}, {&info.gateway, nm::Gateway, false},
        {&info.address1, nm::Address1, true}, {&info.address2, nm::Address2, true},
    };
    // Only the last two addresses may be empty; an empty netmask or gateway refuses the whole
    // request. An optional address that is filled in must be as valid as the others.
    for (const auto &a : addresses) {
        if (a.optional && a.text->isEmpty())
            continue;
        if (!parseIpv4(*a.text, r.bytes + a.offset))
            return false;
    }
    bool ok = false;
    const uint webPort = info.webPort.toUInt(&ok);
    if (!ok || webPort > 65535)
        return false;
    // Written low byte first, as parseSearchRecord reads it: 8000 is 0x1F40 and goes out as 0x40,
    // 0x1F.
    r.bytes[nm::MediaPort] = quint8(info.mediaPort & 0xFF);
    r.bytes[nm::MediaPort + 1] = quint8(info.mediaPort >> 8);
    r.bytes[nm::WebPort] = quint8(webPort & 0xFF);
    r.bytes[nm::WebPort + 1] = quint8(webPort >> 8);
    orvadex::rec::setU32At(r.bytes, nm::ValueA, quint32(info.valueA));
    orvadex::rec::setU32At(r.bytes, nm::ValueB, quint32(info.valueB));
    // The address is sent as text, limited to its field so that the copy cannot run into the bytes
    // after it.
    const QByteArray mac = info.macAddress.toLatin1().left(nm::MacWidth);
    std::memcpy(r.bytes + nm::Mac, mac.constData(), size_t(mac.size()));
    *request = r;
    return true;
}

// The signal carries an untyped pointer, which must point to a FoundDeviceInfo.
void Widget_Device_Online::sendModifyInfo(void *record)
{
    auto *info = static_cast<FoundDeviceInfo *>(record);
    if (!info)
        return;
    DevNetModifyRequest request{};
    int refusal = kSettingsFailedText;
    // The adapter is asked only when the request could be built, and only its answer 1 counts as
    // success. If the adapter refuses, the notice is the text buildModifyRequest left in refusal.
    const bool sent = buildModifyRequest(*info, m_previousIp, &request, &refusal) && QZKAdapterSetNewDevInfo(&request) == 1;
    std::memset(request.bytes, 0, sizeof request.bytes); // the password stays no longer than needed
    if (!sent) {
        // The form stays open for another try. The flag lets ModifyDeviceInfo put the old values
        // back if the operator cancels after this.
        m_modifyFailed = true;
        notify(refusal);
        return;
    }
    m_modifyFailed = false;
    if (m_modifyForm)
        m_modifyForm->cancel();
    // The device may answer under another address now, so the list is searched afresh. After
    // clearResults() the record behind info may be deleted and must not be read any more.
    stopSearch();
    clearResults();
    startSearch();
    notify(kSettingsDoneText);
}

// The form is held by a QPointer, so this gives null once the form has been destroyed.
widget_device_modify *Widget_Device_Online::modifyForm() const
{
    return m_modifyForm;
}
