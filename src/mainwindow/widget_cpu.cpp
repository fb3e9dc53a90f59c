/*
 * Shows the clock, the date and the processor load, refreshed by one timer each second. The
 * processor counters are running totals, so a load exists only between two samples: the
 * constructor takes the first, and each tick compares a new one with the last one used and passes
 * the percentage to the bar. Samples come from the platform unless a source shared by all panels
 * has been set. Entering the panel fills and shows a frame about the current user. The edition
 * test that the home page also uses is defined here as well.
 */
#include "widget_cpu.h"
#include "shelleditions.h"

#include "common/appconfig.h"
#include "common/model_servicelocator.h"
#include "common/uitexttable.h"
#include "db/zkuser.h"
#include "common/skinfont.h"

#include <QDateTime>
#include <QEnterEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

namespace ShellEdition {
// While there is no configuration, every edition flag reads as not set.
bool isSet(int flag)
{
    const AppConfig *config = Model_ServiceLocator::config();
    return config && config->flag(flag);
}
} // namespace ShellEdition

namespace {
Widget_Cpu::SampleSource &sampleSource()
{
    static Widget_Cpu::SampleSource source;
    return source;
}
} // namespace

myProgressBar1::myProgressBar1(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("myProgressBar1"));
}

void myProgressBar1::setValue(double value)
{
    m_value = value;
    // Only schedules a repaint; the value is kept as given, without clamping, so the caller has to
    // stay within 0 to 100.
    update();
}

QSize myProgressBar1::sizeHint() const
{
    // With the Fixed size policy that Widget_Cpu gives the bar, this hint becomes its actual size.
    return QSize(70, 8);
}

void myProgressBar1::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const int w = width();
    const int h = height();
    painter.setPen(Qt::NoPen);
    const QColor base = ShellEdition::isSet(ShellEdition::partnerEditionG) ? QColor(255, 153, 0)
                                                                           : QColor(134, 183, 66);
    painter.setBrush(base);
    painter.drawRect(0, 0, w, h);
    painter.setBrush(QColor(248, 8, 9));
    // Drawn over the base colour, so it must come second. At a width of 70 and a value of 40 the
    // red part is 70 / 100 * 40 = 28 pixels wide.
    painter.drawRect(QRectF(0, 0, w / (m_max - m_min) * m_value, h));

    QPen scale(Qt::black);
    // Width 0 is a cosmetic pen: one pixel wide under any scaling.
    scale.setWidth(0);
    painter.setPen(scale);
    // Whole pixels: a width of 70 gives a step of 7 and lines at 7, 14 and so on up to 70.
    const int step = w / 10;
    // Below 10 pixels the step is 0, x would never grow and the loop would not end.
    if (step <= 0)
        return;
    int x = 0;
    do {
        x += step;
        painter.drawLine(x, 0, x, h);
    } while (x < w);
}

// The ToolTip flag makes this a window of its own, not clipped to the panel and placed in screen
// coordinates, although the parent still owns it.
ZkCpuToolTip::ZkCpuToolTip(QWidget *parent)
    : QFrame(parent, Qt::ToolTip)
    , m_pName(new QLabel(this))
    , m_pType(new QLabel(this))
    , m_pTime(new QLabel(this))
{
    m_pTime->setObjectName(QStringLiteral("time"));
    m_pTime->setStyleSheet(QStringLiteral("font-size:11px;"));
    auto *form = new QFormLayout(this);
    form->setSpacing(5);
    form->setContentsMargins(5, 5, 5, 5);
    form->addRow(uiText(673), m_pName);
    form->addRow(uiText(674), m_pType);
    form->addRow(uiText(675), m_pTime);
}

void ZkCpuToolTip::fillFromCurrentUser()
{
    // Read anew at each call, so a change of user shows at the next hover; without a user the
    // fields are emptied.
    const ZKUser *user = Model_ServiceLocator::curUser();
    m_pName->setText(user ? user->Name : QString());
    m_pType->setText(user ? user->typeName() : QString());
    m_pTime->setText(user ? user->LastLoginTime : QString());
}

