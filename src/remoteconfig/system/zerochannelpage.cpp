/*
 * Edits the device's zero-channel record: stream settings, split mode, switch time and the channel
 * shown in each window, with a preview of the windows one screen at a time. The constructor builds
 * the fixed widgets; initPage adds the window cells and their grid, which the layout methods need.
 * The split mode and the screen number decide which cells screenLayout places, and a change takes
 * all cells out before laying the new ones. Reading goes through query and recordToForm, writing
 * through formToRecord on the same m_record. After a successful write the device object's channel
 * count follows the on/off state.
 */
#include "zerochannelpage.h"

#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkdevicesmodel.h"
#include "device/session/zkdevice.h"
#include "protocol/periphparams.h"
#include "remoteconfig/changetracking.h"
#include "remoteconfig/network/networkpages.h"
#include "remoteconfig/pageconventions.h"

#include <QDebug>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zc = orvadex::rec::ZeroChannelParam;

namespace {
constexpr int kOptionTexts[zc::kOptions] = {238, 239, 240, 241, 1497};
const char *const kSplitNames[zc::kSplitModes] = {"1*1", "2*2", "1*5", "1*7", "3*3", "4*4"};
const char *const kSwitchNames[zc::kSwitchTimes] = {"No switch", "5s", "10s", "20s", "60s", "120s", "300s"};
// Cells per side of the grid for each split mode. The 1*5 mode uses a 3 by 3 grid whose large
// window spans 2 by 2; 1*7 uses 4 by 4 with a span of 3.
constexpr int kGrid[zc::kSplitModes] = {1, 2, 3, 4, 3, 4};
// Windows on one screen, in the same mode order: 1*5 has one large and five small, so 6.
constexpr int kPerScreen[zc::kSplitModes] = {1, 4, 6, 8, 9, 16};
constexpr int kInitialMode = 1;
// Entry 0 of a window's list is "X", no channel. Channel byte c therefore sits at entry c + 1.
constexpr int kNoChannelEntry = 0;

ComboBox *formCombo(QWidget *parent)
{
    auto *box = new ComboBox(parent);
    box->setFixedSize(135, 23);
    return box;
}

QLabel *formLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFixedSize(100, 23);
    return label;
}

// The skin styles frames: the window area and its cells carry their colours in a sheet.
const char kWindowAreaSheet[] = "QFrame#zeroWindowArea { background-color: rgb(0, 0, 0); }"
                                "QFrame#zeroWindowCell { background-color: rgb(100, 100, 100); }"
                                "QFrame#zeroWindowCell QLabel { background: transparent; }";

// Starts hidden, so shownWindows does not count a cell until layOutScreen has placed it. The
// object name ties the cell to kWindowAreaSheet.
QFrame *greyCell(QWidget *parent)
{
    auto *cell = new QFrame(parent);
    cell->setObjectName(QStringLiteral("zeroWindowCell"));
    cell->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    cell->hide();
    return cell;
}
} // namespace

