/*
 * Keeps one raw record per channel and edits one of them at a time through a shared set of
 * widgets, with a zone editor over the live picture. load fills m_records, and exchangeChannel
 * moves data between the widgets and the record of m_current through the derived page's storeForm
 * and showForm. Edits can stay in the widgets until then, so a change of channel or a write has to
 * store the form first. Zone edits are passed on to m_area, which the preview's draw callback
 * paints over the picture.
 */
#include "zonegridpage.h"

#include "alarmfields.h"

#include "remoteconfig/changetracking.h"
#include "remoteconfig/channel/channelparams.h"
#include "remoteconfig/copywidget.h"
#include "remoteconfig/pageconventions.h"
#include "remoteconfig/recschedulebox.h"
#include "remoteconfig/rubberwidget.h"

#include "common/uitexttable.h"
#include "common/zklogcategories.h"
#include "device/session/zkdevicemessages.h"
#include "widgets/zkcombobox.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>

#include <cstring>

ZoneGridPage::ZoneGridPage(QWidget *parent, const RecordLayout &layout)
    : ParamDlg(parent), m_layout(layout), m_area(QSize(kAreaWidth, kAreaHeight))
{
    // recordCells copies either field into an array of kZoneBytes, so neither may be wider than
    // that.
    Q_ASSERT(layout.areaWidth <= kZoneBytes && layout.smallCellsWidth <= kZoneBytes);
}

// m_preview exists only from here on, and the preview methods and the destructor use it unchecked,
// so a page has to call this before any of them can run.
void ZoneGridPage::buildZoneColumn(const char *debugName)
{
    m_rightColumn = new QWidget(this);
    m_zone = new RubberWidget(m_rightColumn, RubberWidget::kDefaultRows, RubberWidget::kDefaultColumns);
    // m_area was constructed with the same size, so mouse positions on the widget can be handed to
    // it unscaled.
    m_zone->setFixedSize(kAreaWidth, kAreaHeight);
    // Lets the page see the widget's mouse events first, which is how rectangles are drawn on it.
    m_zone->installEventFilter(this);
    m_preview = std::make_unique<PagePreview>(m_zone);
    qCDebug(lcRemoteConfig) << debugName << "zone" << m_zone->width() << "x" << m_zone->height();
    connect(this, &ZoneGridPage::previewRequest, this, &ZoneGridPage::doPreview);
    // Drags and single clicks share one handler, as either can change cells.
    connect(m_zone, &RubberWidget::DragMouseMove, this, &ZoneGridPage::DragMouseMoveProcess);
    connect(m_zone, &RubberWidget::CellClicked, this, &ZoneGridPage::DragMouseMoveProcess);
}

// The derived page must have created m_channelGroup. Boxes are made for all 64 possible channels,
// eight to a row, and fillChannelEntries later shows those in use. Index 10, for example, is
// labelled 11 and lands in row 1, column 2.
void ZoneGridPage::buildChannelBoxes()
{
    m_channelGroup->setFixedHeight(120);
    auto *boxes = new QGridLayout(m_channelGroup);
    boxes->setContentsMargins(0, 0, 0, 0);
    boxes->setSpacing(3);
    for (int i = 0; i < kMaxChannels; ++i) {
        m_channelBoxes[size_t(i)] = new CheckBox(m_channelGroup);
        m_channelBoxes[size_t(i)]->setText(QString::number(i + 1));
        boxes->addWidget(m_channelBoxes[size_t(i)], i / 8, i % 8);
    }
}

int ZoneGridPage::fillChannelEntries(const ZKDevInfoRecord &info)
{
    const int count = listChannelCount();
    const int local = info.byte(ZKDevInfoRecord::kAnalogChannels);
    // A nonzero low nibble means that the entries after the analog ones get the suffix: with 4
    // analog channels out of 6, entries 5 and 6 are marked.
    const bool mixed = (info.byte(ZKDevInfoRecord::kAnalogNibble) & 0x0F) != 0;
    {
        // Without the blocker, clearing and refilling the list would run OnCbnSelchangeComboCh,
        // which stores the form and restarts the preview.
        const QSignalBlocker blocker(m_channels);
        m_channels->clear();
        for (int i = 0; i < count; ++i) {
            QString text = uiText(ParamDlg::kChannelText) + QString::number(i + 1);
            if (mixed && i >= local)
                text += QStringLiteral("-IP");
            // The item data carries the zero-based channel, which recordOfEntry uses instead of
            // the list position.
            m_channels->addItem(text, i);
        }
        m_channels->setCurrentIndex(count > 0 ? 0 : -1);
    }
    for (int i = 0; i < kMaxChannels; ++i)
        m_channelBoxes[size_t(i)]->setVisible(i < count);
    return count;
}