Widget_Cpu::Widget_Cpu(QWidget *parent)
    : QFrame(parent)
{
    // The form.
    setObjectName(QStringLiteral("Widget_Cpu"));
    setFixedSize(kWidth, kHeight);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto *top = new QHBoxLayout(this);
    top->setObjectName(QStringLiteral("horizontalLayout"));
    // The clock, the label and the 70-pixel bar fill the fixed 180 pixels: the style's default
    // margins and spacing would push the label onto the date.
    top->setContentsMargins(2, 0, 2, 0);
    top->setSpacing(3);
    auto *column = new QVBoxLayout;
    column->setObjectName(QStringLiteral("verticalLayout"));
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    m_pLbTime = new QLabel(this);
    m_pLbTime->setObjectName(QStringLiteral("m_pLbTime"));
    m_pLbTime->setFixedSize(72, 17);
    QFont timeFont(QStringLiteral("Arial"), 11);
    timeFont.setBold(false);
    timeFont.setItalic(false);
    m_pLbTime->setFont(timeFont);
    m_pLbTime->setAlignment(Qt::AlignCenter);
    m_pLbDate = new QLabel(this);
    m_pLbDate->setObjectName(QStringLiteral("m_pLbDate"));
    m_pLbDate->setFixedSize(72, 17);
    m_pLbDate->setAlignment(Qt::AlignCenter);
    column->addItem(new QSpacerItem(111, 13, QSizePolicy::Minimum, QSizePolicy::Expanding));
    column->addWidget(m_pLbTime);
    column->addWidget(m_pLbDate);
    column->addItem(new QSpacerItem(111, 13, QSizePolicy::Minimum, QSizePolicy::Expanding));
    m_pCpuLabel = new QLabel(this);
    m_pCpuLabel->setObjectName(QStringLiteral("Cpu_label"));
    m_pCpuLabel->setFont(SkinFont::font(10));
    top->addLayout(column);
    top->addWidget(m_pCpuLabel);

    // Fills the clock at once; the first tick comes only a second later.
    xytimerUpDate();

    m_pBar = new myProgressBar1(this);
    m_pBar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_pBar->show();
    top->addWidget(m_pBar);

    m_pToolTip = new ZkCpuToolTip(this);
    // width() is already the fixed 180 set above, which makes the frame 220 wide.
    m_pToolTip->setFixedWidth(width() + kToolTipExtraWidth);

    // The starting point for the first tick; a single sample gives no load, so the bar stays at 0
    // until then.
    readSample(m_previous);

    m_pLbTime->setStyleSheet(QStringLiteral("QLabel{font:14px;}"));
    m_pLbDate->setStyleSheet(QStringLiteral("QLabel{font:11px;}"));
    m_pCpuLabel->setStyleSheet(QStringLiteral("QLabel{font:13px;}"));

    m_pTimer = new QTimer(this);
    connect(m_pTimer, &QTimer::timeout, this, &Widget_Cpu::xytimerUpDate);
    connect(m_pTimer, &QTimer::timeout, this, &Widget_Cpu::cpuUpDate);
    m_pTimer->start(kIntervalMs);

    m_pCpuLabel->setText(uiText(936));
}

bool Widget_Cpu::loadPercent(const Platform::ProcessorTimes &previous,
                             const Platform::ProcessorTimes &current, int *load)
{
    // The kernel counter is taken to include idle time, so kernel plus user is the whole span and
    // idle is subtracted from it. With idle up by 60, kernel by 80 and user by 20, the load is
    // (100 - 60) * 100 / 100 = 40.
    const quint64 di = current.idle - previous.idle;
    const quint64 dk = current.kernel - previous.kernel;
    const quint64 du = current.user - previous.user;
    // Also keeps the division below from a zero total; *load is left untouched.
    if (dk == 0 && du == 0)
        return false;
    const quint64 busyTotal = dk + du;
    // A counter that went backwards (or idle beyond the total) would wrap around: clamp into
    // 0..100 instead of showing nonsense.
    if (current.kernel < previous.kernel || current.user < previous.user
        || current.idle < previous.idle || di > busyTotal) {
        *load = 0;
        return true;
    }
    *load = int((busyTotal - di) * 100 / busyTotal);
    return true;
}

void Widget_Cpu::setSampleSource(SampleSource source)
{
    sampleSource() = std::move(source);
}

bool Widget_Cpu::readSample(Platform::ProcessorTimes &times)
{
    // An empty source means the platform's own counters.
    if (sampleSource())
        return sampleSource()(times);
    return Platform::readProcessorTimes(times);
}

void Widget_Cpu::xytimerUpDate()
{
    // One reading serves both labels, so time and date agree even at midnight.
    const QDateTime now = QDateTime::currentDateTime();
    m_pLbTime->setText(now.time().toString(QStringLiteral("hh:mm:ss ")));
    m_pLbDate->setText(now.date().toString(QStringLiteral("yyyy-MM-dd")));
}

void Widget_Cpu::cpuUpDate()
{
    // A failed read leaves the bar and the previous sample as they were.
    if (!readSample(m_current))
        return;
    int load = 0;
    // No time has advanced: the previous sample stays, and the next tick measures from it over a
    // longer span.
    if (!loadPercent(m_previous, m_current, &load))
        return;
    // Moved forward only after a load was obtained, so that successive spans join without a gap.
    m_previous = m_current;
    m_load = load;
    m_pBar->setValue(load);
}

void Widget_Cpu::enterEvent(QEnterEvent *event)
{
    // The frame is a window, so it needs screen coordinates. For a panel at (1000, 0) it opens at
    // (995, 38), directly below.
    const QPoint g = mapToGlobal(QPoint(0, 0));
    m_pToolTip->setGeometry(g.x() - 5, g.y() + height(), m_pToolTip->width(), m_pToolTip->height());
    m_pToolTip->fillFromCurrentUser();
    m_pToolTip->show();
    QFrame::enterEvent(event);
}

void Widget_Cpu::leaveEvent(QEvent *event)
{
    m_pToolTip->hide();
    QFrame::leaveEvent(event);
}