ZeroChannelPage::ZeroChannelPage(QWidget *parent)
    : ParamDlg(parent)
    , m_record(zc::kSize, '\0')
{
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    infoLabel()->setText(uiText(kTextTitle));

    m_onOff = new GroupBox(this);
    m_onOff->setTitle(uiText(kTextOn));
    // The group's own check mark is the enable flag of the record.
    m_onOff->setCheckable(true);

    auto *paramGroup = new QGroupBox(QStringLiteral("Zero-channel Param"), m_onOff);
    m_option = formCombo(paramGroup);
    m_bitrate = formCombo(paramGroup);
    m_frameRate = formCombo(paramGroup);
    auto *paramForm = new QFormLayout(paramGroup);
    paramForm->setContentsMargins(8, 8, 8, 8);
    paramForm->addRow(formLabel(uiText(kTextOption), paramGroup), m_option);
    paramForm->addRow(formLabel(uiText(kTextBitrate), paramGroup), m_bitrate);
    paramForm->addRow(formLabel(uiText(kTextFrameRate), paramGroup), m_frameRate);

    auto *splitGroup = new QGroupBox(QStringLiteral("Splite Screen Param"), m_onOff);
    m_split = formCombo(splitGroup);
    m_switchTime = formCombo(splitGroup);
    for (const char *name : kSplitNames)
        m_split->addItem(QString::fromLatin1(name));
    for (const char *name : kSwitchNames)
        m_switchTime->addItem(QString::fromLatin1(name));
    m_split->setCurrentIndex(kInitialMode);
    m_switchTime->setCurrentIndex(0);
    auto *splitForm = new QFormLayout(splitGroup);
    splitForm->setContentsMargins(8, 8, 8, 8);
    splitForm->addRow(formLabel(uiText(kTextSplit), splitGroup), m_split);
    splitForm->addRow(formLabel(uiText(kTextSwitchTime), splitGroup), m_switchTime);

    auto *left = new QVBoxLayout;
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    left->addWidget(paramGroup);
    left->addSpacing(6);
    left->addWidget(splitGroup);
    left->addStretch();

    m_windowArea = new QFrame(m_onOff);
    m_windowArea->setObjectName(QStringLiteral("zeroWindowArea"));
    m_windowArea->setFixedSize(400, 300);
    m_windowArea->setStyleSheet(QString::fromLatin1(kWindowAreaSheet));
    m_previous = new QPushButton(QStringLiteral("Previous"), m_onOff);
    m_previous->setFixedSize(120, 25);
    m_next = new QPushButton(QStringLiteral("Next"), m_onOff);
    m_next->setFixedSize(120, 25);
    auto *paging = new QHBoxLayout;
    paging->setContentsMargins(0, 0, 0, 0);
    paging->setSpacing(0);
    paging->addSpacing(20);
    paging->addWidget(m_previous);
    paging->addSpacing(16);
    paging->addWidget(m_next);
    paging->addSpacing(20);
    paging->addStretch();
    auto *right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    right->addWidget(m_windowArea);
    right->addSpacing(6);
    right->addLayout(paging);
    right->addStretch();

    auto *inside = new QHBoxLayout(m_onOff);
    inside->setContentsMargins(8, 8, 8, 8);
    inside->setSpacing(12);
    inside->addLayout(left);
    inside->addLayout(right);
    inside->addStretch();

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(12, 12, 12, 12);
    page->setSpacing(0);
    page->addSpacing(6);
    page->addWidget(infoLabel());
    page->addSpacing(15);
    page->addWidget(m_onOff);
    page->addStretch();

    // Connected after the split list is filled and set, so the constructor does not run the
    // handler before a grid exists.
    connect(m_split, &QComboBox::currentIndexChanged, this, &ZeroChannelPage::onChangedSpliteScreen);
    connect(m_previous, &QPushButton::clicked, this, &ZeroChannelPage::onPreviousPage);
    connect(m_next, &QPushButton::clicked, this, &ZeroChannelPage::onNextPage);
    connect(m_frameRate, &QComboBox::currentIndexChanged, this, &ZeroChannelPage::onChangedFPS);
}

// Gives 0 for a mode outside the table, as gridSize does; screenLayout then returns an empty
// layout.
int ZeroChannelPage::windowsPerScreen(int mode)
{
    return mode >= 0 && mode < zc::kSplitModes ? kPerScreen[mode] : 0;
}

int ZeroChannelPage::gridSize(int mode)
{
    return mode >= 0 && mode < zc::kSplitModes ? kGrid[mode] : 0;
}

// Lists the windows of one screen with their grid places, windows counted from 0. For mode 2 and
// screen 1, n is 3 and w is 6: window 6 spans 2 by 2 at the top left, 7 and 8 go down the last
// column, 9 to 11 along the last row. Numbers are not capped at kWindows; layOutScreen handles
// those beyond it.
std::vector<ZeroChannelPage::Placement> ZeroChannelPage::screenLayout(int mode, int screen)
{
    std::vector<Placement> out;
    const int n = gridSize(mode);
    const int w = windowsPerScreen(mode);
    if (n == 0)
        return out;
    const int first = screen * w;
    if (mode == 2 || mode == 3) {
        // One large window top left, the small ones down the last column, then along the last row.
        out.push_back({first, 0, 0, n - 1});
        int next = first + 1;
        for (int r = 0; r < n - 1; ++r)
            out.push_back({next++, r, n - 1, 1});
        for (int c = 0; c < n; ++c)
            out.push_back({next++, n - 1, c, 1});
        return out;
    }
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            out.push_back({first + r * n + c, r, c, 1});
    return out;
}