// A start of 6 gives 6, 5, 4, 3, 2, 1 with the 6 chosen. A start below 1 leaves the list empty
// with nothing chosen.
void ZoneGridPage::fillSteps(QComboBox *box, int from)
{
    const QSignalBlocker blocker(box);
    box->clear();
    for (int v = from; v >= 1; --v)
        box->addItem(QString::number(v));
    box->setCurrentIndex(0);
}

void ZoneGridPage::connectZoneControls(QAbstractButton *clear, QAbstractButton *selectAll, int count)
{
    // Unique connections let this run again without one click calling its slot twice.
    connect(clear, &QAbstractButton::clicked, this, &ZoneGridPage::clearMaskZone, Qt::UniqueConnection);
    connect(selectAll, &QAbstractButton::clicked, this, &ZoneGridPage::selectAllZone, Qt::UniqueConnection);
    connect(m_recordGroup, &QGroupBox::clicked, this, &ZoneGridPage::setRecordEnable, Qt::UniqueConnection);
    connect(m_channels, &QComboBox::currentIndexChanged, this, &ZoneGridPage::OnCbnSelchangeComboCh,
            Qt::UniqueConnection);
    connect(m_copy, &QPushButton::clicked, this, &ZoneGridPage::copyWindows, Qt::UniqueConnection);
    // setChecked does not emit clicked, so boxes set by the program do not come back through these
    // slots.
    connect(m_allBox, &QCheckBox::clicked, this, &ZoneGridPage::OnBnClickedCheckAll, Qt::UniqueConnection);
    for (int i = 0; i < count; ++i)
        connect(m_channelBoxes[size_t(i)], &QCheckBox::clicked, this, &ZoneGridPage::OnBnClickedCheckCh01,
                Qt::UniqueConnection);
}

void ZoneGridPage::storeLinkage(QByteArray &r, bool outputTimeShown)
{
    namespace mo = orvadex::rec::MotionParam;
    auto *b = reinterpret_cast<uint8_t *>(r.data());
    // With a strip the single-output byte keeps the device's value.
    AlarmFields::storeOutputs(r, m_outputs, m_outputList, m_outputStrip);
    // While the time list is not shown its choice means nothing, so the record keeps its byte.
    if (outputTimeShown)
        b[mo::OutputTime] = AlarmFields::outputTimeCode(AlarmFields::TimeList(m_timeList), m_outputTime, b[mo::OutputTime]);
    b[mo::List1477] = RemoteConfig::listByte(m_list1477, b[mo::List1477]);
    // One byte serves two forms: a list choice on devices of kind 0, an on/off value on the
    // others. showLinkage makes the same distinction.
    b[mo::Action1472] = deviceKind == 0 ? RemoteConfig::listByte(m_list1472, b[mo::Action1472])
                                        : AlarmFields::boolByte(m_box1472->isChecked());
    b[mo::RecordEnable] = AlarmFields::boolByte(m_recordEnable);
    AlarmFields::storeRecordChannels(r, m_channelBoxes, listChannelCount());
    b[mo::RecordTime] = RemoteConfig::listByte(m_recordTime, b[mo::RecordTime]);
    b[mo::Switch1476] = AlarmFields::boolByte(m_box1476->isChecked());
    b[mo::Switch1475] = AlarmFields::boolByte(m_box1475->isChecked());
    b[mo::Push] = AlarmFields::boolByte(m_push->isChecked());
}

void ZoneGridPage::showLinkage(const QByteArray &r)
{
    namespace mo = orvadex::rec::MotionParam;
    const auto *b = reinterpret_cast<const uint8_t *>(r.constData());
    // Clears all 64 boxes and not just the listed ones, so that no tick of the channel shown
    // before is left over.
    ChannelParams::checkBoxes(m_channelBoxes, kMaxChannels, false);
    {
        const QSignalBlocker blocker(m_allBox);
        m_allBox->setChecked(false);
    }
    AlarmFields::showOutputs(r, m_outputs, deviceKind == kIpRecorderKind, m_outputList, m_outputStrip);
    // m_timeList selects which mapping between list position and stored code applies; storeLinkage
    // uses the same one for the way back.
    m_outputTime->setCurrentIndex(AlarmFields::outputTimeIndex(AlarmFields::TimeList(m_timeList), b[mo::OutputTime]));
    RemoteConfig::setListIndex(m_list1477, b[mo::List1477]);
    if (deviceKind == 0)
        RemoteConfig::setListIndex(m_list1472, b[mo::Action1472]);
    else
        m_box1472->setChecked(b[mo::Action1472] != 0);
}

