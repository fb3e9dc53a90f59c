/*
 * Loads week schedules into byte arrays, lets the grid paint straight into them and sends the same
 * arrays back. The mode, with the device's kind and model byte, decides which parameter is used
 * and which bytes serve as cells. A load fills the arrays, the channel slot hands the grid a
 * pointer to 336 of those bytes, and the write methods send the result. Since the grid works on
 * that pointer, it is unbound before the arrays are cleared. In e-mail mode one bit is common to
 * the channels and has to be spread on channel changes and before saving.
 */
#include "newnvrschedulepage.h"

#include "newnvrscheduleboard.h"
#include "newnvrscheduleframe.h"

#include "common/appconfig.h"
#include "common/uitexttable.h"
#include "protocol/mailparams.h"
#include "remoteconfig/changetracking.h"
#include "remoteconfig/channel/channelparams.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cstring>

namespace {

namespace E = orvadex::rec::NvrEmailScheduleParam;

constexpr int kNewNVRSchedulePageTextPage = 677;
constexpr int kTextSwitch = 68;
constexpr int kTextIntelligent = 230;
constexpr int kNewNVRSchedulePageTextType7 = 2291;
constexpr int kTextException = 66;
constexpr int kRecordTexts[] = {1450, 1451, 1452};
constexpr int kEmailTexts[] = {64, 63, kTextException};
constexpr int kNewNVRSchedulePageCameraKind = 4;
constexpr int kNewNVRSchedulePageIpRecorderKind = 3;
// The cell bit painted by type 2 in e-mail mode; the device-wide block holds the same information
// as one byte per cell.
constexpr uint8_t kEmailExceptionBit = 0x04;
constexpr uint8_t kCameraPainted = 0x0F;
constexpr int kMaxItems = RemoteConfig::kMaxPageChannels;

// A count of 0 means no alarm type, and so does a count above 16.
bool alarmTypeOffered(uchar alarmInputs)
{
    return alarmInputs >= 1 && alarmInputs <= NewNVRSchedulePage::kAlarmTypeMax;
}

bool type7Offered(const ZKDevInfoRecord &info)
{
    return info.word(NewNVRSchedulePage::kType7Word) & NewNVRSchedulePage::kType7Bit;
}

// Either the camera bit in byte 230 is enough, or word 416 must have bit 3 or bit 5. When edition
// flag 14 is set, the word also needs bit 20: 0x000008 is then refused and 0x100008 accepted.
bool emailAnalysisOffered(const ZKDevInfoRecord &info)
{
    if (info.byte(NewNVRSchedulePage::kCapByte230) & NewNVRSchedulePage::kCameraAnalysisBit)
        return true;
    const uint32_t w = info.word(NewNVRSchedulePage::kAnalysisWord416);
    return (w & 0x28) && (!AppConfig::editionFlag(NewNVRSchedulePage::kAnalysisEditionFlag) || (w & (1u << 20)));
}

int pageIndexOf(int mode)
{
    switch (mode) {
    case NewNVRSchedulePage::EmailMode: return NewNVRSchedulePage::kEmailPageIndex;
    case NewNVRSchedulePage::AnalysisMode: return NewNVRSchedulePage::kAnalysisPageIndex;
    default: return NewNVRSchedulePage::kRecordPageIndex;
    }
}

// Pairs each paint type with its text and whether bit "type" of the set is present, so type 7
// tests 0x80. Type 3 also requires e-mail mode, hence the analysis set 0x08 yields false for every
// button.
QVector<WeekSchedulePage::TypeButton> buttonsFor(int mode, uchar alarmInputs, const ZKDevInfoRecord &info)
{
    const uchar set = NewNVRSchedulePage::typeSetFor(mode, alarmInputs, info);
    const bool email = mode == NewNVRSchedulePage::EmailMode;
    const int *texts = email ? kEmailTexts : kRecordTexts;
    return {{0, texts[0], bool(set & 0x01)},
            {1, texts[1], bool(set & 0x02)},
            {2, texts[2], bool(set & 0x04)},
            {3, kTextIntelligent, email && (set & 0x08)},
            {7, kNewNVRSchedulePageTextType7, bool(set & 0x80)}};
}

// Rows 0 to 6 of a record's cells.
uchar *cellsOf(QByteArray &record, int offset)
{
    // A record too short for the whole grid gives null, which callers must check. The non-const
    // data() detaches a shared array first, so writes through the pointer reach this record alone.
    return record.size() >= offset + NewNVRSchedulePage::kGridBytes ? reinterpret_cast<uchar *>(record.data()) + offset : nullptr;
}
} // namespace

