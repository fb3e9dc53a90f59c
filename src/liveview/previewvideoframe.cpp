/*
 * Runs one cell of a live-view grid, wrapped around a single PreviewVideo pane that does the
 * actual playing. A cell is given a channel by setChannel, which empties the cell and any other
 * place showing that channel before play chooses between starting the stream and waiting for the
 * device; stop undoes all this and tells the grid by signal. Operator actions pass through to the
 * pane, some after a check of the user's rights. Status letters are laid out in cell coordinates,
 * remembered as flags, and sent to the player scaled to its picture, so a resize can lay them out
 * again. Dragging a cell onto another carries a process nonce and a serial number, and the drop
 * asks for the two cells to be switched.
 */
#include "previewvideoframe.h"

#include "livesupport.h"
#include "previewregistry.h"
#include "previewvideo.h"

#include "common/appconfig.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkcuruserright.h"
#include "db/zkgroupchannel.h"
#include "db/zkrightactions.h"
#include "device/sdk/qzkadapter.h"
#include "device/sdk/zkrequests.h"
#include "device/session/zkdevice.h"
#include "log/zklog.h"

#include <play/zkplay.h>

#include <QApplication>
#include <QDataStream>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHash>
#include <QMimeData>
#include <QPointer>
#include <QRandomGenerator>

#include <cstring>

namespace {

constexpr int kLetterBottomGap = 29;

// Cells by serial number, and the process's own drag nonce: a payload from another program
// cannot name a cell.
QHash<quint64, QPointer<PreviewVideoFrame>> &liveCells()
{
    static QHash<quint64, QPointer<PreviewVideoFrame>> cells;
    return cells;
}

const QByteArray &dragNonce()
{
    static const QByteArray nonce = [] {
        QByteArray n(16, '\0');
        // The generator fills a range of quint32, so the length has to stay a multiple of four: 16
        // bytes are four values.
        QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(n.data()),
                                             reinterpret_cast<quint32 *>(n.data() + n.size()));
        return n;
    }();
    return nonce;
}

quint64 nextSerial()
{
    // Counting starts at 1, so the serial 0 that cellOfPayload begins with names no cell. A plain
    // counter is enough because widgets are created on the GUI thread alone.
    static quint64 serial = 0;
    return ++serial;
}

} // namespace

// The pane gets the cell both as parent, which deletes it with the cell, and as owner, which is
// how another cell's setChannel gets from a pane back to its cell.
PreviewVideoFrame::PreviewVideoFrame(QWidget *grid) : QFrame(grid), m_serial(nextSerial())
{
    setAcceptDrops(true);
    m_pane = new PreviewVideo(this, this);
    connect(m_pane, &PreviewVideo::videoStatusChanged, this, &PreviewVideoFrame::videoStatusChanged);
    liveCells().insert(m_serial, this);
    placePane();
}

PreviewVideoFrame::~PreviewVideoFrame()
{
    liveCells().remove(m_serial);
}

void PreviewVideoFrame::placePane()
{
    // Leaves one pixel free on each side: a 400 x 300 cell gives a 398 x 298 pane at (1, 1).
    m_pane->setGeometry(rect().adjusted(1, 1, -1, -1));
}

ZKGroupChannel *PreviewVideoFrame::channel() const
{
    return m_channel;
}

void PreviewVideoFrame::setChannel(ZKGroupChannel *channel)
{
    if (!channel) {
        stop();
        return;
    }
    std::fill(std::begin(m_flags), std::end(m_flags), uint8_t(0));
    if (channel == m_channel)
        return;
    stop();
    // A channel is shown by one cell only.
    if (PreviewVideo *other = getPreviewVideoByChannel(channel); other && other != m_pane) {
        // Stopping through the cell also clears its own channel and emits its signal; stopping
        // just the pane would leave that cell believing it still shows the channel. A pane owned
        // by something else has no such state and is stopped directly.
        if (auto *cell = qobject_cast<PreviewVideoFrame *>(other->ownerFrame()))
            cell->stop();
        else
            other->stopPlaying(false);
    }
    // Before the pane's own watch, so that the cell empties itself first.
    connect(channel, &QObject::destroyed, this, &PreviewVideoFrame::stop);
    m_pane->setChannel(channel);
    placePane();
    // Set after stop, which clears the channel, and before play, which returns at once without
    // one. m_showing must be true by then too, or a stop arriving during the start would do
    // nothing.
    m_channel = channel;
    m_showing = true;
    play();
    m_pane->show();
    emit channelShown(this);
}

