#pragma once

#include <QFrame>
#include <QList>

class QHBoxLayout;
class QToolButton;
class QVBoxLayout;
class Widget_Video_Controlbar;

// The pop-up that holds the bar's buttons that did not fit, side by side in one row.
class Widget_Video_Controlbar_Menu : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kHeight = 30;
    static constexpr int kPadding = 10;
    static constexpr int kSpacing = 4;

    Widget_Video_Controlbar_Menu(QWidget *bar, const QList<QWidget *> &first, const QList<QWidget *> &second);

    // Takes the widgets into its row (in order) and fixes its size to them.
    void setWidgets(const QList<QWidget *> &widgets);
    const QList<QWidget *> &widgets() const { return m_widgets; }

protected:
    // Leaving the pop-up counts as leaving the video that carries the bar.
    void leaveEvent(QEvent *event) override;

private:
    QWidget *m_bar;
    QList<QWidget *> m_widgets;
    QVBoxLayout *m_box;
    QHBoxLayout *m_row;
};

// A button bar laid over a video: shows as many of its buttons as its width allows and puts
// the rest into an overflow pop-up opened by a small menu button at its right end.
class Widget_Video_Controlbar : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kLeftWidth = 30;
    static constexpr int kRightWidth = 23;
    static constexpr int kSpacing = 4;
    static constexpr int kDefaultSideMargin = 5;
    static constexpr int kHeight = 30;
    static constexpr int kSixthRight = 5;

    explicit Widget_Video_Controlbar(QWidget *parent);
    Widget_Video_Controlbar(QWidget *parent, const QList<QWidget *> &left, const QList<QWidget *> &right);

    QSize sizeHint() const override { return {100, kHeight}; }

    int sideMargin() const { return m_sideMargin; }
    void setSideMargin(int margin);
    // Keeps the right widget of index 5 out of the bar and out of the pop-up.
    bool hideSixthRight() const { return m_hideSixthRight; }
    void setHideSixthRight(bool hide);

    // Keeps one of the bar's widgets out of sight, in the bar and in the pop-up, or lets it back.
    void setWidgetHidden(QWidget *widget, bool hidden);
    bool isWidgetKeptHidden(QWidget *widget) const { return m_keptHidden.contains(widget); }

    // Lays the widgets out again for the present width (after a change of the flag above).
    void updateLayout();

    QToolButton *menuButton() const { return m_menuButton; }
    Widget_Video_Controlbar_Menu *menu() const { return m_menu; }
    const QList<QWidget *> &leftWidgets() const { return m_left; }
    const QList<QWidget *> &rightWidgets() const { return m_right; }
    // What the last layout put into the bar itself and into the pop-up, in order.
    const QList<QWidget *> &shownWidgets() const { return m_shown; }
    const QList<QWidget *> &overflowWidgets() const { return m_overflow; }

    void hideMenu();

signals:
    void controlBarWasHiden();

public slots:
    void showMenu();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();

    QHBoxLayout *m_layout = nullptr;
    QList<QWidget *> m_left;
    QList<QWidget *> m_right;
    QToolButton *m_menuButton = nullptr;
    Widget_Video_Controlbar_Menu *m_menu = nullptr;
    int m_sideMargin = kDefaultSideMargin;
    bool m_hideSixthRight = false;
    QList<QWidget *> m_keptHidden;
    QList<QWidget *> m_shown;
    QList<QWidget *> m_overflow;
};
