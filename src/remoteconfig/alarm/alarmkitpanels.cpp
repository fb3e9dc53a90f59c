/*
 * Builds the sensor list, the name panel and the settings panel, and converts between record bytes
 * and widgets. The list only displays: it reads the page's records through a pointer and stores
 * nothing. The settings panel keeps the block it was given in m_block, and settings() lays the
 * widget values over a copy of it, so bytes without a widget come back unchanged. Its initPanel
 * has to run before setSettings, since it creates the channel strip and resets the choice. The
 * siren choice is filled on its own by fillSirenList, because it depends on the whole kit.
 */
#include "alarmkitpanels.h"

#include "remoteconfig/network/netfields.h"
#include "remoteconfig/pageconventions.h"
#include "remoteconfig/recschedulebox.h"

#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "protocol/alarmkitparams.h"
#include "widgets/zkcombobox.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cstring>

namespace kit = orvadex::rec::AlarmKitParam;

namespace {
constexpr int kStatusText = 1131;
constexpr int kDelayText = 1992;
constexpr int kEditText = 1993;
constexpr int kNameText = 717;
constexpr int kNumberText = 1996;
constexpr int kAlarmKitPanelsChoiceText = 1470;
constexpr int kSirenText = 1997;
constexpr int k1475Text = 1475;
constexpr int k1476Text = 1476;
constexpr int k1998Text = 1998;
constexpr int kAlarmKitPanelsRecordText = 1469;
constexpr int kAlarmKitPanelsAllText = 682;
constexpr int kNoSirenText = 2000;
constexpr int kNameBytes = kit::NameWidth - 1;
// The number is stored in two bytes, so 65535 is the largest value that fits.
constexpr uint32_t kMaxNumber = 0xFFFF;
constexpr char kAlarmKitPanelsStripSheet[] = ":checked {background-color: rgb(0, 147, 220);}";
// The skin pads push buttons wider than a 30-pixel button: the numbers need the room.
constexpr char kAlarmKitPanelsNarrowButtons[] = " QPushButton {padding: 0px;}";

QLabel *rowLabel(int text, QWidget *parent)
{
    auto *label = new QLabel(uiText(text), parent);
    // The fixed label size makes the fields of all rows start at the same x position.
    label->setFixedSize(100, 23);
    return label;
}

QHBoxLayout *panelRow(QWidget *label, QWidget *field)
{
    // The row is created without a parent. The layout it is added to takes ownership, so each
    // returned row has to be added to one.
    auto *r = new QHBoxLayout;
    r->setContentsMargins(0, 0, 0, 0);
    r->setSpacing(0);
    r->addWidget(label);
    r->addSpacing(10);
    r->addWidget(field);
    r->addStretch();
    return r;
}

// Reads four bytes in host byte order, or gives 0 when they do not all lie inside the array. The
// copy avoids an unaligned read, since the offset need not be a multiple of four.
uint32_t u32(const QByteArray &r, int offset)
{
    uint32_t v = 0;
    if (offset >= 0 && offset + 4 <= r.size())
        std::memcpy(&v, r.constData() + offset, 4);
    return v;
}

uint8_t byteOf(const QByteArray &r, int offset)
{
    // A missing byte reads as 0, which the callers show as an unchecked box.
    return offset >= 0 && offset < r.size() ? uint8_t(r.at(offset)) : 0;
}

// Offsets inside the 24-byte settings block.
constexpr int at(int recordOffset) { return recordOffset - kit::Block; }
} // namespace

// ---------------------------------------------------------------------------------------------