// Has to run once, before the first read: it creates the cells, their lists and the grid that the
// other methods use.
void ZeroChannelPage::initPage()
{
    const int reported = deviceBlock() ? deviceBlock()->info.totalChannels() : channelCount;
    // The device block's count comes before the page's own channelCount, and the result is held
    // within 0 to kMaxChannels.
    m_channels = qBound(0, reported, kMaxChannels);
    for (int i = 0; i < kWindows; ++i) {
        QFrame *cell = greyCell(m_windowArea);
        auto *number = new QLabel(QString::number(i + 1), cell);
        number->setAlignment(Qt::AlignCenter);
        auto *box = new ComboBox(cell);
        box->setFixedSize(80, 23);
        box->addItem(QStringLiteral("X"));
        for (int c = 1; c <= m_channels; ++c)
            box->addItem(QString::number(c));
        box->setCurrentIndex(kNoChannelEntry);
        auto *column = new QVBoxLayout(cell);
        column->setContentsMargins(2, 2, 2, 2);
        column->setSpacing(2);
        column->addWidget(number);
        column->addWidget(box, 0, Qt::AlignHCenter | Qt::AlignTop);
        m_cells[size_t(i)] = cell;
        m_windowBoxes[size_t(i)] = box;
        // Connected after the list is filled, so the entries added above do not reach the handler.
        connect(box, &QComboBox::currentIndexChanged, this, &ZeroChannelPage::onChangedChlOrder);
    }
    // Blank cells for places on a last screen that have no window left.
    for (auto &filler : m_fillers)
        filler = greyCell(m_windowArea);
    m_grid = new QGridLayout(m_windowArea);
    m_grid->setContentsMargins(2, 2, 2, 2);
    m_grid->setSpacing(2);
    // No valid mode equals -1, so the call below gets past the check for an unchanged mode. It is
    // made directly because the constructor already set the list to this entry, and setting it
    // again would emit nothing.
    m_mode = -1;
    onChangedSpliteScreen(kInitialMode);
    m_option->clear();
    for (int text : kOptionTexts)
        m_option->addItem(uiText(text));
    m_option->setCurrentIndex(0);
    {
        const QSignalBlocker quiet(m_frameRate);
        m_frameRate->clear();
        for (int rate = 1; rate <= zc::kFrameRates; ++rate)
            m_frameRate->addItem(QString::number(rate));
        m_frameRate->setCurrentIndex(0);
    }
    // The frame-rate list was filled with its signals blocked, so the bit-rate list is built by
    // hand here.
    onChangedFPS(0);
}

// Rebuilds the bit-rate list for a frame-rate index, where index 0 means rate 1. Both ends of the
// range are included. Each entry shows the bit rate and carries its index in kBitrates as data,
// which is the value the record stores.
void ZeroChannelPage::onChangedFPS(int nIndex)
{
    m_bitrate->clear();
    // A frame rate the device names outside 1 to 6 has no bit-rate range: the list stays empty.
    if (nIndex < 0 || nIndex >= zc::kFrameRates)
        return;
    for (int k = zc::kBitrateRange[nIndex][0]; k <= zc::kBitrateRange[nIndex][1]; ++k)
        m_bitrate->addItem(QString::number(zc::kBitrates[k]), k);
    m_bitrate->setCurrentIndex(0);
}

// removeWidget only ends the layout's hold on a cell; the cell stays a child of the window area
// and would still be drawn without hide. Cells and their selected channels survive for the next
// layout.
void ZeroChannelPage::takeOutCells()
{
    if (!m_grid)
        return;
    for (QFrame *cell : m_cells)
        if (cell) {
            cell->hide();
            m_grid->removeWidget(cell);
        }
    for (QFrame *filler : m_fillers)
        if (filler) {
            filler->hide();
            m_grid->removeWidget(filler);
        }
}

// Places the windows of the current mode and screen. Windows from kWindows on get a filler cell,
// and once the fillers are used up the place stays empty. Call takeOutCells first, since this
// method only adds.
void ZeroChannelPage::layOutScreen()
{
    if (!m_grid)
        return;
    size_t filler = 0;
    for (const Placement &p : screenLayout(m_mode, m_screen)) {
        QFrame *cell = nullptr;
        if (p.window < kWindows)
            cell = m_cells[size_t(p.window)];
        else if (filler < m_fillers.size())
            cell = m_fillers[filler++];
        if (!cell)
            continue;
        m_grid->addWidget(cell, p.row, p.column, p.span, p.span);
        cell->show();
    }
}

