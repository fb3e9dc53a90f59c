#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class Model_Alarm;
class QLabel;
class QTimer;
class ZKEmapObject;

// One object on the map canvas: a camera or hot-region symbol with its name, the selection marks
// and three alarm lamps (motion, alarm input, video loss) that blink while lit. The record stays
// its owner's (the canvas); the icon only shows it.
class Widget_emap_Object : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kBlinkMs = 500;
    static constexpr int kNarrowWidth = 60;
    static constexpr int kWideWidth = 100;
    static constexpr int kLampSide = 20;

    explicit Widget_emap_Object(ZKEmapObject *record, QWidget *parent = nullptr);
    ~Widget_emap_Object() override;

    ZKEmapObject *record() const { return m_record; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    // Redraws the symbol, as when the canvas switches between viewing and editing.
    void repaintSymbol();
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    QString shownName() const { return m_shownName; }
    void setShownName(const QString &name);
    void refreshToolTip();
    bool alarmOn() const { return m_alarmOn; }
    bool isBlinking() const;

    void showAlarm(Model_Alarm *alarm);
    // Dark lamps, narrow icon; the blink timer keeps running.
    void hideAlarmLamps();
    // Dark lamps, narrow icon, timer stopped.
    void clearAlarm();

    // The name as drawn under the symbol.
    static QString elidedName(const QString &name);
    // A stored colour key or colour name as a pen colour; an empty name draws black.
    static QColor colorOf(const QString &colorName);

    QLabel *motionLamp() const { return m_motion; }
    QLabel *inputLamp() const { return m_inputIO; }
    QLabel *videoLossLamp() const { return m_videoloss; }
    QWidget *symbolArea() const { return m_Emapobject; }

signals:
    void eMapObjectPress();
    void eMapObjectDBPress();

public slots:
    void AlarmLightFlicke();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void paintSymbol();
    void lightLamp(QLabel *lamp, const char *icon, const QString &tip);
    bool canvasInViewMode() const;

    bool m_selected = false;
    ZKEmapObject *m_record = nullptr;
    bool m_alarmOn = false;
    QTimer *m_blinkTimer = nullptr;
    QString m_shownName;
    QColor m_color;
    QWidget *m_Emapobject = nullptr;
    QLabel *m_videoloss = nullptr;
    QLabel *m_inputIO = nullptr;
    QLabel *m_motion = nullptr;
};