// Bit n of the result offers paint type n. With 4 alarm inputs and no further abilities both the
// record and the e-mail mode give 0x07, but by different routes: the alarm type is bit 2 in record
// mode and bit 1 in e-mail mode, where bit 2 is the exception type.
uchar NewNVRSchedulePage::typeSetFor(int mode, uchar alarmInputs, const ZKDevInfoRecord &info)
{
    switch (mode) {
    case RecordMode:
        return uchar(0x03 | (alarmTypeOffered(alarmInputs) ? 0x04 : 0) | (type7Offered(info) ? 0x80 : 0));
    case EmailMode:
        return uchar(0x05 | (alarmTypeOffered(alarmInputs) ? 0x02 : 0) | (type7Offered(info) ? 0x80 : 0)
                     | (emailAnalysisOffered(info) ? 0x08 : 0));
    default:
        return 0x08;
    }
}

// The base class arguments are computed from the parameters through free or static functions,
// because the members are not yet initialised at that point.
NewNVRSchedulePage::NewNVRSchedulePage(QWidget *parent, int mode, uchar alarmInputs, const ZKDevInfoRecord &info, int model)
    : WeekSchedulePage(parent, mode == EmailMode ? E::kType : kRecordParam, pageIndexOf(mode),
                       typeSetFor(mode, alarmInputs, info), false, buttonsFor(mode, alarmInputs, info))
    , m_mode(mode)
    , m_alarmInputs(alarmInputs)
    , m_info(info)
    , m_model(model)
{
    infoLabel()->setText(uiText(kNewNVRSchedulePageTextPage));
    if (mode == EmailMode) {
        scheduleFrame()->setEmailLayout(true);
        if (AppConfig::editionFlag(kExceptionEditionFlag))
            if (QRadioButton *b = typeButton(2))
                b->setText(QStringLiteral("Exception"));
    }
    m_switchButton = new QPushButton(uiText(kTextSwitch), this);
    m_switchButton->setObjectName(QStringLiteral("switchButton"));
    m_switchButton->setFixedSize(90, 23);
    auto *switchRow = new QHBoxLayout;
    switchRow->setContentsMargins(0, 0, 0, 0);
    switchRow->addStretch();
    switchRow->addWidget(m_switchButton);
    switchRow->addSpacing(30);
    // Between the schedule box and the closing stretch.
    QVBoxLayout *layout = pageLayout();
    const int end = layout->count() - 1;
    // The last item is the stretch. With 3 items, end is 2: the spacing goes to 2, the button row
    // to 3, and the stretch moves to 4.
    layout->insertSpacing(end, 6);
    layout->insertLayout(end + 1, switchRow);
    bindNothing();
}

const ZKDevInfoRecord &NewNVRSchedulePage::info() const
{
    // The live device block takes precedence; the copy taken in the constructor serves while there
    // is none.
    return deviceBlock() ? deviceBlock()->info : m_info;
}

bool NewNVRSchedulePage::analysisView() const
{
    return m_mode == AnalysisMode && (info().kind() == kNewNVRSchedulePageIpRecorderKind || info().byte(ZKDevInfoRecord::kModelCode) == kDisplayModel);
}

// A kind-4 device whose model byte is 50 also satisfies analysisView(), so the channel slot and
// writeRecords() ask this question first.
bool NewNVRSchedulePage::cameraWeek() const
{
    return m_mode == AnalysisMode && info().kind() == kNewNVRSchedulePageCameraKind;
}

