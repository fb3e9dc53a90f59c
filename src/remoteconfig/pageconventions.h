#pragma once
// What every page of the alarm, event, device and maintenance groups does the same way: filling
// the form without reporting edits, marking itself modified after a defaults load, and sending
// a list's byte back as read when the device's value has no entry in the list.
#include "changetracking.h"

#include <functional>

class QComboBox;
class QLabel;
class QString;
class QWidget;

namespace RemoteConfig {

// Posts PAGE_MODIFIED_EVENT to the page, so that it counts as edited once the current
// operation has returned: the walk starts at the page itself and goes up at most ten widgets,
// stopping at the dialog.
void markModified(QWidget *page);

// The list's entry for a device value: the value itself when the list has such an entry,
// otherwise no entry (-1), never the first one.
void setListIndex(QComboBox *box, int value);
// The byte to write for a list: its current entry, or the device's value as read when the list
// shows no entry.
uint8_t listByte(const QComboBox *box, uint8_t asRead);

// A message over the dialog (a confirm box in a modal frame with the title, parented to the
// page's window): true when the operator answered with the confirming button. Every refusal and
// question of the pages goes this way, so that it shows where the operator is looking.
bool showMessage(QWidget *parent, const QString &text, const QString &title);
// A notice that only informs, over the dialog as showMessage's: one OK button.
void showNotice(QWidget *parent, const QString &text, const QString &title);
// Tests replace the modal frame.
using MessageRunner = std::function<bool(const QString &text, const QString &title)>;
void setMessageRunner(MessageRunner runner);

// A save the page will not send: the notice (naming the field) over the dialog, then the focus
// on the field to mend. Returns the write result of a refusal, -1; the shell then reports the
// failed save and leaves Save usable.
int refuseSave(QWidget *page, const QString &title, const QString &text, QWidget *field);

// A form label of at least width x height pixels, and wider when its text (now or set later)
// needs it: the larger skin's font must not cut the text off. For labels placed by a layout.
QLabel *formLabel(const QString &text, QWidget *parent, int width, int height = 23);

// Filling a form from the device: edits are not reported while it lasts. done() arms the page
// when the form is complete; an abandoned fill leaves the armed flag as it found it.
class FormFill
{
public:
    FormFill() : m_before(editArmed) { editArmed = false; }
    ~FormFill() { editArmed = m_done ? true : m_before; }
    FormFill(const FormFill &) = delete;
    FormFill &operator=(const FormFill &) = delete;
    void done() { m_done = true; }

private:
    bool m_before;
    bool m_done = false;
};

} // namespace RemoteConfig
