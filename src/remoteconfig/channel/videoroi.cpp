/*
 * Edits one region rectangle at a time, taken from three fixed-size stream records of eight
 * regions each. The controls hold just the shown region, and m_streamIndex and m_regionIndex say
 * which bytes they belong to. readParam fetches the records and shows the current region; choosing
 * another stream or region stores the form into the record being left before loading the next, and
 * writeParam stores it once more before sending the set. Mouse events on the picture area go to
 * the rectangle editor, which is also drawn over the preview through a static callback.
 */
#include "videoroi.h"

#include "remoteconfig/changetracking.h"
#include "remoteconfig/rubberwidget.h"

#include "common/uitexttable.h"
#include "protocol/records.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {
constexpr int kVideoRoiTitleText = 4120;
constexpr int kStreamText = 2084;
constexpr int kRegionText = 2085;
constexpr int kChoice1Text = 2086;
constexpr int kChoice2Text = 2087;
constexpr int kLevelText = 2088;
constexpr int kValueText = 2089;
constexpr int kStreamEntries[] = {254, 704, 316};
constexpr int kChoice1Entries[] = {1493, 1494};
constexpr int kChoice2Entries[] = {2082, 2083};
constexpr int kLevelEntries[] = {1962, 1963, 1815, 681, 281, 282};
constexpr int kValueEditBytes = 1000;
constexpr int kGridRows = 12;
// Rows of the form, in the order they are added.
constexpr int kLevelRow = 4;
constexpr int kValueRow = 5;
constexpr int kGridColumns = 15;
// Bits 0 to 2 of the condition: the three streams.
constexpr int32_t kAllStreams = 0x7;
} // namespace

// Shared by all pages of this class and atomic, so classPreviewing can be asked from another
// thread without a lock.
std::atomic<bool> VideoRoi::s_previewing{false};

VideoRoi::VideoRoi(QWidget *parent)
    : ParamDlg(parent), m_editor(QSize(kAreaWidth, kAreaHeight))
{
    setObjectName(QString::fromLatin1(RemoteConfig::kPageObjectName));
    infoLabel()->setText(uiText(kVideoRoiTitleText));

    auto *rows = new QVBoxLayout;
    rows->setSpacing(5);
    // Labels are appended to m_labels in call order, and followSwitch finds two of them by
    // kLevelRow and kValueRow: a row added before those moves both numbers.
    auto addRow = [&](int text, QWidget *control) {
        auto *label = new QLabel(uiText(text), this);
        label->setFixedSize(120, 23);
        control->setFixedSize(150, 23);
        m_labels << label;
        auto *row = new QHBoxLayout;
        row->setSpacing(0);
        row->addWidget(label);
        row->addSpacing(5);
        row->addWidget(control);
        row->addStretch();
        rows->addLayout(row);
        return label;
    };
    m_stream = new ComboBox(this);
    m_region = new ComboBox(this);
    m_choice1 = new ComboBox(this);
    m_choice2 = new ComboBox(this);
    m_level = new ComboBox(this);
    m_value = new LineEdit(this, kValueEditBytes);
    // The device keeps one byte: the field takes 0 to 255 and nothing that would wrap.
    m_value->setValidator(new QIntValidator(0, kMaxValue, m_value));
    addRow(kStreamText, m_stream);
    addRow(kRegionText, m_region);
    addRow(kChoice1Text, m_choice1);
    QLabel *choice2Label = addRow(kChoice2Text, m_choice2);
    addRow(kLevelText, m_level);
    addRow(kValueText, m_value);
    rows->addStretch();
    // Loaded and saved, but not offered.
    choice2Label->hide();
    m_choice2->hide();

    m_area = new RubberWidget(this, kGridRows, kGridColumns);
    m_area->setFixedSize(kAreaWidth, kAreaHeight);
    m_area->installEventFilter(this);
    m_preview = std::make_unique<PagePreview>(m_area);

    auto *body = new QHBoxLayout;
    body->setSpacing(0);
    body->addLayout(rows);
    body->addSpacing(20);
    body->addWidget(m_area, 0, Qt::AlignTop);
    body->addStretch();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(0);
    column->addWidget(infoLabel());
    column->addSpacing(10);
    column->addLayout(body);
    column->addStretch();

    connect(m_stream, &QComboBox::currentIndexChanged, this, &VideoRoi::OnSteamTypeChanged);
    connect(m_region, &QComboBox::currentIndexChanged, this, &VideoRoi::OnRegionIDChanged);
    connect(m_choice1, &QComboBox::currentIndexChanged, this, &VideoRoi::followSwitch);
    connect(this, &VideoRoi::previewRequest, this, &VideoRoi::doPreview);
}

