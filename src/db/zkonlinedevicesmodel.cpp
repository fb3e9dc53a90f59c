/*
 * Turns LAN search replies into table rows. addFoundDevice cuts a fixed-layout binary record into
 * fields, fills a ZKDevice owned by the model and appends it; data reads the rows back, and
 * copyDeviceAt assigns one to the caller's object. Rows are only appended or cleared together, so
 * a row number keeps its device until clear. The duplicate column is not stored but asked of the
 * device list whenever it is read.
 */
#include "zkonlinedevicesmodel.h"

#include "zkdevicesmodel.h"

#include "common/uitexttable.h"
#include "device/session/zkdevice.h"

#include <QDebug>
#include <QtEndian>

namespace {
// The name the device reports comes last: the columns before it keep their places.
constexpr int kOnlineDevicesModelHeaderTexts[] = {525, 526, 527, 528, 529, 448};

// Record fields: offset and width of the texts, offsets of the numbers.
constexpr int kAddressOffset = 0;
constexpr int kAddressWidth = 16;
constexpr int kMediaPortOffset = 116;
constexpr int kNameOffset = 128;
constexpr int kNameWidth = 28;
constexpr int kTypeOffset = 204;
constexpr int kTypeWidth = 36;
constexpr int kChannelCountOffset = 276;
constexpr int kDeviceIdOffset = 282;
// The last field runs to the end of the record: 448 - 282 = 166 bytes.
constexpr int kDeviceIdWidth = ZKOnlineDevicesModel::kRecordSize - kDeviceIdOffset;

// A text field may fill its width without a terminator; it never runs into the next field.
QString textField(const QByteArray &record, int offset, int width)
{
    // The length ends at the first zero byte or at the width. The record must already be known to
    // reach offset + width, which addFoundDevice checks.
    const char *text = record.constData() + offset;
    return QString::fromLatin1(text, qsizetype(qstrnlen(text, uint(width))));
}
} // namespace

ZKOnlineDevicesModel::ZKOnlineDevicesModel(QObject *parent)
    : ZkTableModel(parent)
{
    // columnCount is the number of headers, so the table has no columns until this has run.
    retranslateHeaders();
}

ZKOnlineDevicesModel::~ZKOnlineDevicesModel()
{
    // The devices are children of the model; detaching each first takes it off the child list that
    // QObject's destructor goes through later.
    for (qsizetype i = m_devices.size() - 1; i >= 0; --i) {
        m_devices.at(i)->setParent(nullptr);
        delete m_devices.at(i);
    }
}

void ZKOnlineDevicesModel::retranslateHeaders()
{
    m_headers.clear();
    for (int id : kOnlineDevicesModelHeaderTexts)
        m_headers << uiText(id);
    if (!m_devices.isEmpty() || columnCount() > 0)
        emit headerDataChanged(Qt::Horizontal, 0, int(m_headers.size()) - 1);
}

int ZKOnlineDevicesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_devices.size());
}

int ZKOnlineDevicesModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_headers.size());
}

QModelIndex ZKOnlineDevicesModel::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() || row < 0 || row >= m_devices.size() || column < 0 || column >= m_headers.size())
        return {};
    // The index carries the device pointer, but data and deviceAt look the device up by row and do
    // not follow that pointer.
    return createIndex(row, column, m_devices.at(row));
}

QVariant ZKOnlineDevicesModel::data(const QModelIndex &index, int role) const
{
    // Also turns away indexes of another model, such as a proxy, whose row numbers may mean other
    // devices.
    if (!index.isValid() || index.model() != this || index.row() >= m_devices.size())
        return {};
    if (role == Qt::BackgroundRole)
        return hoverBackground(index.row());
    if (role == Qt::ForegroundRole)
        return hoverForeground(index.row());
    if (role != Qt::DisplayRole)
        return {};
    const ZKDevice *d = m_devices.at(index.row());
    switch (index.column()) {
    case 0: return index.row() + 1;
    case 1: {
        // Without a device list the answer is "No".
        const ZKDevicesModel *devices = ZKDevicesModel::instance();
        return (devices && devices->isDuplicate(d, false)) ? QStringLiteral("Yes") : QStringLiteral("No");
    }
    case 2: return d->Address;
    case 3: return d->Port;
    case 4: return d->ChannelNum;
    case 5: return d->Name;
    default: return {};
    }
}

QVariant ZKOnlineDevicesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_headers.size())
        return m_headers.at(section);
    return {};
}

bool ZKOnlineDevicesModel::addFoundDevice(const QByteArray &record)
{
    // The fields below all lie within the first 448 bytes, so this one test covers every read.
    // Bytes beyond that are ignored.
    if (record.size() < kRecordSize) {
        qWarning() << "search reply refused: only" << record.size() << "bytes";
        return false;
    }
    auto *device = new ZKDevice(this);
    device->Address = QStringLiteral("%1").arg(textField(record, kAddressOffset, kAddressWidth));
    // Reads the low byte first on any host and needs no alignment: bytes 40 1F (hex) give 0x1F40,
    // port 8000.
    device->Port = qFromLittleEndian<quint16>(record.constData() + kMediaPortOffset);
    // The device's own name (UTF-8, as device texts are), so that found devices can be told apart.
    {
        const char *name = record.constData() + kNameOffset;
        device->Name = QString::fromUtf8(name, qsizetype(qstrnlen(name, uint(kNameWidth)))).trimmed();
    }
    // The match is exact and case-sensitive; any other text, an empty one included, gives 0.
    device->FactoryType = textField(record, kTypeOffset, kTypeWidth) == QLatin1String("RM-DVR") ? 1 : 0;
    device->ChannelNum = qFromLittleEndian<quint32>(record.constData() + kChannelCountOffset);
    device->searchText = textField(record, kDeviceIdOffset, kDeviceIdWidth);
    // The new row's number is the old size: with three rows present it is row 3. The device is
    // complete by now, as views may read it once the insert ends.
    const int row = int(m_devices.size());
    beginInsertRows({}, row, row);
    m_devices.append(device);
    endInsertRows();
    return true;
}

ZKDevice *ZKOnlineDevicesModel::deviceAt(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this || index.row() >= m_devices.size())
        return nullptr;
    return m_devices.at(index.row());
}

int ZKOnlineDevicesModel::copyDeviceAt(const QModelIndex &index, ZKDevice *target) const
{
    ZKDevice *device = deviceAt(index);
    if (!device || !target)
        return 0;
    *target = *device;
    return 1;
}

void ZKOnlineDevicesModel::clear()
{
    // Announces the reset before the deletions, since until m_devices.clear() the list still holds
    // pointers to deleted devices.
    beginResetModel();
    for (qsizetype i = m_devices.size() - 1; i >= 0; --i) {
        m_devices.at(i)->setParent(nullptr);
        delete m_devices.at(i);
    }
    m_devices.clear();
    endResetModel();
}