AlarmKitMain::AlarmKitMain(QWidget *parent)
    : ParamDlg(parent)
{
    infoLabel()->hide();
    auto *statusLabel = new QLabel(uiText(kStatusText), this);
    statusLabel->setMinimumWidth(80);
    m_status = new ZkComboBox(this);
    m_status->setFixedSize(150, 23);
    auto *delayLabel = new QLabel(uiText(kDelayText), this);
    delayLabel->setMinimumWidth(80);
    m_delay = new ZkComboBox(this);
    m_delay->setFixedSize(150, 23);
    // Shown as the device holds them; saving the page never writes them.
    m_status->setEnabled(false);
    m_delay->setEnabled(false);

    m_table = new QTableWidget(0, kColumns, this);
    m_table->setFixedHeight(400);
    m_table->horizontalHeader()->hide();
    m_table->verticalHeader()->hide();
    // The name column takes the width that the fixed columns leave: 30 + 30 + 110 + 80 = 250
    // pixels are spoken for, the rest goes to the names.
    m_table->horizontalHeader()->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    m_table->setColumnWidth(CheckColumn, 30);
    m_table->setColumnWidth(IconColumn, 30);
    m_table->setColumnWidth(IdColumn, 110);
    m_table->setColumnWidth(EditColumn, 80);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The cells are not edited in place. The table only reports clicks, and the page opens the
    // panel when the edit column is hit.
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(0);
    layout->addSpacing(20);
    auto *statusRow = new QHBoxLayout;
    statusRow->addWidget(statusLabel);
    statusRow->addSpacing(10);
    statusRow->addWidget(m_status);
    statusRow->addStretch();
    layout->addLayout(statusRow);
    layout->addSpacing(20);
    auto *delayRow = new QHBoxLayout;
    delayRow->addWidget(delayLabel);
    delayRow->addSpacing(10);
    delayRow->addWidget(m_delay);
    delayRow->addStretch();
    layout->addLayout(delayRow);
    layout->addSpacing(20);
    layout->addWidget(m_table);
    layout->addStretch();
}

void AlarmKitMain::initPanel()
{
    // Refilling the lists moves their current index, and the blockers keep that from being
    // signalled as a change.
    const QSignalBlocker a(m_status);
    const QSignalBlocker b(m_delay);
    m_status->clear();
    for (int text : kStatusTexts)
        m_status->addItem(uiText(text), m_status->count());
    m_delay->clear();
    // The literal 0 takes index 0, so the four texts follow at 1 to 4. count() is evaluated before
    // the entry is added, which makes each entry's data equal to its index.
    m_delay->addItem(QStringLiteral("0"), 0);
    for (int text : kDelayTexts)
        m_delay->addItem(uiText(text), m_delay->count());
    m_status->setCurrentIndex(0);
    m_delay->setCurrentIndex(0);
}

void AlarmKitMain::setRecords(const QList<QByteArray> *records)
{
    // Only the pointer is kept, so the list has to outlive its use here. The table does not notice
    // later changes to the records: this method or fillTable has to be called again.
    m_records = records;
    fillTable();
}

QString AlarmKitMain::iconName(int sensorType)
{
    switch (sensorType) {
    case kit::DoorContact:
        return QStringLiteral("sensor_door");
    case kit::Pir:
        return QStringLiteral("sensor_pir");
    case kit::RemoteControl:
        return QStringLiteral("sensor_remote");
    case kit::Shock:
        return QStringLiteral("sensor_shock");
    case kit::Siren:
        return QStringLiteral("sensor_siren");
    default:
        return QString();
    }
}