// Neither this half nor showLinkage sets the recording switch or ticks the recording channels.
void ZoneGridPage::showLinkageRest(const QByteArray &r)
{
    namespace mo = orvadex::rec::MotionParam;
    const auto *b = reinterpret_cast<const uint8_t *>(r.constData());
    RemoteConfig::setListIndex(m_recordTime, b[mo::RecordTime]);
    m_box1476->setChecked(b[mo::Switch1476] != 0);
    m_box1475->setChecked(b[mo::Switch1475] != 0);
    m_push->setChecked(b[mo::Push] != 0);
}

// Disabled widgets keep their values, so a store still writes them while detection is off. The
// casts give the braced list a single element type.
void ZoneGridPage::enableLinkageAndZone(bool on)
{
    for (QWidget *w : {static_cast<QWidget *>(m_recordGroup), static_cast<QWidget *>(m_label1472),
                       static_cast<QWidget *>(m_list1472), static_cast<QWidget *>(m_outputLabel),
                       static_cast<QWidget *>(m_outputList), static_cast<QWidget *>(m_outputTimeLabel),
                       static_cast<QWidget *>(m_outputTime), static_cast<QWidget *>(m_label1477),
                       static_cast<QWidget *>(m_list1477), static_cast<QWidget *>(m_box1475),
                       static_cast<QWidget *>(m_box1476), static_cast<QWidget *>(m_zone)})
        w->setEnabled(on);
}

// The record must have at least the layout's size, which recordOfEntry checks. Grid type 0 keeps
// its cells in the small field, other types in the area field. The array starts as zeros, so a
// narrower field leaves a tail of empty cells.
ZoneGridPage::ZoneBits ZoneGridPage::recordCells(const QByteArray &record) const
{
    ZoneBits bits{};
    const auto *b = reinterpret_cast<const uint8_t *>(record.constData());
    if (m_gridType == 0)
        std::memcpy(bits.data(), b + m_layout.smallCells, size_t(m_layout.smallCellsWidth));
    else
        std::memcpy(bits.data(), b + m_layout.area, size_t(m_layout.areaWidth));
    return bits;
}

// Must pick the field by the same test as recordCells. Only that field's width is written, and the
// bytes around it stay as read.
void ZoneGridPage::storeCells(QByteArray &record) const
{
    auto *b = reinterpret_cast<uint8_t *>(record.data());
    if (m_gridType == 0)
        std::memcpy(b + m_layout.smallCells, m_zone->areaBits(), size_t(m_layout.smallCellsWidth));
    else
        std::memcpy(b + m_layout.area, m_zone->areaBits(), size_t(m_layout.areaWidth));
}

// In a destructor the virtual call reaches this class's stopPreview and not a derived override,
// because the derived part is already gone.
ZoneGridPage::~ZoneGridPage()
{
    // The dialog stops previews before its pages go; this keeps the draw callback off a page
    // being destroyed.
    stopPreview();
    // Null when no copy window was opened, which delete accepts.
    delete m_copyWidget;
}

int ZoneGridPage::load(bool defaults)
{
    QList<QByteArray> records;
    const int rc = ChannelParams::queryList(handle, m_layout.type, m_layout.size, listChannelCount(), defaults, &records);
    // A failed query leaves the earlier records in place and only disables the page.
    if (rc != 0) {
        setEnabled(false);
        return rc;
    }
    m_records = records;
    const bool hybrid = ChannelParams::hybridRecorder(deviceBlock());
    // IP recorders rebuild the list for reads and defaults alike, hybrid ones only on a read. In
    // the other cases the existing list stays and only the mask of copy targets is worked out.
    if (deviceKind == kIpRecorderKind || (hybrid && !defaults)) {
        rebuildChannelList(hybrid && (!defaults || defaultsListMarksIp()));
        // The grid has to be known before exchangeChannel shows the form further down.
        takeRecordGrid(ChannelParams::entryChannel(m_channels));
    } else {
        copyTargetMask = ChannelParams::chooseAnyChannel(m_channels);
    }
    recordsLoaded(defaults);
    // With an empty list exchangeChannel returns at once and m_current stays -1, so a later store
    // finds no record to write into.
    m_current = -1;
    {
        RemoteConfig::FormFill fill;
        exchangeChannel(m_channels->currentIndex(), false, true);
        fill.done();
    }
    const bool canPreview = previewable(previewDecidingChannel(ChannelParams::entryChannel(m_channels)));
    setVideoColumnShown(canPreview);
    if (canPreview)
        emit previewRequest();
    setEnabled(true);
    // Defaults have only been loaded into the page so far, so it counts as edited until they are
    // written.
    if (defaults)
        RemoteConfig::markModified(this);
    return 0;
}