void ZeroChannelPage::onChangedSpliteScreen(int mode)
{
    // A mode the list has not leaves the windows as they are.
    if (mode < 0 || mode >= zc::kSplitModes || !m_grid)
        return;
    // Selecting the current mode again keeps the screen the user has paged to.
    if (mode == m_mode)
        return;
    m_mode = mode;
    takeOutCells();
    m_n = kGrid[mode];
    m_perScreen = kPerScreen[mode];
    // The screen number only has meaning for one count of windows per screen, so a new mode starts
    // at the first. Mode and screen must both be set before layOutScreen reads them.
    m_screen = 0;
    layOutScreen();
}

void ZeroChannelPage::onPreviousPage()
{
    if (m_screen == 0 || !m_grid)
        return;
    takeOutCells();
    --m_screen;
    layOutScreen();
}

void ZeroChannelPage::onNextPage()
{
    // The next screen opens only if its first window exists: from screen 0 with nine windows per
    // screen that is window 9, counted from 0, which must be below kWindows.
    if ((m_screen + 1) * m_perScreen >= kWindows || !m_grid)
        return;
    takeOutCells();
    ++m_screen;
    layOutScreen();
}

// Gives window numbers from 1. isHidden tests the cell's own state, so the result also holds while
// the page itself is not on screen.
QList<int> ZeroChannelPage::shownWindows() const
{
    QList<int> out;
    for (int i = 0; i < kWindows; ++i)
        if (m_cells[size_t(i)] && !m_cells[size_t(i)]->isHidden())
            out << i + 1;
    return out;
}

// Keeps a channel in one window at a time: when a window takes a channel, another window that has
// it goes back to "X". That reset calls this handler again with entry 0, which returns at once. It
// also runs while a record is being shown, so of two windows with the same channel the later one
// keeps it.
void ZeroChannelPage::onChangedChlOrder(int nIndex)
{
    auto *sender = qobject_cast<ComboBox *>(QObject::sender());
    if (nIndex <= kNoChannelEntry || !sender)
        return;
    for (ComboBox *box : m_windowBoxes) {
        if (box && box != sender && box->currentIndex() == nIndex) {
            box->setCurrentIndex(kNoChannelEntry);
            return;
        }
    }
}

int ZeroChannelPage::query(bool defaults)
{
    // Read into a local record, so a failed query leaves m_record and the form as they were.
    QByteArray record(zc::kSize, '\0');
    const int rc = NetworkPages::queryRecord(handle, zc::kType, &record, defaults);
    if (rc != 0)
        return rc;
    m_record = record;
    m_read = true;
    recordToForm();
    return 0;
}

int ZeroChannelPage::readParam()
{
    RemoteConfig::FormFill fill;
    const int rc = query(false);
    // A failed read disables the whole group, and the next successful one enables it again.
    m_onOff->setEnabled(rc == 0);
    if (rc != 0)
        return rc;
    fill.done();
    return 0;
}

int ZeroChannelPage::loadDefaultParam()
{
    int rc = 0;
    {
        // The inner block ends the form fill before the page is marked as modified.
        RemoteConfig::FormFill fill;
        rc = query(true);
    }
    // The factory values shown are an edit not yet saved.
    if (rc == 0)
        RemoteConfig::markModified(this);
    return rc;
}

// Shows m_record in the widgets. The frame rate comes before the bit rate, because it decides
// which bit rates the list offers.
void ZeroChannelPage::recordToForm()
{
    const auto byte = [this](int offset) { return int(uint8_t(m_record.at(offset))); };
    RemoteConfig::setListIndex(m_option, byte(zc::Option));
    const int rate = byte(zc::FrameRate);
    // The record counts frame rates from 1 and the list from 0: byte 6 selects entry 5. Other
    // values clear the selection, and formToRecord then leaves the byte alone.
    if (rate >= 1 && rate <= zc::kFrameRates) {
        // Setting the same entry again emits nothing: the list is rebuilt here either way.
        const QSignalBlocker quiet(m_frameRate);
        m_frameRate->setCurrentIndex(rate - 1);
    } else {
        const QSignalBlocker quiet(m_frameRate);
        m_frameRate->setCurrentIndex(-1);
    }
    onChangedFPS(m_frameRate->currentIndex());
    m_onOff->setChecked(byte(zc::Enable) == 1);
    // Searched by the kBitrates index each entry carries. A value outside the frame rate's range
    // falls back to the first entry, or to no selection if the list is empty.
    const int entry = m_bitrate->findData(byte(zc::Bitrate));
    m_bitrate->setCurrentIndex(entry >= 0 ? entry : (m_bitrate->count() > 0 ? 0 : -1));
    // A different mode lays out the window area through onChangedSpliteScreen.
    RemoteConfig::setListIndex(m_split, byte(zc::SplitMode));
    RemoteConfig::setListIndex(m_switchTime, byte(zc::SwitchTime));
    for (int i = 0; i < kWindows; ++i) {
        const int c = byte(zc::Windows + i);
        ComboBox *box = m_windowBoxes[size_t(i)];
        if (!box)
            continue;
        // Tested before the range check, so the no-channel mark is not taken for a channel number.
        if (c == zc::kNoChannel)
            box->setCurrentIndex(kNoChannelEntry);
        else
            box->setCurrentIndex(c < m_channels ? c + 1 : -1);
    }
}