// The channel's live state decides: online starts the stream, the two offline states hand over to
// the pane's wait, and any other state leaves the cell holding its channel with nothing started.
void PreviewVideoFrame::play()
{
    if (!m_channel)
        return;
    const int state = m_channel->liveState();
    if (state == ZKGroupChannel::StateOffline || state == ZKGroupChannel::StateOfflineStreaming) {
        // Its device is away, or back before its channels are shown online: the cell keeps the
        // channel and plays it once the device is there.
        m_pane->awaitDevice();
        return;
    }
    if (state != ZKGroupChannel::StateOnline)
        return;
    m_pane->play();
    // Only a preview that started is logged as opened.
    if (m_pane->playRecord())
        logLiveViewOpened(m_channel);
}

void PreviewVideoFrame::stop()
{
    // A channel the tree deleted while shown still has its cell to empty.
    if (!m_showing)
        return;
    // Lowered before anything else, so that a stop coming back through the pane or a signal
    // handler returns at once instead of closing and announcing twice.
    m_showing = false;
    ZKGroupChannel *channel = m_channel;
    // Without this, a cell since given another channel would be emptied when the old one is
    // deleted.
    if (channel)
        disconnect(channel, &QObject::destroyed, this, nullptr);
    // The pane stays bound even when its channel has been deleted, so it is still stopped then;
    // just the log entry is left out, as it needs the channel.
    if (m_pane->isBound()) {
        m_pane->stop();
        if (channel)
            logLiveViewClosed(channel);
    }
    // Cleared before the signal, so that receivers find the cell already empty.
    m_channel = nullptr;
    emit previewStoped(this);
}

void PreviewVideoFrame::toggleTrueAspect()
{
    if (!m_pane->channel())
        return;
    m_pane->setTrueAspect(!m_pane->trueAspect());
}

void PreviewVideoFrame::capture()
{
    if (!m_pane->channel())
        return;
    if (ZKRights::check(ZKRights::LiveCapture, m_pane->channel()->ID))
        m_pane->capture();
}

void PreviewVideoFrame::record()
{
    if (!m_pane->channel())
        return;
    // Ending a running recording needs no right.
    if (m_pane->isRecording() || ZKRights::check(ZKRights::LiveRecord, m_pane->channel()->ID))
        m_pane->record();
}

void PreviewVideoFrame::switchRecord()
{
    if (m_pane->channel())
        m_pane->switchRecord();
}

void PreviewVideoFrame::setSound(bool on)
{
    if (!m_pane->channel())
        return;
    if (on)
        m_pane->openSound();
    else
        m_pane->closeSound();
}

void PreviewVideoFrame::setSoundSwitchVideo(bool on)
{
    if (!m_pane->channel())
        return;
    if (on)
        m_pane->openSoundSwitchVideo();
    else
        m_pane->closeSoundSwitchVideo();
}

void PreviewVideoFrame::toggleSound()
{
    if (!m_pane->channel())
        return;
    const AppConfig *c = AppConfig::instance();
    // The signal carries the state the toggle is heading for, so it has to be worked out before
    // openOrCloseSound changes the pane.
    if (c && c->enableMultiSound.value())
        emit videoSoundChanged(!m_pane->isSoundOn());
    m_pane->openOrCloseSound();
}

// --- status letters --------------------------------------------------------------------------