void NewNVRSchedulePage::initPage()
{
    QComboBox *box = channelBox();
    {
        // Signals are held back while the list is refilled, so no index change is acted on before
        // records are loaded.
        const QSignalBlocker blocker(box);
        box->clear();
        fillChannelComboBox(box, false);
        box->setCurrentIndex(box->count() > 0 ? 0 : -1);
    }
    if (QRadioButton *first = typeButton(0))
        first->setChecked(true);
    scheduleFrame()->setCurType(0);
    // A camera with the analysis ability has its analysis week on a page of its own, so its other
    // pages show type 2 and hide types 3 and 7.
    const bool cameraAnalysis = info().kind() == kNewNVRSchedulePageCameraKind && (info().byte(kCapByte230) & kCameraAnalysisBit);
    if (cameraAnalysis) {
        if (m_mode == AnalysisMode) {
            m_switchButton->hide();
            scheduleFrame()->setCurType(3);
        } else {
            if (QRadioButton *b = typeButton(2))
                b->show();
            for (int type : {3, 7})
                if (QRadioButton *b = typeButton(type))
                    b->hide();
        }
    }
    if (m_mode == AnalysisMode) {
        m_switchButton->hide();
        if (QRadioButton *b = typeButton(3))
            b->setChecked(true);
        for (int type : {0, 1, 2, 3, 7})
            if (QRadioButton *b = typeButton(type))
                b->hide();
        // There is nothing to choose in analysis mode. The working grids of analysisView() are
        // painted with type 0, the others with type 3, whose bit 0x08 is what writeRecords() looks
        // for on cameras.
        scheduleFrame()->setCurType(analysisView() ? 0 : 3);
    }
}

// Call this before clearing or replacing the record lists, because the grid may still point into
// one of them.
void NewNVRSchedulePage::bindNothing()
{
    scheduleFrame()->setScheduleData(nullptr);
    scheduleFrame()->setEnabled(false);
}

// Returns 0 on success. An unknown mode loads nothing and returns 1.
int NewNVRSchedulePage::readParam()
{
    int rc = 1;
    if (m_mode == RecordMode || m_mode == AnalysisMode) {
        rc = loadRecords(false);
        if (rc == 0)
            editArmed = true;
    } else if (m_mode == EmailMode) {
        // The e-mail container arms the page after its own loads.
        rc = loadEmail(false);
    }
    scheduleFrame()->setReported(false);
    return rc;
}

// Follows the same path as readParam() but asks for the defaults. The modified event is posted,
// not sent, so it is handled after this method has returned.
int NewNVRSchedulePage::loadDefaultParam()
{
    int rc = 1;
    if (m_mode == RecordMode || m_mode == AnalysisMode) {
        rc = loadRecords(true);
        if (rc == 0)
            editArmed = true;
    } else if (m_mode == EmailMode) {
        rc = loadEmail(true);
    }
    scheduleFrame()->setReported(false);
    // Loaded defaults are an edit the operator saves.
    if (rc == 0)
        QCoreApplication::postEvent(this, new QEvent(PAGE_MODIFIED_EVENT));
    return rc;
}

int NewNVRSchedulePage::writeParam()
{
    int rc = 1;
    if (m_mode == RecordMode || m_mode == AnalysisMode)
        rc = writeRecords();
    else if (m_mode == EmailMode)
        rc = writeEmail();
    scheduleFrame()->setReported(false);
    return rc;
}

int NewNVRSchedulePage::loadRecords(bool defaults)
{
    // Unbinding comes first, since the next lines free the bytes the grid may be using.
    bindNothing();
    m_records.clear();
    m_grids.clear();
    m_week.clear();
    ChannelParams::Records loaded;
    const bool camera = cameraWeek();
    const int rc = camera ? ChannelParams::query(handle, kWeekParam, 0, kWeekSize, kMaxItems, defaults, &loaded)
                          : ChannelParams::query(handle, kRecordParam, 0, kRecordSize, listChannelCount(), defaults, &loaded);
    if (rc != 0) {
        // The lists are already empty here, so a save after a failed load returns 1 and sends
        // nothing.
        setEnabled(false);
        return rc;
    }
    if (camera) {
        // A camera keeps one week; the last record delivered is it.
        if (!loaded.items.isEmpty())
            m_week = loaded.items.last();
    } else {
        m_records = loaded.items;
    }
    // Drops the second reference to the shared arrays, so that taking writable cell pointers does
    // not force a copy on its account.
    loaded = {};
    QComboBox *box = channelBox();
    // A reload keeps the shown position when it still exists; otherwise the first entry is
    // selected without a signal.
    if (m_shown < 0 || m_shown >= box->count()) {
        m_shown = 0;
        const QSignalBlocker blocker(box);
        box->setCurrentIndex(box->count() > 0 ? 0 : -1);
    }
    // The working grids must exist before the channel slot runs, as it may bind the display to one
    // of them.
    fillGrids();
    OnComboChannelChanged(box->currentIndex());
    setEnabled(true);
    return 0;
}