VideoRoi::~VideoRoi()
{
    // The dialog stops previews before its pages go; this only guards the draw callback.
    stopPreview();
}

void VideoRoi::initPage()
{
    // Clearing and filling a list changes its current index. Without the blocker the change
    // handlers would store a half-filled form and move the shown indices.
    auto fill = [](QComboBox *box, const auto &texts) {
        const QSignalBlocker blocker(box);
        box->clear();
        for (int text : texts)
            box->addItem(uiText(text));
        box->setCurrentIndex(0);
    };
    fill(m_stream, kStreamEntries);
    fill(m_choice1, kChoice1Entries);
    fill(m_choice2, kChoice2Entries);
    fill(m_level, kLevelEntries);
    {
        const QSignalBlocker blocker(m_region);
        m_region->clear();
        for (int r = 1; r <= kRegions; ++r)
            m_region->addItem(QString::number(r));
        m_region->setCurrentIndex(0);
    }
    m_editor.setArea(m_area->size());
}

// Both indices are -1 until the first read. The size test covers all eight regions: the last
// starts at 8 + 7 * 24 = 176 and its rectangle ends at byte 199, inside the 208.
bool VideoRoi::hasShownRecord() const
{
    // A stream whose record did not arrive is neither shown nor stored.
    return m_streamIndex >= 0 && m_regionIndex >= 0 && m_regionIndex < kRegions && m_streamIndex < m_records.items.size()
           && m_records.items.at(m_streamIndex).size() >= kItemSize;
}

void VideoRoi::followSwitch()
{
    // The level and value of a region that is switched off do nothing: they stay closed.
    const bool on = m_choice1->currentIndex() != 0;
    // Entry 0 means off. The fields are just disabled: their contents stay, and storeRegion still
    // writes them.
    for (QWidget *w : {static_cast<QWidget *>(m_labels.at(kLevelRow)), static_cast<QWidget *>(m_level),
                       static_cast<QWidget *>(m_labels.at(kValueRow)), static_cast<QWidget *>(m_value)})
        w->setEnabled(on);
}

int VideoRoi::regionOffset() const
{
    // Region index 2 starts at 8 + 2 * 24 = 56, so its four rectangle integers lie at 64, 68, 72
    // and 76.
    return kFirstRegion + m_regionIndex * kRegionSize;
}

void VideoRoi::showRegion()
{
    if (!hasShownRecord()) {
        m_editor.show({0, 0, 0, 0});
        return;
    }
    const QByteArray &r = m_records.items.at(m_streamIndex);
    const int at = regionOffset();
    // Filling the boxes is not an operator's edit, so editArmed is off meanwhile. The former value
    // is put back rather than true, because on the first read readParam does the arming.
    const bool armed = editArmed;
    editArmed = false;
    ChannelParams::showEntry(m_choice1, ChannelParams::byteAt(r, at + kChoice1));
    ChannelParams::showEntry(m_choice2, ChannelParams::byteAt(r, at + kChoice2));
    // The record counts levels from 1, the list from 0: byte 3 shows entry 2, and storeRegion adds
    // the 1 back.
    ChannelParams::showEntry(m_level, ChannelParams::byteAt(r, at + kLevel) - 1);
    m_value->setText(QString::number(ChannelParams::byteAt(r, at + kValue)));
    editArmed = armed;
    // Called directly because the box sends no change signal when the new region has the same
    // switch setting as the last one.
    followSwitch();
    m_editor.show({ChannelParams::intAt(r, at + kRect), ChannelParams::intAt(r, at + kRect + 4),
                   ChannelParams::intAt(r, at + kRect + 8), ChannelParams::intAt(r, at + kRect + 12)});
}

void VideoRoi::storeRegion()
{
    if (!hasShownRecord())
        return;
    QByteArray &r = m_records.items[m_streamIndex];
    const int at = regionOffset();
    ChannelParams::setEntry(r, at + kChoice1, m_choice1);
    ChannelParams::setEntry(r, at + kChoice2, m_choice2);
    // With nothing chosen the index is -1 and would be stored as 0; the byte is left as read
    // instead.
    if (m_level->currentIndex() >= 0)
        ChannelParams::setByte(r, at + kLevel, m_level->currentIndex() + 1);
    bool number = false;
    // An empty field does not parse and is stored as 0; a number beyond the range is bounded, so
    // 300 would become 255.
    const int value = m_value->text().toInt(&number);
    ChannelParams::setByte(r, at + kValue, number ? qBound(0, value, kMaxValue) : 0);
    const std::array<int32_t, 4> rect = m_editor.deviceRect();
    for (int i = 0; i < 4; ++i)
        ChannelParams::setInt(r, at + kRect + 4 * i, rect[size_t(i)]);
}

