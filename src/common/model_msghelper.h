#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

class QSize;
class QPoint;
class Widget_Popup;

// The one service through which features show a short notification in the bottom-right corner
// of the desktop's available area. Notifications shown at once stack upwards from the corner
// (then in the next column to the left), so several panes ending together each show their reason.
class Model_MsgHelper : public QObject
{
    Q_OBJECT
public:
    enum Kind { Text = 0, Picture = 1, Video = 2, TextFile = 3 };
    static constexpr int kDefaultMilliseconds = 3000;

    explicit Model_MsgHelper(QObject *parent = nullptr);

    // For kinds 1 to 3 the text is the file's full path. Returns the pop-up shown, or null when
    // nothing was shown (empty text, wrong suffix for the kind).
    Widget_Popup *showMessage(const QString &text, int kind, int milliseconds);
    Widget_Popup *showText(const QString &text);
    Widget_Popup *showText(const QString &text, int milliseconds);
    // A text that stays until endStanding(key) or the operator closes it; one shown before under
    // the same key is replaced.
    Widget_Popup *showStanding(const QString &key, const QString &text);
    void endStanding(const QString &key);

    // Where a new pop-up of `size` goes while `shown` are on screen: the lowest free place of the
    // rightmost column with one that also leaves `used` (what the operator just clicked) and the
    // `clear` controls uncovered; else one that leaves the `clear` controls uncovered; else the
    // lowest free place; the corner itself when every place is taken.
    static QPoint freePosition(const QRect &area, const QSize &size, const QList<QRect> &shown,
                               const QRect &used = QRect(), const QList<QRect> &clear = {});
    // What a message beside a control leaves uncovered where it can, most wanted first. Named
    // members, so that callers say which list is which: a swap of two lists would still compile.
    struct Spared {
        QList<QRect> named; // the controls its text points to
        QList<QRect> clear; // the controls kept clear
        QList<QRect> shown; // the notices on screen
    };
    // Where a message the operator's click brought goes: beside the control clicked (above it,
    // else below, else to its side), inside the area, never over the control itself. Where it
    // can it spares everything in `spared`; where no place spares all, a notice is covered
    // before a control kept clear, and that before a named one: the operator must use those
    // next. freePosition when nothing beside it fits.
    static QPoint besidePosition(const QRect &area, const QSize &size, const QRect &control, const Spared &spared);
    // The control the operator is clicking (a button released, a key released on it) while its
    // click is handled, in screen coordinates; empty otherwise. A message shown then answers the
    // click and is shown beside it, where the operator looks. A dialog the click opened does not
    // end its handling: what is shown once the dialog has closed still answers it, while what is
    // shown with the dialog open answers a click in the dialog or nothing.
    QRect clickedArea() const;
    // A control the operator acts with (a page's Start and Stop, a button a notice asks for): no
    // notice covers it while it is in view; notices shown before it came into view step aside.
    void keepClear(QWidget *control);
    // The screen rectangles of the controls kept clear that are in view now.
    QList<QRect> clearAreas() const;
    // What the operator is working with: the widget under the mouse pointer when it is a control
    // (a button, a field), else a small square around the pointer. Empty without a pointer.
    static QRect usedArea(const QRect &area);

    // What messages shown while it lives answer, where the release seen does not tell: a cell
    // of a table (`part` of `control`, in its coordinates) or a control used elsewhere; and the
    // controls their text names, left uncovered before anything else. A null control keeps the
    // control clicked.
    class Answer
    {
    public:
        Answer(Model_MsgHelper *helper, QWidget *control, const QRect &part = QRect(),
               const QList<QWidget *> &named = {});
        ~Answer();
        Q_DISABLE_COPY_MOVE(Answer)

    private:
        QPointer<Model_MsgHelper> m_helper;
        const Answer *m_outer = nullptr;
        QPointer<QWidget> m_control;
        QRect m_part;
        QList<QPointer<QWidget>> m_named;
        friend class Model_MsgHelper;
    };

    void setParentWindow(QWidget *window);
    QWidget *parentWindow() const { return m_parentWindow; }

signals:
    // A video pop-up was clicked: the main window opens the local record-file player.
    void openVideoFileRequest(const QString &path);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Pop-ups over a control kept clear move to a free place, when there is one.
    void stepAside();
    // The control a message shown now answers (an Answer's, else the one clicked) and those its
    // text names, in screen coordinates.
    QRect answeredArea() const;
    QList<QRect> namedAreas() const;

    // Notes the control clicked while its click is handled.
    class ClickWatcher;
    ClickWatcher *m_clicks = nullptr;
    QPointer<QWidget> m_parentWindow;
    QList<QPointer<Widget_Popup>> m_shown;
    QList<QPointer<QWidget>> m_keepClear;
    bool m_stepAsidePending = false;
    QHash<QString, QPointer<Widget_Popup>> m_standing;
    const Answer *m_answer = nullptr;
};
