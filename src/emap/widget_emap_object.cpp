/*
 * Draws one map object as a 60-pixel symbol with its name, and up to three alarm lamps to its
 * right. The symbol area is a plain child widget, so eventFilter() catches its paint event and
 * calls paintSymbol(); the setters store a value and ask for a repaint. showAlarm() lights a lamp
 * by alarm type, widens the widget and starts the blink timer, and clearAlarm() hides the lamps,
 * narrows the widget and stops the timer. Left presses leave as signals, and the parent's editMode
 * property decides whether a press also clears the alarm.
 */
#include "widget_emap_object.h"

#include "zkemapcolors.h"
#include "zkemapobject.h"

#include "common/model_servicelocator.h"
#include "device/session/zkalarmrecord.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

namespace {

constexpr int kSymbolSide = 60;
constexpr int kWholeNameLength = 9;
constexpr int kElidedHead = 5;

const char *const kMotionIcon = "emap-alarm-motion";
const char *const kInputIcon = "emap-alarm-io";
const char *const kVideoLossIcon = "emap-alarm-videoLoss";

QPixmap lampPicture(const char *icon)
{
    return QPixmap(Model_ServiceLocator::iconPath(QString::fromLatin1(icon)))
        .scaled(Widget_emap_Object::kLampSide, Widget_emap_Object::kLampSide, Qt::IgnoreAspectRatio,
                Qt::FastTransformation);
}

QLabel *makeLamp(QWidget *parent, const QPoint &formPosition)
{
    auto *lamp = new QLabel(parent);
    lamp->move(formPosition);
    lamp->setFixedSize(Widget_emap_Object::kLampSide, Widget_emap_Object::kLampSide);
    lamp->setSizeIncrement(30, 0);
    return lamp;
}

} // namespace

Widget_emap_Object::Widget_emap_Object(ZKEmapObject *record, QWidget *parent)
    : QWidget(parent)
    , m_record(record)
{
    setObjectName(QStringLiteral("Widget_emap_Object"));
    setWindowTitle(QStringLiteral("Form"));
    resize(kWideWidth, kSymbolSide);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setMinimumSize(kWideWidth, kSymbolSide);
    setMaximumSize(kWideWidth + 1, kSymbolSide);
    // The map shows through around the symbol and its name.
    setStyleSheet(QStringLiteral("background: transparent;"));
    m_Emapobject = new QWidget(this);
    m_Emapobject->setObjectName(QStringLiteral("m_Emapobject"));
    m_Emapobject->setGeometry(0, 0, kSymbolSide, kSymbolSide);
    m_Emapobject->setFixedSize(kSymbolSide, kSymbolSide);
    m_videoloss = makeLamp(this, {70, 20});
    m_inputIO = makeLamp(this, {70, 40});
    m_motion = makeLamp(this, {69, 1});

    m_color = record ? colorOf(record->ColorName) : QColor(Qt::black);
    m_shownName = record ? record->Name : QString();
    for (QLabel *lamp : {m_motion, m_inputIO, m_videoloss})
        lamp->hide();
    // A column at x 60, right beside the 60-pixel symbol, with a lamp every 20 pixels; these
    // places replace the ones given to makeLamp().
    m_motion->move(kSymbolSide, 0);
    m_inputIO->move(kSymbolSide, 20);
    m_videoloss->move(kSymbolSide, 40);
    setFixedWidth(kNarrowWidth);
    m_alarmOn = false;
    m_Emapobject->installEventFilter(this);
    m_blinkTimer = new QTimer(this);
    connect(m_blinkTimer, &QTimer::timeout, this, &Widget_emap_Object::AlarmLightFlicke);
    // Runs only while lamps are lit: a map with many cameras wakes no timer when all is quiet.
    m_blinkTimer->setInterval(kBlinkMs);
    refreshToolTip();
}

Widget_emap_Object::~Widget_emap_Object()
{
    m_blinkTimer->stop();
}

QColor Widget_emap_Object::colorOf(const QString &colorName)
{
    // A blank name gives black. A known colour name goes through its key; other text, such as
    // "#336699", is parsed by Qt and gives an invalid colour if Qt cannot read it.
    if (colorName.trimmed().isEmpty())
        return QColor(Qt::black);
    const QString key = ZKEmapColors::keyOf(colorName);
    return QColor::fromString(key.isEmpty() ? colorName.trimmed() : key);
}

QString Widget_emap_Object::elidedName(const QString &name)
{
    // Eight letters are still shown whole: "Entrance" stays as it is, while "Warehouse" with nine
    // becomes "Wareh...", eight characters again.
    if (name.size() < kWholeNameLength)
        return name;
    return name.left(kElidedHead) + QStringLiteral("...");
}

void Widget_emap_Object::setSelected(bool selected)
{
    m_selected = selected;
    m_Emapobject->update();
}

void Widget_emap_Object::repaintSymbol()
{
    m_Emapobject->update();
}

// Changes the shown colour only, not the record, so a caller can preview a choice and set the old
// colour again.
void Widget_emap_Object::setColor(const QColor &color)
{
    m_color = color;
    m_Emapobject->update();
}

void Widget_emap_Object::setShownName(const QString &name)
{
    m_shownName = name;
    m_Emapobject->update();
}

// Takes the record's name, not m_shownName, so it has to be called again after the record is
// renamed.
void Widget_emap_Object::refreshToolTip()
{
    m_Emapobject->setToolTip(m_record ? m_record->Name : QString());
}

