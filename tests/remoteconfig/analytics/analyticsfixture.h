#pragma once
// What the analytics page tests share: an emulated recorder whose channels offer the analytics
// functions and report them in the status report, a page bound to it once the session knows
// those functions, the operator's mouse on the video area, and the toasts recorded.
#include "../channel/channelpagefixture.h"

#include "device/session/zksubsystemhooks.h"
#include "remoteconfig/pageconventions.h"

#include <QMouseEvent>
#include <QStringList>

#include <cstring>
#include "testwait.h"

namespace AnalyticsTest {

// Device-information bytes of a recorder that reports its channels' analytics functions in the
// status report (word 416: bits 3 and 5, and bit 20).
inline orvadex::emu::DeviceSpec analyticsRecorder(int channels = 8, int analog = 8, uint8_t functions = 0x3F)
{
    orvadex::emu::DeviceSpec spec = orvadex::emu::Emulator::demoSpec(0);
    spec.channels = channels;
    spec.analogChannels = analog;
    spec.profile.bytes << QPair<int, uint8_t>{416, 0x28} << QPair<int, uint8_t>{418, 0x10};
    for (int c = 0; c < channels; ++c)
        spec.analytics << functions;
    return spec;
}

// Connected IP channels from the first IP channel on, as the dialog hands them over.
inline QVector<ZKChannelStatus> onlineChannels(int channels)
{
    QVector<ZKChannelStatus> states(channels);
    for (ZKChannelStatus &s : states) {
        s.setState(ZKChannelStatus::kOnline);
        s.setWord(ZKChannelStatus::kAbilityOffset, 0x2);
    }
    return states;
}

// Binds the page once the session has the status report with the channels' functions.
template <class Page>
bool bindAnalytics(BoundPage<Page> &bound, uint16_t port, const QVector<ZKChannelStatus> &states = {})
{
    if (!bound.login(port))
        return false;
    if (!QTest::qWaitFor([&] { return bound.device.channelFunctions[0] != 0; }, kEventWaitMs))
        return false;
    bound.states = states;
    bound.page = new Page(&bound.shell, bound.block.info.totalChannels());
    bound.RemoteLogin::bind(bound.page);
    if (!bound.states.isEmpty())
        bound.page->channelStates = &bound.states;
    bound.page->initPage();
    bound.shell.show();
    bound.page->show();
    return QTest::qWaitForWindowExposed(&bound.shell, kEventWaitMs);
}

inline void mouse(QWidget *area, QEvent::Type type, QPoint at, Qt::MouseButtons held = Qt::LeftButton)
{
    QMouseEvent event(type, QPointF(at), area->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : held, Qt::NoModifier);
    QCoreApplication::sendEvent(area, &event);
}

inline void click(QWidget *area, QPoint at)
{
    mouse(area, QEvent::MouseButtonPress, at);
    mouse(area, QEvent::MouseButtonRelease, at);
}

// The operator drags from one point to another.
inline void drag(QWidget *area, QPoint from, QPoint to)
{
    mouse(area, QEvent::MouseButtonPress, from);
    mouse(area, QEvent::MouseMove, (from + to) / 2);
    mouse(area, QEvent::MouseMove, to);
    mouse(area, QEvent::MouseButtonRelease, to);
}

struct Toasts
{
    QStringList texts;
    Toasts() { setToastHandler([this](const QString &t) { texts << t; }); }
    ~Toasts() { setToastHandler(nullptr); }
};

// Messages shown over the dialog (a refused save), read instead of shown.
struct Messages
{
    QStringList texts;
    Messages()
    {
        RemoteConfig::setMessageRunner([this](const QString &t, const QString &) {
            texts << t;
            return true;
        });
    }
    ~Messages() { RemoteConfig::setMessageRunner({}); }
};

inline int16_t s16At(const QByteArray &r, int at)
{
    int16_t v = 0;
    std::memcpy(&v, r.constData() + at, 2);
    return v;
}

inline void setS16At(QByteArray &r, int at, int value)
{
    const int16_t v = int16_t(value);
    std::memcpy(r.data() + at, &v, 2);
}

inline uint32_t u32At(const QByteArray &r, int at)
{
    uint32_t v = 0;
    std::memcpy(&v, r.constData() + at, 4);
    return v;
}

// The corners of a rule of four corners in a record, device space.
inline QList<QPoint> corners(const QByteArray &r, int at)
{
    QList<QPoint> out;
    for (int k = 0; k < 4; ++k)
        out << QPoint(s16At(r, at + 4 * k), s16At(r, at + 4 * k + 2));
    return out;
}

} // namespace AnalyticsTest