int ZoneGridPage::readParam()
{
    return load(false);
}

int ZoneGridPage::loadDefaultParam()
{
    return load(true);
}

int ZoneGridPage::writeParam()
{
    if (!deviceBlock())
        return 1;
    // Nothing was read: no record to send back.
    if (m_records.isEmpty())
        return 1;
    // Stores the form and shows the same channel again, so the widgets reflect what the record
    // took.
    exchangeChannel(m_current, true, true);
    // Comes after the store, so that the page's stamp is the last change before every channel's
    // record is sent.
    stampRecords(m_records);
    return ChannelParams::send(handle, m_layout.type, ChannelParams::Records{QByteArray(), m_records});
}

// Maps a list position to its channel and then to that channel's record: if entry 2 carries
// channel 5, record 5 is returned. Null for a bad position, a channel without a record or one
// shorter than the layout, so callers may use the layout's offsets unchecked. The pointer goes
// into m_records and must not be kept once that list is replaced.
QByteArray *ZoneGridPage::recordOfEntry(int entry)
{
    if (entry < 0 || entry >= m_channels->count())
        return nullptr;
    const int channel = m_channels->itemData(entry).toInt();
    if (channel < 0 || channel >= m_records.size() || m_records.at(channel).size() < m_layout.size)
        return nullptr;
    return &m_records[channel];
}

// The store goes to the record of m_current, the show comes from entry, and only then does
// m_current move on. Changing it earlier would write the old form into the new channel. A negative
// entry does nothing, not even the store.
void ZoneGridPage::exchangeChannel(int entry, bool store, bool show)
{
    if (entry < 0)
        return;
    if (store) {
        if (QByteArray *r = recordOfEntry(m_current))
            storeForm(*r);
    }
    if (show) {
        if (QByteArray *r = recordOfEntry(entry))
            showForm(*r);
    }
    m_current = entry;
    // Has to follow the change of m_current, which the rule compares with the local channels.
    applySensitivityRule(detectionOn());
}

void ZoneGridPage::applySensitivityRule(bool switchOn)
{
    const RemoteDeviceBlock *block = deviceBlock();
    const bool hybrid = ChannelParams::hybridRecorder(block);
    const int local = ChannelParams::localChannels(block);
    // On a hybrid recorder of kind 0 with 4 local channels, entries 0 to 3 follow the switch while
    // 4 and above stay disabled.
    const bool ipOfHybrid = hybrid && deviceKind == 0 && m_current >= local;
    channelSensitivity()->setEnabled(switchOn && !ipOfHybrid);
}

bool ZoneGridPage::supported(int channel) const
{
    // The range is tested first because shifting by a negative count, or by the mask's width or
    // more, is undefined. A mask of binary 101 supports channels 0 and 2.
    return channel >= 0 && channel < kMaxChannels && ((copyTargetMask >> channel) & 1u);
}

bool ZoneGridPage::previewable(int channel) const
{
    return ChannelParams::previewable(channelStates, deviceKind == kIpRecorderKind, channel, m_layout.previewAbility);
}

void ZoneGridPage::rebuildChannelList(bool mixed)
{
    // IP recorders and hybrid ones only.
    const RemoteDeviceBlock *block = deviceBlock();
    // Taken before the list is refilled, so that the chosen channel can be found again; 0 stands
    // in when none was chosen.
    const int remembered = m_channels->currentIndex() >= 0 ? qMax(0, m_channels->currentData().toInt()) : 0;
    // The last channel alone decides ipNames for the whole list.
    const ChannelParams::ChannelListRule rule{
        .channels = listChannelCount(),
        .local = ChannelParams::localChannels(block),
        .mixed = mixed,
        .states = channelStates,
        .ability = m_layout.listAbility,
        .ipNames = isIpChannel(listChannelCount() - 1)};
    // The resulting mask limits the copy targets and is also what supported() tests.
    copyTargetMask = ChannelParams::fillChannelList(m_channels, rule, remembered).choosable;
}

