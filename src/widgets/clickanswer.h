#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

class QWidget;

// A message that answers the operator's use of a control (a refusal above all) stands beside that
// control, where the operator looks, and leaves uncovered the controls its text points to. The
// message helper finds the control by the release it saw; after a dialog the click opened, or for
// a cell of a table, it finds none and the message goes to the corner of the screen. Here the
// page names the control.
class ClickAnswer
{
public:
    // Shows `text` through the toast hook, as every message goes, and sets the pop-up it made
    // beside `control` (`part` of it when given, in its coordinates: a table cell), over none of
    // the `named` controls and the notices shown where it can.
    static void show(QWidget *control, const QString &text, const QList<QWidget *> &named = {},
                     const QRect &part = QRect());

    // Where it goes: beside `control` inside `area`, sparing first the `named` controls, then the
    // controls kept clear (`clear`), then the notices `shown`; a notice is covered before a
    // control the operator must use next.
    static QPoint position(const QRect &area, const QSize &size, const QRect &control, const QList<QRect> &shown,
                           const QList<QRect> &named, const QList<QRect> &clear = {});

    // The screen rectangle of a control in view; empty otherwise.
    static QRect screenRect(const QWidget *control, const QRect &part = QRect());
};
