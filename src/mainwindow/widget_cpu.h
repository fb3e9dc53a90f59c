#pragma once

#include "platform/processortimes.h"

#include <QFrame>
#include <functional>

class QLabel;
class QTimer;

// The painted processor-load bar: a green bar with the loaded share in red and ten scale lines.
class myProgressBar1 : public QFrame
{
    Q_OBJECT
public:
    explicit myProgressBar1(QWidget *parent = nullptr);
    void setValue(double value);
    double value() const { return m_value; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_min = 0.0;
    double m_max = 100.0;
    double m_value = 0.0;
};

// Who is logged in, shown below the panel while the pointer is over it.
class ZkCpuToolTip : public QFrame
{
    Q_OBJECT
public:
    explicit ZkCpuToolTip(QWidget *parent = nullptr);
    void fillFromCurrentUser();
    QLabel *nameLabel() const { return m_pName; }
    QLabel *typeLabel() const { return m_pType; }
    QLabel *timeLabel() const { return m_pTime; }

private:
    QLabel *m_pName;
    QLabel *m_pType;
    QLabel *m_pTime;
};

// Clock, date and whole-PC processor load at the right end of a window's tab strip.
class Widget_Cpu : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kWidth = 180;
    static constexpr int kHeight = 38;
    static constexpr int kIntervalMs = 1000;
    static constexpr int kToolTipExtraWidth = 40;

    using SampleSource = std::function<bool(Platform::ProcessorTimes &)>;

    explicit Widget_Cpu(QWidget *parent = nullptr);

    // The load between two samples in percent, truncated; false when neither kernel nor user
    // time advanced (the bar then keeps its value).
    static bool loadPercent(const Platform::ProcessorTimes &previous,
                            const Platform::ProcessorTimes &current, int *load);

    // Replaces where samples come from (tests script them); takes a new first sample.
    static void setSampleSource(SampleSource source);

    int lastLoad() const { return m_load; }
    Platform::ProcessorTimes previousSample() const { return m_previous; }
    myProgressBar1 *loadBar() const { return m_pBar; }
    ZkCpuToolTip *toolTipFrame() const { return m_pToolTip; }
    QLabel *timeLabel() const { return m_pLbTime; }
    QLabel *dateLabel() const { return m_pLbDate; }
    QTimer *timer() const { return m_pTimer; }

public slots:
    void xytimerUpDate();
    void cpuUpDate();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    static bool readSample(Platform::ProcessorTimes &times);

    QLabel *m_pLbTime;
    QLabel *m_pLbDate;
    QLabel *m_pCpuLabel;
    myProgressBar1 *m_pBar;
    ZkCpuToolTip *m_pToolTip;
    int m_load = 0;
    Platform::ProcessorTimes m_previous;
    Platform::ProcessorTimes m_current;
    QTimer *m_pTimer;
};