void AlarmKitMain::fillTable()
{
    const int count = m_records ? int(m_records->size()) : 0;
    {
        // Setting items emits change signals of the table. The blocker covers the whole rebuild
        // and ends with this scope, before the two lists below are set.
        const QSignalBlocker blocker(m_table);
        // clearContents deletes the old items and the table takes ownership of each new one, so no
        // item pointer may be kept across a refill.
        m_table->clearContents();
        m_table->setRowCount(count);
        for (int i = 0; i < count; ++i) {
            const QByteArray &r = m_records->at(i);
            const auto *b = reinterpret_cast<const uint8_t *>(r.constData());
            auto *check = new QTableWidgetItem;
            // A display of the device's flag: this page does not store it.
            check->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            // The flags leave out ItemIsUserCheckable, so a click cannot toggle the box and make
            // it differ from the record.
            check->setCheckState(byteOf(r, kit::ListCheck) != 0 ? Qt::Checked : Qt::Unchecked);
            m_table->setItem(i, CheckColumn, check);
            const QString icon = iconName(byteOf(r, kit::SensorType));
            // A type without an icon gets no item in this column. Code that reads the cell has to
            // expect a null item.
            if (!icon.isEmpty())
                m_table->setItem(i, IconColumn, new QTableWidgetItem(QIcon(Model_ServiceLocator::iconPath(icon)), QString()));
            auto centred = [&](const QString &text, Qt::ItemFlags flags) {
                auto *item = new QTableWidgetItem(text);
                item->setTextAlignment(Qt::AlignCenter);
                item->setFlags(flags);
                return item;
            };
            m_table->setItem(i, NameColumn, centred(NetFields::readText(b, kit::Name, kit::NameWidth), Qt::ItemIsEnabled));
            m_table->setItem(i, IdColumn, centred(QString::number(u32(r, kit::SensorId)), Qt::ItemIsEnabled));
            m_table->setItem(i, EditColumn, centred(uiText(kEditText), Qt::ItemIsSelectable | Qt::ItemIsEnabled));
        }
    }
    // The two kit values are present in every record, but the page has one field for each, and the
    // last record decides what they show. An empty kit shows the first entry of both lists.
    const QByteArray last = count > 0 ? m_records->last() : QByteArray();
    RemoteConfig::setListIndex(m_status, count > 0 ? byteOf(last, kit::KitSetting1) : 0);
    RemoteConfig::setListIndex(m_delay, count > 0 ? byteOf(last, kit::KitSetting2) : 0);
}

// ---------------------------------------------------------------------------------------------

AlarmKitSub1::AlarmKitSub1(QWidget *parent)
    : QWidget(parent)
{
    // The field is limited to kNameBytes, one less than the width of the name in the record.
    m_name = new LineEdit(this, kNameBytes);
    m_name->setFixedSize(200, 23);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addSpacing(10);
    layout->addWidget(rowLabel(kNameText, this), 0, Qt::AlignTop);
    layout->addSpacing(10);
    layout->addWidget(m_name, 0, Qt::AlignTop);
    layout->addStretch();
}

void AlarmKitSub1::setName(const QString &name)
{
    m_name->setText(name);
}

QString AlarmKitSub1::name() const
{
    return m_name->text();
}

// ---------------------------------------------------------------------------------------------

AlarmKitSub3::AlarmKitSub3(QWidget *parent)
    : ParamDlg(parent)
    , m_block(kit::SettingsWidth, '\0')
{
    infoLabel()->hide();
    m_name = new LineEdit(this, kNameBytes);
    m_name->setFixedSize(200, 23);
    m_number = new LineEdit(this, 5);
    m_number->setFixedSize(200, 23);
    // The pattern limits the field to five digits, not to the range: 70000 can be typed and is
    // only turned down by numberValid. An empty field passes the pattern as well.
    m_number->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), m_number));
    m_number->setToolTip(uiText(4441));
    m_choice = new ComboBox(this);
    m_choice->setFixedSize(200, 23);
    m_sirenBox = new CheckBox(this);
    m_sirenBox->setText(uiText(kSirenText));
    m_siren = new ComboBox(this);
    m_siren->setFixedSize(200, 23);
    m_box1475 = new CheckBox(this);
    m_box1475->setText(uiText(k1475Text));
    m_box1476 = new CheckBox(this);
    m_box1476->setText(uiText(k1476Text));
    m_box1998 = new CheckBox(this);
    m_box1998->setText(uiText(k1998Text));
    m_group = new GroupBox(this);
    m_group->setTitle(uiText(kAlarmKitPanelsRecordText));
    // The check box in the group's title is the recording switch itself: it is loaded from and
    // stored to the RecordOn byte.
    m_group->setCheckable(true);
    // The layout is kept in a member because the channel strip is added later, in initPanel, when
    // the channel count is known.
    m_groupLayout = new QVBoxLayout(m_group);
    m_groupLayout->setContentsMargins(5, 5, 5, 5);
    m_groupLayout->setSpacing(4);

    auto *form = new QFormLayout;
    form->setContentsMargins(8, 8, 8, 8);
    form->setHorizontalSpacing(10);
    form->setVerticalSpacing(15);
    form->addRow(m_sirenBox, m_siren);
    form->addRow(m_box1475, m_box1476);
    form->addRow(m_box1998);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(10);
    layout->addSpacing(50);
    layout->addLayout(panelRow(rowLabel(kNameText, this), m_name));
    layout->addLayout(panelRow(rowLabel(kNumberText, this), m_number));
    layout->addLayout(panelRow(rowLabel(kAlarmKitPanelsChoiceText, this), m_choice));
    layout->addLayout(form);
    layout->addWidget(m_group);
    layout->addStretch();
}

