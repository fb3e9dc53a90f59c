/*
 * Lets a walk show whether an entry point changed anything. storedState() turns the stored tables
 * into one text, to be taken before and after the action and compared. While a ModalAnswerer
 * lives, it answers the dialogs the action opens, so the walk does not hang in a modal loop, and
 * it counts them in passing. sendMouse() delivers mouse input straight to a widget.
 */
#pragma once
// The widget side of the table walks: what a walk compares before and after, and the answers
// given to any dialog an entry point opens.
#include "rightwalksupport.h"

#include "devicemanagement/widget_devicemanagement.h"
#include "widgets/dialog_base.h"
#include "widgets/widget_confirmbox.h"
#include "widgets/widget_device_group_input.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSqlRecord>
#include <QTimer>

namespace {

// Everything an action of the table could change in the database, as one comparable text.
inline QString storedState()
{
    QStringList out;
    // Each query sorts its rows, so two snapshots of the same data are equal as text. Where
    // columns are listed by name, a change in the other columns of that table does not show.
    const QString queries[] = {
        QStringLiteral("SELECT ID || ':' || Name FROM TGroup ORDER BY ID"),
        QStringLiteral("SELECT * FROM TEmap ORDER BY ID"),
        QStringLiteral("SELECT * FROM TEmapObject ORDER BY ID"),
        QStringLiteral("SELECT * FROM TLocalRecordSchedule ORDER BY 1"),
        QStringLiteral("SELECT * FROM TLocalRecordStrategy ORDER BY 1"),
        QStringLiteral("SELECT * FROM TLocalRecordStrategyTime ORDER BY 1"),
        QStringLiteral("SELECT * FROM TAlarmConfigStrategy ORDER BY 1"),
        QStringLiteral("SELECT * FROM TAlarmConfig ORDER BY 1"),
        QStringLiteral("SELECT * FROM TChannelAlarmStrategy ORDER BY 1"),
        QStringLiteral("SELECT * FROM TVirtualChannel ORDER BY 1"),
        QStringLiteral("SELECT ID || ':' || GroupID || ':' || DeviceID || ':' || Name FROM TGroupDevice ORDER BY ID"),
        QStringLiteral("SELECT * FROM TGroupChannel ORDER BY ID"),
        QStringLiteral("SELECT * FROM TChannelRight ORDER BY UserID, GroupChannelID"),
        QStringLiteral("SELECT * FROM TDeviceRight ORDER BY UserID, DeviceID"),
        QStringLiteral("SELECT ID || ':' || Name || ':' || Address || ':' || Port FROM TDevice ORDER BY ID"),
    };
    for (const QString &q : queries) {
        ZKDatabase db;
        // A failed query leaves a line naming itself, so it cannot pass for an empty table.
        if (!db.exec(q, {}, "test")) {
            out << QStringLiteral("failed: ") + q;
            continue;
        }
        while (db.query.next()) {
            QStringList row;
            for (int i = 0; i < db.query.record().count(); ++i)
                row << db.query.value(i).toString();
            out << row.join(QLatin1Char('|'));
        }
        // Marks the end of a table, so a row lost from one and gained by the next still changes
        // the text.
        out << QStringLiteral("--");
    }
    return out.join(QLatin1Char('\n'));
}

// Answers every modal frame the way that would change the most (yes, a new name), so that an
// entry point that does not check shows up as a change.
class ModalAnswerer
{
public:
    ModalAnswerer()
    {
        m_timer.setInterval(10);
        // The timer keeps firing inside a modal dialog's own event loop, which is how the answer
        // arrives while the caller is still blocked.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *frame = qobject_cast<Dialog_Base *>(QApplication::activeModalWidget());
            if (!frame)
                return;
            // Counts ticks that found a frame, so a dialog that stays up for two ticks counts
            // twice. Compare it with zero instead of expecting an exact number.
            ++shown;
            if (auto *box = qobject_cast<Widget_ConfirmBox *>(frame->contentWidget())) {
                box->yesButton()->click();
            } else if (auto *input = qobject_cast<Widget_Device_Group_Input *>(frame->contentWidget())) {
                input->lineEdit()->setText(QStringLiteral("Renamed"));
                input->okButton()->click();
            } else {
                // Any other content is cancelled, since there is no general way to fill it in.
                frame->reject();
            }
        });
        m_timer.start();
        // Device management hands its dialogs to this runner, which returns the result itself:
        // ResultDone for a confirmation after clicking yes, ResultCancel for everything else.
        Widget_DeviceManagement::setDialogRunner([this](Dialog_Base *dialog) {
            ++shown;
            if (auto *box = qobject_cast<Widget_ConfirmBox *>(dialog->contentWidget())) {
                box->yesButton()->click();
                return int(ResultDone);
            }
            return int(ResultCancel);
        });
    }
    // The runner holds a pointer to this object, so it has to be removed before the object goes.
    ~ModalAnswerer() { Widget_DeviceManagement::setDialogRunner({}); }
    int shown = 0;

private:
    QTimer m_timer;
};

// `buttons` is the state after the event: for a drag, pass the left button with the press and the
// moves, and none with the release. A move itself reports no button as its cause, as Qt expects.
inline void sendMouse(QWidget *w, QEvent::Type type, const QPoint &at, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

} // namespace
