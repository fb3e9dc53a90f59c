#pragma once

#include <QFrame>
#include <QPoint>

class QHBoxLayout;
class QLabel;
class QToolButton;

// The 30-pixel bar on top of every frameless shell window: logo, centred program name and the
// lock, minimise, maximise and close buttons. It only reports; the window connects the buttons
// and the two requests to its own slots.
class Widget_TitleBar : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kHeight = 30;
    static constexpr int kLogoSize = 24;
    static constexpr int kUserSpacing = 12;
    static constexpr int kTextLoggedIn = 8004; // "User: %1"

    explicit Widget_TitleBar(QWidget *parent = nullptr);

    QToolButton *minButton() const { return m_pBtnMin; }
    QToolButton *maxButton() const { return m_pBtnMax; }
    QToolButton *closeButton() const { return m_pBtnClose; }
    QToolButton *lockButton() const { return m_pBtnLock; }
    QHBoxLayout *rowLayout() const { return m_pRow; }
    QLabel *titleLabel() const { return m_pTitle; }
    QLabel *logoLabel() const { return m_pLogo; }
    // Who is logged in, kept up to date on every login and user switch.
    QLabel *userLabel() const { return m_pUser; }
    void showCurrentUser();
    bool isDragging() const { return m_bDragging; }

signals:
    // Distance of one mouse move during a left-button drag, in global coordinates.
    void moveWindowRequest(QPoint point);
    void maxWindowRequest();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *m_pLogo;
    QLabel *m_pTitle;
    QLabel *m_pUser;
    QToolButton *m_pBtnMin;
    QToolButton *m_pBtnMax;
    QToolButton *m_pBtnClose;
    QToolButton *m_pBtnLock;
    QHBoxLayout *m_pRow;
    bool m_bDragging = false;
    QPoint m_lastPos;
    QPoint m_curPos;
};