// Changes the page's numbers and the area's grid together, so that gridRows and gridColumns agree
// with what is drawn.
void ZoneGridPage::setGrid(int rows, int columns)
{
    m_rows = rows;
    m_columns = columns;
    m_area.setGrid(rows, columns);
}

void ZoneGridPage::takeRecordGrid(int channel)
{
    // Only format 2 takes its grid from the channel's record. In the other cases, cameras
    // included, the present grid stays.
    if (m_gridType != kRecordGridFormat || deviceKind == kCameraKind || channel < 0 || channel >= m_records.size())
        return;
    const QByteArray &r = m_records.at(channel);
    setGrid(ChannelParams::byteAt(r, m_layout.gridRows), ChannelParams::byteAt(r, m_layout.gridColumns));
}

void ZoneGridPage::setVideoColumnShown(bool on)
{
    // Notes only whether the picture is left out; a linkage-only page hides the column without
    // setting it.
    m_videoOut = !on;
    m_rightColumn->setVisible(on && !linkageOnly());
}

void ZoneGridPage::setRecordEnable(bool on)
{
    m_recordTimeLabel->setEnabled(on);
    m_recordTime->setEnabled(on);
    m_allBox->setEnabled(on);
    m_channelGroup->setEnabled(on);
    // storeLinkage writes this flag, while the disabled boxes keep their ticks.
    m_recordEnable = on;
}

void ZoneGridPage::OnBnClickedCheckAll()
{
    ChannelParams::checkBoxes(m_channelBoxes, listChannelCount(), m_allBox->isChecked());
}

void ZoneGridPage::OnBnClickedCheckCh01()
{
    const QSignalBlocker blocker(m_allBox);
    // Counts the listed channels only, as the boxes beyond them are hidden.
    m_allBox->setChecked(ChannelParams::allChecked(m_channelBoxes, listChannelCount()));
}

void ZoneGridPage::OnCbnSelchangeComboCh()
{
    const int entry = m_channels->currentIndex();
    const int channel = ChannelParams::entryChannel(m_channels);
    // A refused channel returns before anything is stored or stopped; m_current is handed over as
    // the entry that is still being edited.
    if (deviceKind == kIpRecorderKind && !supported(channel)) {
        ChannelParams::refuseChannel(m_channels, m_current, channel);
        return;
    }
    // The channel left keeps its form, under its own grid, before the new one's grid comes.
    if (QByteArray *r = recordOfEntry(m_current))
        storeForm(*r);
    // The rectangles belong to the channel being left, so they go only after its form is stored.
    m_area.clearRects();
    if (deviceKind == kIpRecorderKind) {
        takeRecordGrid(channel);
        // startZonePreview declines while a preview is running, so the old channel's picture must
        // stop before the new one can start.
        stopPreview();
        if (previewable(channel)) {
            setVideoColumnShown(true);
            doPreview();
        } else {
            ChannelParams::announceRefusedChannel(channel);
            setVideoColumnShown(false);
        }
    } else {
        stopPreview();
        doPreview();
    }
    channelChosen();
    RemoteConfig::FormFill fill;
    // The old form was stored above. Storing it again here would use the new channel's grid and
    // the cleared rectangles.
    exchangeChannel(entry, false, true);
    fill.done();
}

void ZoneGridPage::copyWindows()
{
    if (listChannelCount() == 0)
        return;
    const int current = ChannelParams::entryChannel(m_channels);
    m_copyWidget = ChannelParams::openCopy(m_copyWidget, m_copy, listChannelCount(), copyTargetMask, current);
    // Places the window's top left corner at the button's top right, in screen coordinates.
    m_copyWidget->move(m_copy->mapToGlobal(QPoint(m_copy->width(), 0)));
    connect(m_copyWidget->okButton, &QPushButton::clicked, this, &ZoneGridPage::clickCopyButtonOk);
}

