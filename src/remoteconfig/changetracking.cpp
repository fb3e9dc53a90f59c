/*
 * Turns user actions on form widgets into posted modification events. Each widget class connects
 * one signal of its Qt base to a slot that, while editArmed is set, calls reportEdit, which climbs
 * the parent chain and posts PAGE_MODIFIED_EVENT to the page. The page answers with pageEdited,
 * which sets its entry in pageModified and has notifyShell post SHELL_MODIFIED_EVENT to the
 * dialog. Both walks recognise their target by object name alone, so a page or dialog that lacks
 * the expected name hears nothing.
 */
#include "changetracking.h"

#include "common/uitexttable.h"

#include <QCoreApplication>
#include <QToolTip>
#include <QWheelEvent>

// Starts clear, so nothing is reported until code arms it, as AnalogCh::readParam does after a
// successful load.
bool editArmed = false;
std::array<bool, RemoteConfig::kPageCount> pageModified{};
bool checkBoxMouseInside = false;
bool timeEditHasFocus = false;

namespace {
constexpr int kTextTooLongBefore = 221;
constexpr int kTextTooLongAfter = 222;

bool named(const QObject *object, const char *name)
{
    return object && object->objectName() == QLatin1String(name);
}
} // namespace

namespace RemoteConfig {

void resetFlags()
{
    editArmed = false;
    pageModified.fill(false);
    checkBoxMouseInside = false;
    timeEditHasFocus = false;
}

void reportEdit(QWidget *widget)
{
    QWidget *w = widget ? widget->parentWidget() : nullptr;
    if (!w)
        return;
    if (named(w, kPageObjectName)) {
        // The event queue takes ownership of the event and delivers it later, so the page reacts
        // after the widget's slot has returned.
        QCoreApplication::postEvent(w, new QEvent(PAGE_MODIFIED_EVENT));
        return;
    }
    // The parent is step one, so the tenth ancestor is the last one tested. The dialog's name is
    // tested first at each step, which keeps a widget outside a page from reporting to something
    // above the dialog.
    for (int i = 0; i < kReportWalkDepth && w; ++i, w = w->parentWidget()) {
        if (named(w, kShellObjectName))
            return;
        if (named(w, kPageObjectName)) {
            QCoreApplication::postEvent(w, new QEvent(PAGE_MODIFIED_EVENT));
            return;
        }
    }
}

bool notifyShell(QWidget *page)
{
    QWidget *w = page ? page->parentWidget() : nullptr;
    if (!w)
        return false;
    if (named(w, kShellObjectName)) {
        QCoreApplication::postEvent(w, new QEvent(SHELL_MODIFIED_EVENT));
        return true;
    }
    const QWidget *top = page->window();
    for (int i = 0; i < kShellSearchDepth && w; ++i) {
        if (named(w, kShellObjectName)) {
            QCoreApplication::postEvent(w, new QEvent(SHELL_MODIFIED_EVENT));
            return true;
        }
        w = w->parentWidget();
        // Stepping onto the page's own window ends the search unless that window is the dialog,
        // which the next pass then recognises.
        if (!w || (w == top && !named(w, kShellObjectName)))
            return false;
    }
    return false;
}

void pageEdited(QWidget *page, int pageIndex, bool markFlag)
{
    // An index outside the table sets no flag, but the dialog is still told.
    if (markFlag && pageIndex >= 0 && pageIndex < kPageCount)
        pageModified[size_t(pageIndex)] = true;
    notifyShell(page);
}

} // namespace RemoteConfig

TimeEdit::TimeEdit(QWidget *parent)
    : QTimeEdit(parent)
{
    connect(this, &QTimeEdit::timeChanged, this, &TimeEdit::doTimeChanged);
}

bool TimeEdit::event(QEvent *event)
{
    // When focus moves between two time fields, FocusOut arrives before FocusIn, so the shared
    // flag ends up set.
    if (event->type() == QEvent::FocusIn)
        timeEditHasFocus = true;
    else if (event->type() == QEvent::FocusOut)
        timeEditHasFocus = false;
    return QTimeEdit::event(event);
}

void TimeEdit::doTimeChanged()
{
    // timeChanged also fires when code calls setTime, so keyboard focus is asked for as a sign
    // that the user made the change.
    if (editArmed && timeEditHasFocus)
        RemoteConfig::reportEdit(this);
}

DateEdit::DateEdit(QWidget *parent)
    : QDateEdit(parent)
{
    connect(this, &QDateEdit::dateChanged, this, &DateEdit::doDateChange);
}