bool PreviewVideoFrame::osdGeometry(int code, int variant, QSize cell, PreviewOsdItem &item)
{
    item = PreviewOsdItem{};
    std::strncpy(item.face, "Arial", sizeof item.face - 1);
    const int w = cell.width(), h = cell.height();
    const bool narrow = w <= kNarrowCell;
    item.fontSize = narrow ? 14 : 22;
    item.red = 255;
    // e is the width of one letter's place; the seven places run R, M, I, H, S, A, O with H in the
    // middle. For a cell 800 wide that is not narrow, e is 30, c0 is 385 and c1 is 415, so M
    // starts at 325, H at 385 and O at 475.
    const int e = narrow ? w / 7 - 2 : 30;
    const int c0 = w / 2 - e / 2;
    const int c1 = w / 2 + e / 2;
    auto colour = [&](int r, int g, int b) {
        item.red = uint8_t(r);
        item.green = uint8_t(g);
        item.blue = uint8_t(b);
    };
    int left = 0, right = -1;
    char16_t letter = 0;
    switch (code) {
    case MarkerR:
        letter = u'R';
        left = c0 - 3 * e;
        right = 2 * left + e - 1;
        break;
    case MarkerM:
        letter = u'M';
        left = c0 - 2 * e;
        right = left + e;
        variant == 0 ? colour(0, 255, 0) : colour(255, 0, 0);
        break;
    case MarkerI:
        letter = u'I';
        left = c0 - e;
        right = left + e;
        variant == 1 ? colour(255, 0, 0) : colour(0, 255, 0);
        break;
    case MarkerH:
        letter = u'H';
        left = c0;
        right = left + e;
        break;
    case MarkerS:
        letter = u'S';
        left = c1;
        right = left + e;
        variant == 0 ? colour(255, 255, 0) : colour(255, 0, 0);
        break;
    case MarkerA:
        letter = u'A';
        left = c1 + e;
        right = left + e;
        variant == 0 ? colour(0, 0, 255) : colour(255, 0, 0);
        break;
    case MarkerO:
        letter = u'O';
        left = c1 + 2 * e;
        right = left + e;
        variant == 0 ? colour(0, 255, 0) : colour(255, 0, 0);
        break;
    default:
        item.rect[0] = 0;
        item.rect[1] = 0;
        item.rect[2] = -1;
        item.rect[3] = -1;
        return false;
    }
    item.rect[0] = left;
    // The text row is measured up from the bottom edge: with a height of 600 and font size 22 it
    // spans 549 to 571.
    item.rect[1] = h - kLetterBottomGap - item.fontSize;
    item.rect[2] = right;
    item.rect[3] = h - kLetterBottomGap;
    item.text[0] = letter;
    return true;
}

// Lays the letter out for the present cell size, remembers its state for resizeEvent and passes it
// to the player. The slot indexes m_osd, hence the range check first. Without a channel the layout
// is stored but no flag changes.
void PreviewVideoFrame::setOsdMarker(int code, bool on, int slot, int variant)
{
    if (slot < 0 || slot >= kSlots)
        return;
    PreviewOsdItem &item = m_osd[slot];
    const bool known = osdGeometry(code, variant, size(), item);
    if (!m_channel)
        return;
    const uint8_t v = on ? 1 : 0;
    switch (code) {
    case MarkerR: m_flags[FlagR] = v; break;
    case MarkerM: m_flags[FlagM] = v; m_flags[VariantM] = uint8_t(variant); break;
    case MarkerI: m_flags[FlagI] = v; m_flags[VariantI] = uint8_t(variant); break;
    case MarkerH: m_flags[FlagH] = v; break;
    case MarkerS: m_flags[FlagS] = v; break;
    case MarkerA: m_flags[FlagA] = v; break;
    case MarkerO: m_flags[FlagO] = v; break;
    default: break;
    }
    // An unknown code has no letter to draw, but its slot can still be cleared.
    if (known || !on)
        sendMarker(slot, on);
}

// The player draws overlay texts in picture pixels: the cell rectangle is scaled to the
// picture the stream delivers.
void PreviewVideoFrame::sendMarker(int slot, bool on)
{
    const int instance = m_pane->playInstance();
    if (!m_pane->playRecord() || instance == 0)
        return;
    // The device's current session is used whenever the channel has a device; the pane's own
    // handle serves when there is none.
    ZKDevice *device = m_channel ? m_channel->device() : nullptr;
    QZKFactory *handle = device ? device->session() : m_pane->handle();
    if (!on) {
        QZKAdapterRemoveOsdstring(handle, instance, slot);
        return;
    }
    const PreviewOsdItem &item = m_osd[slot];
    int pw = 0, ph = 0, bpp = 0;
    // If the picture size cannot be had, cell coordinates are sent unscaled. Otherwise x 385 in a
    // cell 800 wide becomes 770 in a picture 1600 wide. The check on the cell's size also keeps
    // the divisions from dividing by zero.
    const bool scaled = QZKAdapterGetPlayPicSize(handle, instance, &pw, &ph, &bpp) == 0 && pw > 0 && ph > 0
                        && width() > 0 && height() > 0;
    ZKPlayOsdText text{};
    text.x = scaled ? item.rect[0] * pw / width() : item.rect[0];
    text.y = scaled ? item.rect[1] * ph / height() : item.rect[1];
    // Packed as 0xRRGGBB, so yellow becomes 0xFFFF00.
    text.color = uint32_t(item.red) << 16 | uint32_t(item.green) << 8 | item.blue;
    const QByteArray letter = QString(QChar(item.text[0])).toUtf8();
    // The struct starts zeroed and the copy stops one byte short of the buffer, so the text stays
    // terminated.
    std::memcpy(text.text, letter.constData(), size_t(std::min<qsizetype>(letter.size(), sizeof text.text - 1)));
    QZKAdapterSetOsdString(handle, instance, slot, &text);
}

