#pragma once

#include <QList>
#include <QRect>
#include <QString>

class QWidget;

// A message that answers the operator's use of a control stands beside it and leaves uncovered
// the controls its text points to. The message helper knows the control clicked, also once a
// dialog the click opened has closed; a page tells it what it cannot know: a cell of a table
// used, a control the answer belongs to when it comes by another way, the controls the text names.
class ClickAnswer
{
public:
    // Shows `text` through the toast hook, as every message goes, beside `control` (`part` of it
    // when given, in its coordinates: a cell; the control clicked when null), over none of the
    // `named` controls where it can.
    static void show(QWidget *control, const QString &text, const QList<QWidget *> &named = {},
                     const QRect &part = QRect());
};