void AlarmKitSub3::initPanel()
{
    // The strip is built once and keeps the channel count of the first call. The count is held
    // between 1 and 32: 0 channels still give one button, and 64 give 32, as many as the mask has
    // bits.
    if (!m_strip) {
        const int channels = qBound(1, listChannelCount(), kMaxStripChannels);
        m_strip = new RecScheduleBox(m_group, channels, false);
        m_strip->setStartNumber(0);
        m_strip->setButtonSize(30, 20);
        m_strip->setAllButtonText(uiText(kAlarmKitPanelsAllText));
        m_strip->setAllButtonWidth(35);
        m_strip->setButtonStyleSheet(QString::fromLatin1(kAlarmKitPanelsStripSheet) + QLatin1String(kAlarmKitPanelsNarrowButtons));
        m_strip->layoutButtons(channels);
        m_groupLayout->addWidget(m_strip);
    }
    // The choice is rebuilt on each call and falls back to its first entry, so the settings of a
    // record have to be set after this, not before.
    const QSignalBlocker blocker(m_choice);
    m_choice->clear();
    for (int text : kChoiceTexts)
        m_choice->addItem(uiText(text));
    m_choice->setCurrentIndex(0);
}

void AlarmKitSub3::setName(const QString &name)
{
    m_name->setText(name);
}

QString AlarmKitSub3::name() const
{
    return m_name->text();
}

void AlarmKitSub3::setSettings(const QByteArray &block)
{
    // Whatever length is given, the block ends up with exactly SettingsWidth bytes: longer input
    // is cut and shorter input filled with zeros. The fixed offsets here and in settings() rely on
    // that.
    m_block = block.left(kit::SettingsWidth);
    m_block.resize(kit::SettingsWidth, '\0');
    uint16_t number = 0;
    std::memcpy(&number, m_block.constData() + at(kit::Number), 2);
    m_number->setText(QString::number(number));
    RemoteConfig::setListIndex(m_choice, byteOf(m_block, at(kit::Choice)));
    m_sirenBox->setChecked(byteOf(m_block, at(kit::SirenLinked)) != 0);
    m_box1475->setChecked(byteOf(m_block, at(kit::Switch1475)) != 0);
    m_box1476->setChecked(byteOf(m_block, at(kit::Switch1476)) != 0);
    m_group->setChecked(byteOf(m_block, at(kit::RecordOn)) != 0);
    m_box1998->setChecked(byteOf(m_block, at(kit::Switch1998)) != 0);
    // There is no strip before initPanel has run. The mask then stays in m_block only, and
    // settings() returns it untouched.
    if (m_strip)
        m_strip->setCheckedMask(u32(m_block, at(kit::ChannelMask)));
}

bool AlarmKitSub3::numberValid() const
{
    // The value itself is dropped, as only the verdict counts here. settings() parses the text
    // again with the same limit, so the two agree on what is valid.
    uint32_t v = 0;
    return NetFields::parseNumber(m_number->text(), kMaxNumber, &v);
}