void PreviewVideoFrame::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    placePane();
    const AppConfig *c = AppConfig::instance();
    if (c && c->flag(18) && c->flag(48))
        return;
    // Positions depend on the cell size, so each letter is laid out and sent again; a flag that is
    // off removes the text in its slot. The slot numbers here decide which overlay text is
    // replaced.
    setOsdMarker(MarkerM, m_flags[FlagM], 3, m_flags[VariantM]);
    setOsdMarker(MarkerI, m_flags[FlagI], 2, m_flags[VariantI]);
    setOsdMarker(MarkerR, m_flags[FlagR], 1, 1);
    setOsdMarker(MarkerH, m_flags[FlagH], 0, 1);
    setOsdMarker(MarkerS, m_flags[FlagS], 4, 0);
    setOsdMarker(MarkerA, m_flags[FlagA], 5, 0);
    setOsdMarker(MarkerO, m_flags[FlagO], 6, 0);
}

// --- dragging a picture ---------------------------------------------------------------------

QByteArray PreviewVideoFrame::dragPayload() const
{
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    // cellOfPayload must read these in the same order.
    out << dragNonce() << m_serial;
    return payload;
}

PreviewVideoFrame *PreviewVideoFrame::cellOfPayload(const QByteArray &payload)
{
    QDataStream in(payload);
    QByteArray nonce;
    quint64 serial = 0;
    in >> nonce >> serial;
    // A truncated payload fails the status check. A cell deleted during the drag is no longer in
    // the table, so the lookup gives null.
    if (in.status() != QDataStream::Ok || nonce != dragNonce())
        return nullptr;
    return liveCells().value(serial).data();
}

void PreviewVideoFrame::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_press = event->position().toPoint();
    event->accept();
}

void PreviewVideoFrame::mouseMoveEvent(QMouseEvent *event)
{
    // A move event names its held buttons in buttons(), not button(). While zooming, the movement
    // is not taken as a cell drag. With a start distance of 10, a move of (6, 3) is still a click
    // and (6, 4) starts the drag.
    if (!(event->buttons() & Qt::LeftButton) || !m_channel || m_pane->isZooming()
        || (event->position().toPoint() - m_press).manhattanLength() < QApplication::startDragDistance()) {
        event->ignore();
        return;
    }
    auto *mime = new QMimeData;
    mime->setData(QString::fromLatin1(kDragFormat), dragPayload());
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    const QPixmap icon(Model_ServiceLocator::iconPath(QStringLiteral("channel-preview")));
    if (!icon.isNull())
        drag->setPixmap(icon.scaledToHeight(30));
    drag->setHotSpot(QPoint(20, 13));
    // Blocks until the drag ends, so a drop on another cell has been handled before this returns.
    // Qt deletes the drag object itself, and the mime data belongs to it.
    drag->exec(Qt::MoveAction);
    event->ignore();
}

void PreviewVideoFrame::dragEnterEvent(QDragEnterEvent *event)
{
    // Judges by format alone; whether the payload names a live cell is settled at the drop.
    if (event->mimeData()->hasFormat(QString::fromLatin1(kDragFormat))) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    }
}

void PreviewVideoFrame::dropEvent(QDropEvent *event)
{
    if (!event->mimeData()->hasFormat(QString::fromLatin1(kDragFormat)))
        return;
    PreviewVideoFrame *source = cellOfPayload(event->mimeData()->data(QString::fromLatin1(kDragFormat)));
    if (!source)
        return;
    // Dropping a cell on itself is accepted but switches nothing. The exchange itself is left to
    // whoever receives the signal.
    if (source != this)
        emit switchVideoFrame(source, this);
    event->setDropAction(Qt::MoveAction);
    event->accept();
}