// Collects one byte from each 4-byte analysis value into a plain 336-byte grid. Day 1, column 0 is
// cell 48 and comes from offset 732 + 4 * 48 = 924. Outside analysisView() the list stays empty.
void NewNVRSchedulePage::fillGrids()
{
    m_grids.clear();
    if (!analysisView())
        return;
    for (const QByteArray &r : std::as_const(m_records)) {
        QByteArray grid(kGridBytes, '\0');
        for (int k = 0; k < kGridBytes; ++k)
            grid[k] = r.at(kAnalysisValues + 4 * k); // the value's low byte (little-endian)
        m_grids.append(grid);
    }
}

int NewNVRSchedulePage::loadEmail(bool defaults)
{
    bindNothing();
    m_block.clear();
    m_emailRecords.clear();
    ChannelParams::Records loaded;
    const int rc = ChannelParams::query(handle, E::kType, E::kBlockSize, E::kItemSize, listChannelCount(), defaults, &loaded);
    if (rc != 0) {
        setEnabled(false);
        return rc;
    }
    m_block = loaded.header;
    m_emailRecords = loaded.items;
    loaded = {};
    QComboBox *box = channelBox();
    if (m_shown < 0 && box->count() > 0) {
        const QSignalBlocker blocker(box);
        box->setCurrentIndex(0);
    }
    // Shown from nothing: the block's exception cells go to every channel.
    m_shown = -1;
    OnComboChannelChanged(box->currentIndex());
    setEnabled(true);
    return 0;
}

// Makes bit 2 the same in the channels' cells and leaves the other bits alone. A negative argument
// takes the bit from the device block, otherwise from the channel at that list position. For
// example, a cell 0x01 becomes 0x05 where the source has an exception, and 0x05 becomes 0x01 where
// it has none.
void NewNVRSchedulePage::spreadExceptions(int leaving)
{
    if (leaving < 0) {
        if (m_block.size() != E::kBlockSize)
            return;
        for (QByteArray &r : m_emailRecords)
            if (uchar *cells = cellsOf(r, E::Cells))
                for (int i = 0; i < kGridBytes; ++i) {
                    const bool on = m_block.at(E::Exceptions + i) == 1;
                    cells[i] = uchar(on ? (cells[i] | kEmailExceptionBit) : (cells[i] & ~kEmailExceptionBit));
                }
        return;
    }
    // The argument is a position in the list; the record index is the channel number stored with
    // that entry.
    const int source = channelBox()->itemData(leaving).toInt();
    if (source < 0 || source >= m_emailRecords.size())
        return;
    const QByteArray &from = m_emailRecords.at(source);
    for (int c = 0; c < m_emailRecords.size(); ++c) {
        if (c == source)
            continue;
        uchar *cells = cellsOf(m_emailRecords[c], E::Cells);
        if (!cells)
            continue;
        for (int i = 0; i < kGridBytes; ++i) {
            const bool on = uchar(from.at(E::Cells + i)) & kEmailExceptionBit;
            cells[i] = uchar(on ? (cells[i] | kEmailExceptionBit) : (cells[i] & ~kEmailExceptionBit));
        }
    }
}

// Binds the grid to the cells of the chosen channel. The list's item data, not the position,
// selects the record.
void NewNVRSchedulePage::OnComboChannelChanged(int index)
{
    if (index < 0) {
        bindNothing();
        return;
    }
    const int channel = channelBox()->itemData(index).toInt();
    uchar *cells = nullptr;
    bool bit0 = false;
    if (m_mode == EmailMode) {
        // Has to run before the new cells are bound: m_shown still names the channel being left,
        // whose exception bits may just have been painted.
        spreadExceptions(m_shown);
        if (channel >= 0 && channel < m_emailRecords.size())
            cells = cellsOf(m_emailRecords[channel], E::Cells);
    } else if (cameraWeek()) {
        cells = cellsOf(m_week, kWeekCells);
    } else if (channel >= 0 && channel < m_records.size()) {
        if (analysisView() && channel < m_grids.size()) {
            cells = reinterpret_cast<uchar *>(m_grids[channel].data());
            bit0 = true;
        } else {
            cells = cellsOf(m_records[channel], kRecordCells);
        }
    }
    // A channel the device delivered no record for shows no grid.
    if (cells) {
        NewNvrScheduleFrame *frame = scheduleFrame();
        frame->setScheduleData(cells, bit0);
        frame->setEnabled(true);
    } else {
        bindNothing();
    }
    // Remembered as the source for the next spreadExceptions() call.
    m_shown = index;
}