// Returns false without starting anything when a preview already runs, when there is no device
// handle or when no channel is chosen.
bool ZoneGridPage::startZonePreview()
{
    if (m_preview->isPreviewing() || !handle)
        return false;
    // No channel chosen (none of a recorder's channels can be edited): nothing to show.
    const int channel = ChannelParams::entryChannel(m_channels);
    if (channel < 0)
        return false;
    const RemoteDeviceBlock *block = deviceBlock();
    const uint8_t byte244 = block ? block->info.byte(ZKDevInfoRecord::kAnalogNibble) : 0;
    // The final argument comes back to drawCallback as its user pointer, so the page must stop the
    // preview before it is destroyed.
    return m_preview->start(handle, this, channel, PagePreview::channelStream(deviceKind, byte244, channelStates, channel),
                            &ZoneGridPage::drawCallback, this);
}

void ZoneGridPage::startPreviewIfIdle()
{
    if (!m_preview->isPreviewing())
        doPreview();
}

void ZoneGridPage::stopPreview()
{
    if (m_preview->isPreviewing())
        m_preview->stop(handle);
}

void ZoneGridPage::repaintPreview()
{
    m_preview->repaint(handle);
}

void ZoneGridPage::drawCallback(void *painter, int width, int height, void *user, int left, int top)
{
    if (!painter || !user)
        return;
    const auto *page = static_cast<const ZoneGridPage *>(user);
    // A call that arrives while no preview is running paints nothing.
    if (!page->m_preview->isPreviewing())
        return;
    // The area holds its own copies of cells and rectangles: nothing of the page's form is read.
    page->m_area.draw(*static_cast<QPainter *>(painter), width, height, left, top);
}

void ZoneGridPage::reportEdit()
{
    // The posted event reaches customEvent only after the current handler has returned. Qt takes
    // ownership of it, so it must be allocated with new.
    QCoreApplication::postEvent(this, new QEvent(PAGE_MODIFIED_EVENT));
}

void ZoneGridPage::clearMaskZone()
{
    if (zoneRefused())
        return;
    if (zoneHoldsRectangles()) {
        // Rectangles are wiped from the record at once. The replacement is as long as the field,
        // so the bytes behind it do not shift.
        if (QByteArray *r = recordOfEntry(m_current))
            r->replace(m_layout.area, m_layout.areaWidth, QByteArray(m_layout.areaWidth, '\0'));
        m_area.clearRects();
    } else {
        // Cells are cleared in the widget and copied to m_area for drawing; the record gets them
        // when the form is stored.
        m_zone->clearAll();
        m_area.setCells(m_zone->areaBits());
    }
    zoneButtonEdited(false);
    repaintPreview();
}

void ZoneGridPage::selectAllZone()
{
    if (zoneRefused())
        return;
    if (zoneHoldsRectangles()) {
        // For rectangles this button deletes the selected ones instead, and without a selection
        // nothing is reported as edited.
        if (m_area.deleteSelected() > 0)
            zoneButtonEdited(true);
    } else {
        m_zone->selectAll();
        m_area.setCells(m_zone->areaBits());
        zoneButtonEdited(false);
    }
    repaintPreview();
}

void ZoneGridPage::DragMouseMoveProcess()
{
    // Drawing reads m_area and not the widget, so the cells must be copied before the repaint.
    m_area.setCells(m_zone->areaBits());
    // A changed cell is an edit: Save must come on for it.
    reportEdit();
    repaintPreview();
}

bool ZoneGridPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_zone)
        return ParamDlg::eventFilter(watched, event);
    // Rectangles are drawn only where the record holds rectangles: in a grid they would be
    // written over the area's cells.
    if (!rectanglesEditable())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (m_area.press(static_cast<QMouseEvent *>(event)->position().toPoint()) == MotionArea::Press::Selected) {
            reportEdit();
            repaintPreview();
        }
        break;
    case QEvent::MouseMove:
        if (m_area.move(static_cast<QMouseEvent *>(event)->position().toPoint())) {
            reportEdit();
            repaintPreview();
        }
        break;
    case QEvent::MouseButtonRelease:
        // Moves only change m_area and redraw; the record takes the rectangles once the button is
        // released.
        if (m_area.release()) {
            if (QByteArray *r = recordOfEntry(m_current))
                m_area.storeRects(*r);
        }
        break;
    default:
        break;
    }
    // The event is not consumed, so the zone widget still handles it itself.
    return false;
}

// Receives what reportEdit posted and reports the edit under the index the derived page gives.
void ZoneGridPage::customEvent(QEvent *event)
{
    if (event->type() == PAGE_MODIFIED_EVENT)
        RemoteConfig::pageEdited(this, pageIndex());
}