int VideoRoi::readParam()
{
    ParamCondition streams{};
    streams.size = int32_t(sizeof streams);
    streams.values[0] = kAllStreams;
    const int rc = ChannelParams::query(handle, kParamType, 0, kItemSize, kStreams, false, &m_records, &streams);
    // The page is closed on a failed read, and the caller gets 1 whatever the error code was.
    if (rc != 0) {
        setEnabled(false);
        return 1;
    }
    // Only the first read picks stream 0 and region 0; later reads keep the operator's selection.
    if (m_streamIndex < 0)
        m_streamIndex = 0;
    if (m_regionIndex < 0)
        m_regionIndex = 0;
    {
        // The handlers begin with storeRegion, which would write the old form over the records
        // just read. The blockers therefore end before showRegion, which reads them.
        const QSignalBlocker streamBlocker(m_stream);
        const QSignalBlocker regionBlocker(m_region);
        m_stream->setCurrentIndex(m_streamIndex);
        m_region->setCurrentIndex(m_regionIndex);
    }
    showRegion();
    emit previewRequest();
    editArmed = true;
    setEnabled(true);
    return 0;
}

int VideoRoi::loadDefaultParam()
{
    return 0;
}

int VideoRoi::writeParam()
{
    // The other regions were stored when the operator left them; the shown one is still only in
    // the form.
    storeRegion();
    if (!deviceBlock())
        return 1;
    return ChannelParams::send(handle, kParamType, m_records);
}

void VideoRoi::OnSteamTypeChanged(int index)
{
    // The order matters: storeRegion writes to the record m_streamIndex names. Going from stream 0
    // to 1, the form must reach record 0 before the index becomes 1.
    storeRegion();
    m_streamIndex = index;
    showRegion();
}

void VideoRoi::OnRegionIDChanged(int index)
{
    // As with the streams, the form goes into the old region before m_regionIndex moves.
    storeRegion();
    m_regionIndex = index;
    showRegion();
}

void VideoRoi::reportEdit()
{
    // Posted, not sent: customEvent sees it after the current mouse event is finished. Qt deletes
    // the event after delivery.
    QCoreApplication::postEvent(this, new QEvent(PAGE_MODIFIED_EVENT));
}

bool VideoRoi::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_area)
        return ParamDlg::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (m_editor.press(static_cast<QMouseEvent *>(event)->position().toPoint())) {
            reportEdit();
            m_preview->repaint(handle);
        }
        break;
    case QEvent::MouseMove:
        m_editor.move(static_cast<QMouseEvent *>(event)->position().toPoint());
        break;
    case QEvent::MouseButtonRelease:
        // A completed rectangle is an edit like any other: Save must come on for it.
        if (m_editor.release())
            reportEdit();
        break;
    default:
        break;
    }
    // The area still gets its own mouse events; the filter just listens in.
    return false;
}

void VideoRoi::doPreview()
{
    if (m_preview->isPreviewing() || !handle)
        return;
    // The last argument comes back as the user pointer of drawCallback, so the preview must be
    // stopped before this page is destroyed. The shared flag goes up only if the start succeeds.
    if (m_preview->start(handle, this, kPreviewChannel, PagePreview::cameraStream(), &VideoRoi::drawCallback, this))
        s_previewing.store(true);
}

void VideoRoi::startPreviewIfIdle()
{
    if (!m_preview->isPreviewing())
        doPreview();
}

void VideoRoi::stopPreview()
{
    // A repeated call ends here, so the destructor can call this after the dialog already has.
    if (!m_preview->isPreviewing())
        return;
    m_preview->stop(handle);
    s_previewing.store(false);
}

void VideoRoi::drawCallback(void *painter, int, int, void *user, int, int)
{
    // A static function has no page of its own: it is recovered from the user pointer. The size
    // and position arguments are not used.
    if (painter && user)
        static_cast<const VideoRoi *>(user)->drawOverlay(*static_cast<QPainter *>(painter));
}

void VideoRoi::drawOverlay(QPainter &painter) const
{
    // A draw call that comes while no preview runs leaves the picture untouched.
    if (!m_preview->isPreviewing())
        return;
    m_editor.draw(painter);
}

void VideoRoi::customEvent(QEvent *event)
{
    if (event->type() == PAGE_MODIFIED_EVENT)
        RemoteConfig::pageEdited(this, kPageIndex);
}