int NewNVRSchedulePage::writeRecords()
{
    if (cameraWeek()) {
        uchar *cells = cellsOf(m_week, kWeekCells);
        if (!cells)
            return 1;
        // Reduces each camera cell to two values by bit 3: 0x08 becomes 0x0F, while 0x07 becomes
        // 0.
        for (int i = 0; i < kGridBytes; ++i)
            cells[i] = (cells[i] & 0x08) ? kCameraPainted : 0;
        NewNvrScheduleBoard *board = scheduleFrame()->board();
        // The cells changed underneath the board, so it has to be redrawn.
        board->update();
        return ChannelParams::send(handle, kWeekParam, {{}, {m_week}});
    }
    if (m_records.isEmpty())
        return 1;
    if (analysisView()) {
        // Only the low byte is the schedule; the value's upper bytes go back as received.
        for (int c = 0; c < m_records.size() && c < m_grids.size(); ++c) {
            char *values = m_records[c].data() + kAnalysisValues;
            for (int k = 0; k < kGridBytes; ++k)
                values[4 * k] = m_grids.at(c).at(k);
        }
    }
    // Exactly the records the device delivered, for the channels they belong to.
    return ChannelParams::send(handle, kRecordParam, {{}, m_records});
}

int NewNVRSchedulePage::writeEmail()
{
    if (m_block.size() != E::kBlockSize || m_emailRecords.isEmpty())
        return 1;
    if (m_shown < 0)
        m_shown = 0;
    // Type 2 is device-wide: the shown channel's bit 2 is every channel's and the block's.
    spreadExceptions(m_shown);
    const int channel = channelBox()->itemData(m_shown).toInt();
    // If the shown entry has no record, the first record supplies the block's exception cells.
    const int source = channel >= 0 && channel < m_emailRecords.size() ? channel : 0;
    const QByteArray &from = m_emailRecords.at(source);
    // The cells are rewritten; the block's further bytes are the device's and go back as received.
    uint32_t size = E::kBlockSize;
    // The block begins with its own size as a 4-byte number.
    std::memcpy(m_block.data(), &size, 4);
    // The block stores 0 or 1 per cell, not the bit itself, so a cell of 0x05 is written as 1.
    for (int i = 0; i < kGridBytes; ++i)
        m_block[E::Exceptions + i] = (uchar(from.at(E::Cells + i)) & kEmailExceptionBit) ? 1 : 0;
    return ChannelParams::send(handle, E::kType, {m_block, m_emailRecords});
}

int NewNVRSchedulePage::copyChannelCount() const
{
    if (m_mode == EmailMode)
        return m_emailRecords.size();
    // A camera has a single week, so there is nothing to copy between channels.
    return cameraWeek() ? 0 : m_records.size();
}

// Copies the schedule part and keeps the target's leading bytes. Records are copied from byte 8 to
// the end, e-mail records from their cells on. An index beyond the list changes nothing.
void NewNVRSchedulePage::copyChannel(int source, int target)
{
    if (m_mode == EmailMode) {
        if (source < m_emailRecords.size() && target < m_emailRecords.size())
            std::memcpy(m_emailRecords[target].data() + E::Cells, m_emailRecords.at(source).constData() + E::Cells,
                        size_t(E::kItemSize - E::Cells));
        return;
    }
    if (source >= m_records.size() || target >= m_records.size())
        return;
    std::memcpy(m_records[target].data() + kCopyFrom, m_records.at(source).constData() + kCopyFrom, size_t(kRecordSize - kCopyFrom));
    // A deep copy is made on purpose: with a plain assignment both grids would share one buffer,
    // and painting through the grid's raw pointer would alter both channels.
    if (source < m_grids.size() && target < m_grids.size())
        m_grids[target] = QByteArray(m_grids.at(source).constData(), kGridBytes);
}

// E-mail cells keep type 7 in bit 5 (0x20), although the type set offers it as 0x80. Other types
// paint the bit of their own number.
int NewNVRSchedulePage::paintBitOf(int type) const
{
    return m_mode == EmailMode && type == 7 ? 5 : type;
}