void DateEdit::doDateChange()
{
    // dateChanged fires for setDate in code too; here editArmed alone holds such changes back.
    if (editArmed)
        RemoteConfig::reportEdit(this);
}

PushButton::PushButton(QWidget *parent)
    : QPushButton(parent)
{
    connect(this, &QPushButton::clicked, this, &PushButton::doClickPushButton);
}

void PushButton::doClickPushButton()
{
    if (editArmed)
        RemoteConfig::reportEdit(this);
}

GroupBox::GroupBox(QWidget *parent)
    : QGroupBox(parent)
{
    setCheckable(true);
    connect(this, &QGroupBox::clicked, this, &GroupBox::doGroupClicked);
}

void GroupBox::doGroupClicked()
{
    if (editArmed)
        RemoteConfig::reportEdit(this);
}

ComboBox::ComboBox(QWidget *parent)
    : ZkComboBox(parent)
{
    // activated comes from a user's choice and not from setCurrentIndex, so filling the form
    // reports nothing. Picking the current entry again does count as an edit.
    connect(this, &QComboBox::activated, this, &ComboBox::doCurrentIndexChanged);
}

void ComboBox::wheelEvent(QWheelEvent *event)
{
    event->accept();
}

void ComboBox::doCurrentIndexChanged(int)
{
    if (editArmed)
        RemoteConfig::reportEdit(this);
}

CheckBox::CheckBox(QWidget *parent)
    : QCheckBox(parent)
{
    connect(this, &QCheckBox::clicked, this, &CheckBox::doClicked);
}

bool CheckBox::event(QEvent *event)
{
    if (event->type() == QEvent::Enter)
        checkBoxMouseInside = true;
    else if (event->type() == QEvent::Leave)
        checkBoxMouseInside = false;
    return QCheckBox::event(event);
}

void CheckBox::doClicked()
{
    // clicked() only comes from the user (mouse or space bar), so the mouse position is not
    // asked: keyboard toggles are edits too.
    if (editArmed)
        RemoteConfig::reportEdit(this);
}

LineEdit::LineEdit(QWidget *parent, int maxBytes)
    : QLineEdit(parent)
{
    m_status = maxBytes;
    // textEdited is not emitted by setText, so the correction made in doTextChanged does not call
    // that slot again.
    connect(this, &QLineEdit::textEdited, this, &LineEdit::doTextChanged);
}

void LineEdit::doTextChanged()
{
    QString value = text();
    if (value.toUtf8().size() > m_status) {
        const QString tip = uiText(kTextTooLongBefore) + QLatin1Char(' ') + QString::number(m_status)
                            + QLatin1Char(' ') + uiText(kTextTooLongAfter);
        QToolTip::showText(mapToGlobal(QPoint(width(), -height())), tip, this);
        // Cut what was typed or pasted just before the cursor, whole characters at a time,
        // until the text fits; then from the end when the cursor stood at the start.
        int cursor = cursorPosition();
        // With a limit of 4 bytes, typing x into "abé" after the a gives "axbé", 5 bytes, with the
        // cursor at 2. The x before the cursor is removed, the cursor goes to 1 and the 4 bytes
        // left fit. The empty test ends the loop if the limit is negative.
        while (value.toUtf8().size() > m_status && !value.isEmpty()) {
            int at = cursor > 0 ? cursor : int(value.size());
            int len = 1;
            // A character outside the basic plane takes two UTF-16 units; removing just one would
            // leave half a pair, which has no valid UTF-8 form.
            if (at >= 2 && value.at(at - 1).isLowSurrogate() && value.at(at - 2).isHighSurrogate())
                len = 2;
            value.remove(at - len, len);
            if (cursor > 0)
                cursor -= len;
        }
        // setText moves the cursor to the end, so the position is put back afterwards.
        setText(value);
        setCursorPosition(cursor > 0 ? cursor : int(value.size()));
    }
    if (editArmed)
        RemoteConfig::reportEdit(this);
}

Slider::Slider(Qt::Orientation orientation, QWidget *parent)
    : QSlider(orientation, parent)
{
    // actionTriggered comes from the user only (drag, click on the groove, keys, wheel).
    connect(this, &QAbstractSlider::actionTriggered, this, &Slider::OnValueChanged);
}

void Slider::OnValueChanged(int)
{
    // Qt emits actionTriggered before value() takes the new position. The posted event reaches the
    // page only later, from the event loop.
    if (editArmed)
        RemoteConfig::reportEdit(this);
}
