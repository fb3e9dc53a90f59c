/*
 * Reads the sensor records of an alarm kit from the device, shows them in a list or in one detail
 * panel at a time, and writes the whole set back. m_records is the single working copy: readParam
 * fills it by way of takeSensor and showRecords, fillPanel copies one record into a panel, and
 * storeOpenPanel copies the panel back. m_panel and m_open tell which record the visible panel
 * belongs to, so they have to change together with it. initPage comes before the first read,
 * because it fills the lists and builds the channel strip that the records are shown in.
 */
#include "alarmkit.h"

#include "alarmkitpanels.h"
#include "alarmkitsub2.h"

#include "remoteconfig/channel/channelparams.h"
#include "remoteconfig/changetracking.h"
#include "remoteconfig/network/netfields.h"
#include "remoteconfig/pageconventions.h"

#include "common/uitexttable.h"
#include "common/zklogcategories.h"
#include "device/sdk/qzkadapter.h"
#include "net/zknet.h"
#include "protocol/alarmkitparams.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cstring>

namespace kit = orvadex::rec::AlarmKitParam;

namespace {
constexpr int kPanelWidth = 600;
constexpr int kPanelHeight = 400;

// Carries the answer from takeSensor to readParam through the request's user value. Once refused
// is set nothing clears it, so good records that follow a bad one do not rescue the answer.
struct SensorCollector
{
    QList<QByteArray> records;
    bool refused = false;
};

// Each delivered sensor, unchanged, in delivery order; a record of another size (or whose size
// word disagrees, since the records go back by their size words) spoils the whole answer.
void takeSensor(const char *data, int length, intptr_t user)
{
    auto *c = reinterpret_cast<SensorCollector *>(user);
    uint32_t size = 0;
    if (data && length >= 4)
        std::memcpy(&size, data, 4);
    // With fewer than 4 bytes size stays 0 and the record fails here too. The count is tested
    // before appending, so record 256 is still taken and record 257 refuses the answer.
    if (!data || length != kit::kSize || size != uint32_t(kit::kSize) || c->records.size() >= AlarmKit::kMaxSensors) {
        c->refused = true;
        return;
    }
    c->records.append(QByteArray(data, length));
}

uint8_t sensorType(const QByteArray &r)
{
    // A record too short to hold the type byte gives 0xFF instead of a read past its end.
    return r.size() > kit::SensorType ? uint8_t(r.at(kit::SensorType)) : 0xFF;
}

QString nameOf(const QByteArray &r)
{
    return NetFields::readText(reinterpret_cast<const uint8_t *>(r.constData()), kit::Name, kit::NameWidth);
}

void storeName(QByteArray &r, const QString &name)
{
    // data() detaches the byte array, so a list that still shares this record keeps its old name.
    // The limit of NameWidth - 1 is the one the name fields are built with.
    NetFields::storeText(reinterpret_cast<uint8_t *>(r.data()), kit::Name, kit::NameWidth, kit::NameWidth - 1, name);
}
} // namespace

AlarmKit::AlarmKit(QWidget *parent)
    : ParamDlg(parent)
{
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    infoLabel()->setText(uiText(kTitleText));
    m_main = new AlarmKitMain(this);
    m_sub1 = new AlarmKitSub1(this);
    m_sub2 = new AlarmKitSub2(this);
    m_sub3 = new AlarmKitSub3(this);
    for (QWidget *panel : {static_cast<QWidget *>(m_sub1), static_cast<QWidget *>(m_sub2), static_cast<QWidget *>(m_sub3)}) {
        panel->setFixedSize(kPanelWidth, kPanelHeight);
        panel->hide();
    }
    m_sub2->setFrameShape(QFrame::StyledPanel);
    m_exit = new QPushButton(uiText(kExitText), this);
    m_exit->setFixedSize(90, 23);
    m_exit->hide();
    connect(m_main->table(), &QTableWidget::cellClicked, this, &AlarmKit::OnCellClicked);
    connect(m_exit, &QPushButton::clicked, this, &AlarmKit::OnBtnExitClicked);
}