bool Widget_emap_Object::isBlinking() const
{
    return m_blinkTimer->isActive();
}

bool Widget_emap_Object::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_Emapobject && (event->type() == QEvent::Paint || event->type() == QEvent::Show)) {
        if (event->type() == QEvent::Paint)
            paintSymbol();
        else
            m_Emapobject->update();
    }
    // Gives false, so the child still handles the event; a plain QWidget draws nothing in its own
    // paintEvent() that would cover the symbol.
    return QWidget::eventFilter(watched, event);
}

// Qt lets a widget be painted only during its paint event, so this is called from eventFilter()
// alone; other methods ask for a repaint with update().
void Widget_emap_Object::paintSymbol()
{
    QPainter painter(m_Emapobject);
    painter.setPen(QPen(m_color));
    const QRect r = m_Emapobject->rect();
    const int left = r.left(), top = r.top(), right = r.right(), bottom = r.bottom();
    // The corner marks are editing handles: a map shown for viewing draws none.
    if (m_selected && !canvasInViewMode()) {
        // right and bottom are 59 here, so the marks start at x 10 and 44 and at y 0 and 39,
        // around the picture that starts at 15, 5 and has a side of 30.
        painter.drawRect(QRect(QPoint(left + 10, top), QPoint(left + 14, top + 4)));
        painter.drawRect(QRect(QPoint(right - 15, top), QPoint(right - 11, top + 4)));
        painter.drawRect(QRect(QPoint(left + 10, bottom - 20), QPoint(left + 14, bottom - 16)));
        painter.drawRect(QRect(QPoint(right - 15, bottom - 20), QPoint(right - 11, bottom - 16)));
    }
    if (!m_record)
        return;
    const char *symbol = m_record->Type == ZKEmapObject::HotRegion       ? "emap-hot-region"
                         : m_record->Type == ZKEmapObject::ChannelObject ? "emap-hotspot"
                                                                         : nullptr;
    if (symbol)
        painter.drawPixmap(QRect(15, 5, 30, 30), QPixmap(Model_ServiceLocator::iconPath(QString::fromLatin1(symbol))));
    painter.drawText(QRect(0, 40, kSymbolSide, 20), Qt::AlignHCenter | Qt::TextSingleLine, elidedName(m_shownName));
}

bool Widget_emap_Object::canvasInViewMode() const
{
    // Needs the canvas as direct parent. With no parent or no editMode property this gives false,
    // which counts as editing: marks are drawn and a press clears no alarm.
    QWidget *canvas = parentWidget();
    return canvas && canvas->property("editMode").isValid() && !canvas->property("editMode").toBool();
}

void Widget_emap_Object::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (canvasInViewMode())
        clearAlarm();
    emit eMapObjectPress();
    event->accept();
}

void Widget_emap_Object::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    // Qt sends an ordinary press before the double click, so eMapObjectPress() has already gone
    // out when this signal follows.
    emit eMapObjectDBPress();
    event->accept();
}

void Widget_emap_Object::lightLamp(QLabel *lamp, const char *icon, const QString &tip)
{
    lamp->setPixmap(lampPicture(icon));
    lamp->update();
    lamp->setToolTip(tip);
    lamp->show();
}

void Widget_emap_Object::showAlarm(Model_Alarm *alarm)
{
    if (!alarm)
        return;
    // One arg() call with three strings fills the places in a single pass, so a "%1" inside the
    // description stays as text.
    const QString tip = QStringLiteral("AlarmTime : %1  \nAlarmType : %2\nAlarmInfo  : %3")
                            .arg(alarm->time().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), alarm->alarmTypeText(),
                                 alarm->description());
    switch (alarm->type()) {
    case 0: lightLamp(m_motion, kMotionIcon, tip); break;
    case 1: lightLamp(m_inputIO, kInputIcon, tip); break;
    case 2: lightLamp(m_videoloss, kVideoLossIcon, tip); break;
    default: break;
    }
    setFixedWidth(kWideWidth);
    m_blinkTimer->start(kBlinkMs);
    m_alarmOn = true;
    update();
}

void Widget_emap_Object::AlarmLightFlicke()
{
    const struct { QLabel *lamp; const char *icon; } lamps[] = {
        {m_motion, kMotionIcon}, {m_inputIO, kInputIcon}, {m_videoloss, kVideoLossIcon}};
    for (const auto &l : lamps) {
        // Each lamp flips by its own picture, so one that is lit while another is dark blinks in
        // turn with it.
        if (l.lamp->pixmap().isNull()) {
            l.lamp->setPixmap(lampPicture(l.icon));
            l.lamp->setFixedSize(kLampSide, kLampSide);
        } else {
            l.lamp->setPixmap(QPixmap());
        }
    }
}

void Widget_emap_Object::hideAlarmLamps()
{
    for (QLabel *lamp : {m_motion, m_inputIO, m_videoloss})
        lamp->hide();
    setFixedWidth(kNarrowWidth);
    m_alarmOn = false;
    update();
}

void Widget_emap_Object::clearAlarm()
{
    setFixedWidth(kNarrowWidth);
    for (QLabel *lamp : {m_motion, m_inputIO, m_videoloss}) {
        lamp->setPixmap(QPixmap());
        lamp->update();
        lamp->hide();
    }
    m_blinkTimer->stop();
}
