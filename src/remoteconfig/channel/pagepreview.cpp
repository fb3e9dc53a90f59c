/*
 * Shows one channel's live pictures inside a configuration page. A preview request names the
 * surface as receiver, so pictures reach it as events, are kept there and get painted on the next
 * repaint, while the page's overlay comes from a draw callback registered with the player. The
 * play context from a successful start serves repaint and stop, and an atomic flag tells whether a
 * preview runs. The surface stays entered as a frame target, at its current size, from
 * construction to destruction.
 */
#include "pagepreview.h"

#include "device/sdk/qzkadapter.h"
#include "device/sdk/zkevents.h"
#include "device/session/zkdevicemessages.h"

#include <QPainter>
#include <QPalette>
#include <QVector>

namespace {
constexpr int kPagePreviewIpRecorderKind = 3;
const QColor kIdleGrey(100, 100, 100);
} // namespace

// --- the surface ----------------------------------------------------------------------------

PreviewSurface::PreviewSurface(QWidget *area)
    : QWidget(area)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Holds because paintEvent covers the whole rectangle in both of its branches; a branch that
    // left pixels untouched would show stale content there.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setGeometry(area->rect());
    FrameTargets::set(this, area->size(), false);
}

PreviewSurface::~PreviewSurface()
{
    // The entry is keyed by this pointer, so it has to go before the widget does.
    FrameTargets::remove(this);
}

void PreviewSurface::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Pictures come at the area's own size, so the overlay's pixels are the area's.
    FrameTargets::set(this, size(), false);
}

bool PreviewSurface::event(QEvent *event)
{
    // The type number alone vouches for the unchecked cast below.
    if (event->type() == QEvent::Type(ZKEvent::Frame)) {
        showPicture(static_cast<QRGBImageEvent *>(event)->image());
        return true;
    }
    return QWidget::event(event);
}

void PreviewSurface::showPicture(const QImage &picture)
{
    // QImage shares its pixels, so this is cheap. Pictures that arrive before the next paint
    // replace one another and only the last is drawn.
    m_picture = picture;
    update();
}

void PreviewSurface::clear()
{
    m_picture = QImage();
    update();
}

void PreviewSurface::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_picture.isNull())
        painter.fillRect(rect(), kIdleGrey);
    else
        painter.drawImage(rect(), m_picture);
}

// --- the preview ----------------------------------------------------------------------------

void PagePreview::paintIdleGrey(QWidget *area)
{
    QPalette palette = area->palette();
    // All three groups are set so that the grey stays when the page is disabled or its window
    // loses focus.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setBrush(group, QPalette::Window, kIdleGrey);
        palette.setBrush(group, QPalette::WindowText, Qt::black);
    }
    area->setPalette(palette);
    area->setAutoFillBackground(true);
}

PagePreview::PagePreview(QWidget *area)
    : m_area(area), m_surface(new PreviewSurface(area))
{
    paintIdleGrey(area);
}

// Ends no preview: stop needs the player handle, which is not kept here, so the owner calls it
// first.
PagePreview::~PagePreview() = default;

PagePreview::StreamChoice PagePreview::channelStream(int kind, uint8_t byte244, const QVector<ZKChannelStatus> *states,
                                                     int channel)
{
    // Kind 3 is never classic. For other kinds only the low four bits count: 0x10 is still
    // classic, 0x01 is not.
    const bool classic = kind != kPagePreviewIpRecorderKind && (byte244 & 0x0F) == 0;
    if (classic)
        return {kSubStream, kBuffer500Ms};
    // A channel without a status entry is taken as previewing its sub-stream.
    if (!states || channel < 0 || channel >= states->size()
        || (states->at(channel).word(ZKChannelStatus::kAbilityOffset) & kPreviewSubStreamBit))
        return {kSubStream, kBuffer200Ms};
    return {kMainStream, kBuffer100Ms};
}

bool PagePreview::start(QZKFactory *handle, QObject *owner, int channel, StreamChoice choice, DrawFunction draw,
                        void *user)
{
    if (m_previewing.load() || !handle || channel < 0)
        return false;
    PreviewRequest request;
    request.channel = channel;
    request.stream = uint8_t(choice.stream);
    request.word8 = 0;
    request.word12 = 1;
    // The surface shows the pictures; status reports go to the page, which has no use for them.
    request.frameReceiver = m_surface;
    request.statusReceiver = owner;
    request.buffering = choice.buffering;
    PlayWindow window;
    window.widget = m_area;
    PlayContext *context = QZKAdapterStartPreview(handle, &request, &window);
    if (!context)
        return false;
    m_context = context;
    m_channel = channel;
    // Set before the callback is registered, so a callback that asks isPreviewing() finds it true
    // from its first picture.
    m_previewing.store(true);
    // A failed registration leaves the picture without its overlay.
    if (draw)
        QZKAdapterRegisterDrawFun(handle, context->instance, reinterpret_cast<void *>(draw),
                                  reinterpret_cast<qintptr>(user), m_area);
    return true;
}

void PagePreview::stop(QZKFactory *handle)
{
    if (!m_previewing.load())
        return;
    // The flag first: a picture the player is still drawing finds it clear and draws nothing.
    m_previewing.store(false);
    QZKAdapterStopPreview(handle, m_context);
    m_context = nullptr;
    m_surface->clear();
}

void PagePreview::repaint(QZKFactory *handle)
{
    // The context is null between previews, so a repaint then does nothing.
    if (m_context)
        QZKAdapterNSynchroRePaint(handle, m_context->instance);
}