void AlarmKit::initPage()
{
    // Only these two panels are ParamDlg pages that need the device. They get its data before
    // initPanel, where m_sub3 sizes its channel strip.
    for (ParamDlg *panel : {static_cast<ParamDlg *>(m_main), static_cast<ParamDlg *>(m_sub3)}) {
        panel->setDeviceInfo(const_cast<RemoteDeviceBlock *>(deviceBlock()));
        panel->handle = handle;
        panel->channelCount = channelCount;
    }
    m_main->initPanel();
    m_sub3->initPanel();
    // initPage may run again on the same page. A widget holds one layout, so it is built the first
    // time only, while the lists and the visible panel are reset on each run.
    if (!layout()) {
        auto *page = new QVBoxLayout(this);
        page->setContentsMargins(0, 0, 0, 0);
        page->setSpacing(0);
        page->addSpacing(20);
        page->addWidget(infoLabel());
        page->addSpacing(20);
        page->addWidget(m_main);
        page->addWidget(m_sub1);
        page->addWidget(m_sub2);
        page->addWidget(m_sub3);
        auto *exitRow = new QHBoxLayout;
        exitRow->setContentsMargins(0, 0, 0, 0);
        exitRow->addSpacing(450);
        exitRow->addWidget(m_exit);
        exitRow->addStretch();
        page->addLayout(exitRow);
    }
    m_panel = ListPanel;
    m_open = 0;
    m_main->show();
    m_sub1->hide();
    m_sub2->hide();
    m_sub3->hide();
    m_exit->hide();
}

int AlarmKit::readParam()
{
    // The old records go before the query, so after a failed read the page is disabled and holds
    // no records.
    m_records.clear();
    SensorCollector collector;
    ParamQueryRequest request{};
    request.type = kit::kType;
    request.condition = nullptr;
    request.headerSize = 0;
    request.headerCallback = nullptr;
    request.itemSize = kit::kSize;
    request.itemCallback = &takeSensor;
    // The collector lives in this stack frame and is evaluated as soon as the query returns, so
    // the callbacks have to be finished by then.
    request.userValue = reinterpret_cast<intptr_t>(&collector);
    int rc = QZKAdapterQueryParam(handle, &request);
    if (rc == 0 && collector.refused) {
        qCDebug(lcRemoteConfig) << "AlarmKit: sensor records refused (size or count)";
        rc = 1;
    }
    if (rc != 0) {
        setEnabled(false);
        return rc;
    }
    showRecords(collector.records);
    setEnabled(true);
    return 0;
}

void AlarmKit::showRecords(const QList<QByteArray> &records)
{
    m_records = records;
    m_read = true;
    RemoteConfig::FormFill fill;
    // The list panel gets the address of m_records, not a copy, and rebuilds its rows at once.
    m_main->setRecords(&m_records);
    if (m_panel != ListPanel) {
        // The open sensor may be gone or be another sensor now: then the list comes back.
        if (m_open < 0 || m_open >= m_records.size() || panelFor(sensorType(m_records.at(m_open))) != m_panel) {
            m_panel = ListPanel;
            m_open = 0;
            m_main->show();
            m_sub1->hide();
            m_sub2->hide();
            m_sub3->hide();
            m_exit->hide();
        } else {
            const QByteArray &r = m_records.at(m_open);
            if (m_panel == SettingsPanel) {
                m_sub3->setName(nameOf(r));
                m_sub3->setSettings(r.mid(kit::Block, kit::SettingsWidth));
            } else if (m_panel == NamePanel) {
                m_sub1->setName(nameOf(r));
            } else {
                m_sub2->setSchedule(r.mid(kit::Block, kit::BlockWidth));
            }
        }
    }
    fill.done();
}

// Returns 0 when the set was accepted or the kit has no sensors, -1 when the open panel holds a
// refused number, and 1 when nothing was read yet or the device refuses. With -1 nothing is sent.
int AlarmKit::writeParam()
{
    // Without a read there is no kit to send back.
    if (!m_read)
        return 1;
    if (!storeOpenPanel())
        return -1;
    if (m_records.isEmpty())
        return 0;
    // The records are laid end to end without separators, record i starting at i * kSize. This
    // holds because readParam takes no record of another size. The buffer has to live until the
    // set call returns.
    QByteArray all;
    all.reserve(m_records.size() * kit::kSize);
    for (const QByteArray &r : std::as_const(m_records))
        all += r;
    // The size words go back as the device sent them.
    ParamSetRequest request{};
    request.type = kit::kType;
    request.condition = nullptr;
    request.records = all.constData();
    request.count = int32_t(m_records.size());
    return QZKAdapterSetParam(handle, &request) == 0 ? 0 : 1;
}