// The reverse of recordToForm, written over the record last read so that bytes without a widget
// keep their values. A frame rate, bit rate or window without a selection also keeps its byte.
void ZeroChannelPage::formToRecord()
{
    auto *b = reinterpret_cast<uint8_t *>(m_record.data());
    b[zc::Option] = RemoteConfig::listByte(m_option, b[zc::Option]);
    if (m_frameRate->currentIndex() >= 0)
        b[zc::FrameRate] = uint8_t(m_frameRate->currentIndex() + 1);
    b[zc::Enable] = m_onOff->isChecked() ? 1 : 0;
    if (m_bitrate->currentIndex() >= 0)
        b[zc::Bitrate] = uint8_t(m_bitrate->currentData().toInt());
    b[zc::SplitMode] = RemoteConfig::listByte(m_split, b[zc::SplitMode]);
    b[zc::SwitchTime] = RemoteConfig::listByte(m_switchTime, b[zc::SwitchTime]);
    for (int i = 0; i < kWindows; ++i) {
        const ComboBox *box = m_windowBoxes[size_t(i)];
        if (!box || box->currentIndex() < 0)
            continue; // a channel the list has not goes back as read
        // Entry 4 goes back as byte 3, undoing the shift made in recordToForm.
        b[zc::Windows + i] = box->currentIndex() == kNoChannelEntry ? zc::kNoChannel : uint8_t(box->currentIndex() - 1);
    }
}

int ZeroChannelPage::writeParam()
{
    // Without a record from the device its reserved bytes are unknown.
    if (!m_read)
        return 1;
    formToRecord();
    const int rc = NetworkPages::setRecord(handle, zc::kType, m_record);
    if (rc != 0)
        return rc;
    // Only after the device has accepted the record. A local table that does not take the new
    // count does not change the result returned here.
    updateDevice();
    return 0;
}

// Brings the local device object in line with the zero channel just written, which counts as one
// more channel: 8 becomes 9 when it is switched on, and 9 becomes 8 when it is switched off.
void ZeroChannelPage::updateDevice()
{
    ZKDevicesModel *devices = Model_ServiceLocator::devicesModel();
    const RemoteDeviceBlock *b = deviceBlock();
    ZKDevice *device = devices ? devices->deviceBySession(b ? b->handle : handle) : nullptr;
    if (!device)
        return;
    const uint8_t on = m_onOff->isChecked() ? 1 : 0;
    // Without this return, each further save with the same state would shift the count again.
    if (device->hasZeroChannel == on)
        return;
    const uint8_t flagBefore = device->hasZeroChannel;
    const unsigned countBefore = device->ChannelNum;
    device->hasZeroChannel = on;
    // The count is unsigned, so taking one from 0 would wrap to a huge number; it stays at 0
    // instead.
    device->ChannelNum = on ? countBefore + 1 : (countBefore > 0 ? countBefore - 1 : 0);
    // The device table keeps what the views show: when it does not take the change, the device
    // object goes back to what the table holds.
    if (!device->saveChannelNum()) {
        qWarning() << "ZeroChannelPage: the device table did not take the channel count; kept" << countBefore;
        device->hasZeroChannel = flagBefore;
        device->ChannelNum = countBefore;
    }
}

void ZeroChannelPage::customEvent(QEvent *event)
{
    if (event->type() == PAGE_MODIFIED_EVENT)
        RemoteConfig::pageEdited(this, kPageIndex);
}
