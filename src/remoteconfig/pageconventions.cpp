/*
 * Gives the pages one way to show messages, report changes and pass bytes through lists. Messages
 * go to the installed runner or, when there is none, to a modal dialog; refuseSave builds on
 * showNotice and adds the focus. setListIndex and listByte work as a pair, so that a value the
 * list cannot show survives a save.
 */
#include "pageconventions.h"
#include "fieldcheck.h"

#include "widgets/dialog_base.h"
#include "widgets/widget_confirmbox.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>

namespace RemoteConfig {

namespace {
// Built on first use; the reference serves both to test the runner and to replace it.
MessageRunner &messageRunner()
{
    static MessageRunner runner;
    return runner;
}
} // namespace

bool showMessage(QWidget *parent, const QString &text, const QString &title)
{
    if (messageRunner())
        return messageRunner()(text, title);
    Dialog_Base dialog(new Widget_ConfirmBox(text), title, parent);
    return dialog.exec() == ResultDone;
}

void showNotice(QWidget *parent, const QString &text, const QString &title)
{
    if (messageRunner()) {
        messageRunner()(text, title);
        return;
    }
    auto *box = new Widget_ConfirmBox(text);
    box->setInformOnly();
    Dialog_Base dialog(box, title, parent);
    dialog.exec();
}

void setMessageRunner(MessageRunner runner) { messageRunner() = std::move(runner); }

int refuseSave(QWidget *page, const QString &title, const QString &text, QWidget *field)
{
    showNotice(page, text, title);
    // However the message was closed, the operator goes on at the field to mend.
    if (field)
        field->setFocus(Qt::OtherFocusReason);
    return -1;
}

void markModified(QWidget *page)
{
    QWidget *w = page;
    for (int i = 0; i < kReportWalkDepth && w; ++i, w = w->parentWidget()) {
        if (w->objectName() == QLatin1String(kShellObjectName))
            return;
        if (w->objectName() == QLatin1String(kPageObjectName)) {
            QCoreApplication::postEvent(w, new QEvent(PAGE_MODIFIED_EVENT));
            return;
        }
    }
}

void setListIndex(QComboBox *box, int value)
{
    if (!box)
        return;
    // A device value of 9 in a list of 5 entries gives -1, and listByte(box, 9) then returns 9
    // again.
    box->setCurrentIndex(value >= 0 && value < box->count() ? value : -1);
}

uint8_t listByte(const QComboBox *box, uint8_t asRead)
{
    return box && box->currentIndex() >= 0 ? uint8_t(box->currentIndex()) : asRead;
}

QLabel *formLabel(const QString &text, QWidget *parent, int width, int height)
{
    auto *label = new QLabel(text, parent);
    label->setMinimumWidth(width);
    label->setFixedHeight(height);
    // Fixed: exactly the text's width, but never less than the minimum.
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return label;
}

bool inReach(const QWidget *page, const QWidget *field)
{
    // isVisibleTo asks whether the field would show if the page did, so a page that is itself
    // hidden does not put its fields out of reach.
    return page && field && field->isVisibleTo(page) && field->isEnabledTo(page);
}

QString namedMessage(const QString &fieldName, const QString &text)
{
    QString name = fieldName.trimmed();
    while (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    // The two-argument arg() fills both places in one pass, so a %1 or %2 inside the name or text
    // stays as it is.
    return name.isEmpty() ? text : QStringLiteral("%1: %2").arg(name, text);
}

} // namespace RemoteConfig
