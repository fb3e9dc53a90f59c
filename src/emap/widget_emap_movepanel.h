/*
 * Turns button presses and slider moves into signals for an owner that moves and scales the map
 * itself.
 */
#pragma once

#include <QWidget>

class QAbstractButton;
class QSlider;
class QTimer;
class QToolButton;

// Direction buttons, a fit button and the zoom slider (33 to 330 hundredths) in the map canvas'
// corner. Held direction and zoom buttons repeat every 150 ms.
class Widget_emap_movePanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kRepeatMs = 150;
    static constexpr int kSliderMin = 33;
    static constexpr int kSliderMax = 330;

    explicit Widget_emap_movePanel(QWidget *parent = nullptr);

    // The parts stay owned by the panel. Setting a new value on the slider from code also emits
    // valueChangedReq(), so an owner that syncs the slider with the zoom gets its own value back.
    QSlider *slider() const { return m_slider; }
    QToolButton *upButton() const { return m_up; }
    QToolButton *leftButton() const { return m_left; }
    QToolButton *fullButton() const { return m_full; }
    QToolButton *rightButton() const { return m_right; }
    QToolButton *downButton() const { return m_down; }
    QToolButton *zoomInButton() const { return m_zoomIn; }
    QToolButton *zoomOutButton() const { return m_zoomOut; }

signals:
    void forwordToLeft();
    void forwordToUp();
    void forwordToDown();
    void forwordToRight();
    void fullScreen();
    void larger();
    void smaller();
    void valueChangedReq(int value);

public slots:
    void moveContinue();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QToolButton *m_up = nullptr;
    QToolButton *m_left = nullptr;
    QToolButton *m_full = nullptr;
    QToolButton *m_right = nullptr;
    QToolButton *m_down = nullptr;
    QToolButton *m_zoomIn = nullptr;
    QSlider *m_slider = nullptr;
    QToolButton *m_zoomOut = nullptr;
    QTimer *m_repeat = nullptr;
    // The button being held, or null. Set and cleared together with the start and stop of
    // m_repeat, so a timeout clicks nothing once the button is released.
    QAbstractButton *m_repeatButton = nullptr;
};
