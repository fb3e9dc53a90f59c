/*
 * Declares a title bar that does not touch its window: close clicks and drag steps leave as
 * signals, and the owner that connects them does the closing and moving.
 */
#pragma once

#include <QFrame>
#include <QPoint>

class QHBoxLayout;
class QLabel;
class QToolButton;

// The 30-pixel bar on top of every dialog frame: a centred title, a close button, and dragging.
class Dialog_TitleBar : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kHeight = 30;
    static constexpr int kTitleWidth = 200;

    explicit Dialog_TitleBar(QWidget *parent = nullptr);

    void setTitle(const QString &text);
    QString title() const;
    void setCloseButtonVisible(bool visible);
    QToolButton *closeButton() const { return m_closeButton; }
    QLabel *titleLabel() const { return m_title; }
    QSize minimumSizeHint() const override;

signals:
    void closeRequest();
    // A step since the previous request in global pixels, not a target position.
    void moveWindowRequest(QPoint point);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeTitle();

    QHBoxLayout *m_layout;
    QLabel *m_title;
    QToolButton *m_closeButton;
    bool m_dragging = false;
    // Where the next step is measured from; it has meaning only while m_dragging is set.
    QPoint m_lastPos;
    QPoint m_currentPos;
};