QByteArray AlarmKitSub3::settings()
{
    // The copy starts from the block last given, and data() detaches it, so m_block stays as it
    // was. Calling this twice without an edit gives the same bytes.
    QByteArray b = m_block;
    auto *p = reinterpret_cast<uint8_t *>(b.data());
    uint32_t number = 0;
    if (NetFields::parseNumber(m_number->text(), kMaxNumber, &number)) {
        const uint16_t n = uint16_t(number);
        std::memcpy(p + at(kit::Number), &n, 2);
    }
    // The old byte is passed along with the list, so a stored choice is still at hand when the
    // list has no entry for it.
    p[at(kit::Choice)] = RemoteConfig::listByte(m_choice, p[at(kit::Choice)]);
    p[at(kit::SirenLinked)] = m_sirenBox->isChecked() ? 1 : 0;
    p[at(kit::Switch1475)] = m_box1475->isChecked() ? 1 : 0;
    p[at(kit::Switch1476)] = m_box1476->isChecked() ? 1 : 0;
    p[at(kit::RecordOn)] = m_group->isChecked() ? 1 : 0;
    p[at(kit::Switch1998)] = m_box1998->isChecked() ? 1 : 0;
    if (m_strip) {
        // Channels beyond the strip keep their bits as the device sent them.
        const int shown = m_strip->count();
        // Shifting a 32-bit value by 32 is undefined, so a full strip gets its mask written out.
        // With 16 buttons the mask is (1 << 16) - 1 = 0xFFFF.
        const uint32_t stripBits = shown >= 32 ? 0xFFFFFFFFu : ((1u << shown) - 1u);
        // The bits above the strip come from the device and the rest from the buttons. With 16
        // buttons, a stored mask of 0xFFFF0003 and buttons 0x0005 checked, the result is
        // 0xFFFF0005.
        const uint32_t mask = (u32(b, at(kit::ChannelMask)) & ~stripBits) | (m_strip->checkedBits()[0] & stripBits);
        std::memcpy(p + at(kit::ChannelMask), &mask, 4);
    }
    // While the siren list is still empty there is no current entry, and the link in the block is
    // left alone.
    if (m_siren->currentIndex() >= 0) {
        // The ids are held as unsigned in the list and signed in the record. The conversion keeps
        // the bit pattern, so an id goes back as it was read.
        const int32_t link = int32_t(m_siren->currentData().toUInt());
        std::memcpy(p + at(kit::LinkedSiren), &link, 4);
    }
    return b;
}

void AlarmKitSub3::fillSirenList(const QList<QByteArray> &records, int32_t linkedSirenId)
{
    const QSignalBlocker blocker(m_siren);
    m_siren->clear();
    int selected = -1;
    for (const QByteArray &r : records) {
        if (byteOf(r, kit::SensorType) != kit::Siren)
            continue;
        const uint32_t id = u32(r, kit::SensorId);
        // count() is taken before the entry is added, so it is the index this siren is about to
        // get. When two sirens share an id, the first one is selected.
        if (id == uint32_t(linkedSirenId) && selected < 0)
            selected = m_siren->count();
        m_siren->addItem(NetFields::readText(reinterpret_cast<const uint8_t *>(r.constData()), kit::Name, kit::NameWidth), id);
    }
    // "None" carries no siren; a link to a siren the kit no longer lists stays as the device
    // holds it until the operator picks another entry.
    const uint32_t none = selected < 0 ? uint32_t(linkedSirenId) : uint32_t(kit::kNoSiren);
    m_siren->addItem(uiText(kNoSirenText), none);
    // The "none" entry is always last. With sirens 7 and 9 and a link to 9, index 1 is selected
    // and "none" carries kNoSiren. With a link to 12, index 2 is selected and carries 12, so
    // storing an unedited panel writes the same link back.
    m_siren->setCurrentIndex(selected >= 0 ? selected : m_siren->count() - 1);
}