// A type without a panel of its own maps to ListPanel, so a click on such a sensor leaves the list
// showing.
AlarmKit::Panel AlarmKit::panelFor(int type)
{
    switch (type) {
    case kit::DoorContact:
    case kit::Pir:
    case kit::RemoteControl:
        return SettingsPanel;
    case kit::Shock:
        return NamePanel;
    case kit::Siren:
        return SchedulePanel;
    default:
        return ListPanel;
    }
}

bool AlarmKit::storeOpenPanel()
{
    // With the list showing there is nothing to store, and after a failed read m_open may point
    // past the emptied records. Both count as success.
    if (m_panel == ListPanel || m_open < 0 || m_open >= m_records.size())
        return true;
    QByteArray &r = m_records[m_open];
    const uint8_t type = sensorType(r);
    bool ok = true;
    // The type is tested along with the panel, so a panel's bytes cannot land in a record of a
    // type that keeps something else in the same block.
    if (type <= kit::RemoteControl && m_panel == SettingsPanel) {
        ok = m_sub3->numberValid();
        if (!ok)
            ChannelParams::showNotice(this, uiText(ChannelParams::kNoticeTitle), uiText(kNumberRefusedText));
        // The name and the other settings are stored even when the number is refused, because
        // settings() then leaves the earlier number in the block.
        storeName(r, m_sub3->name());
        const QByteArray block = m_sub3->settings();
        std::memcpy(r.data() + kit::Block, block.constData(), size_t(kit::SettingsWidth));
    } else if (type == kit::Shock && m_panel == NamePanel) {
        storeName(r, m_sub1->name());
    } else if (type == kit::Siren && m_panel == SchedulePanel) {
        const QByteArray block = m_sub2->schedule();
        std::memcpy(r.data() + kit::Block, block.constData(), size_t(kit::BlockWidth));
    }
    return ok;
}

void AlarmKit::fillPanel(Panel panel, int record)
{
    if (record < 0 || record >= m_records.size())
        return;
    const QByteArray &r = m_records.at(record);
    switch (panel) {
    case NamePanel:
        m_sub1->setName(nameOf(r));
        break;
    case SchedulePanel:
        m_sub2->setSchedule(r.mid(kit::Block, kit::BlockWidth));
        break;
    case SettingsPanel: {
        m_sub3->setName(nameOf(r));
        m_sub3->setSettings(r.mid(kit::Block, kit::SettingsWidth));
        // The linked siren is read here and not in setSettings, because the choice of sirens has
        // to be gathered from all records of the kit.
        int32_t link = 0;
        std::memcpy(&link, r.constData() + kit::LinkedSiren, 4);
        m_sub3->fillSirenList(m_records, link);
        break;
    }
    case ListPanel:
        break;
    }
}

void AlarmKit::showPanel(Panel panel, int record)
{
    // Storing comes first, while m_panel and m_open still name the panel being left. Only then is
    // the new panel filled, so it sees the edits just stored, and the two fields are updated last.
    storeOpenPanel();
    m_main->setVisible(panel == ListPanel);
    m_sub1->setVisible(panel == NamePanel);
    m_sub2->setVisible(panel == SchedulePanel);
    m_sub3->setVisible(panel == SettingsPanel);
    m_exit->setVisible(panel != ListPanel);
    fillPanel(panel, record);
    m_panel = panel;
    m_open = record;
}

void AlarmKit::OnCellClicked(int row, int col)
{
    // The row is checked against the records because the table may still show rows after a failed
    // read has emptied m_records.
    if (row == -1 || col != AlarmKitMain::EditColumn || row >= m_records.size())
        return;
    showPanel(panelFor(sensorType(m_records.at(row))), row);
    RemoteConfig::markModified(this);
}

void AlarmKit::OnBtnExitClicked()
{
    showPanel(ListPanel, 0);
}

void AlarmKit::customEvent(QEvent *event)
{
    if (event->type() == PAGE_MODIFIED_EVENT)
        RemoteConfig::pageEdited(this, kPageIndex);
}
