#pragma once
// What the network pages check of a field on a save: only a field the operator can see and
// change is checked (one out of reach goes back as read), and a refusal names its field and
// gives it the focus.
#include <QString>

#include <cstdint>

class QLineEdit;
class QWidget;

namespace NetworkPages {

bool inReach(const QWidget *page, const QWidget *field);

// A port field on a save: its port (Take), the record's value kept (Keep), or a text that is no
// port 1 to 65535 in a field the operator can change (Refuse). A field out of reach is never
// refused: a port it holds (an edit made before its section was switched off) is taken, any
// other text keeps the record's value.
enum class PortField { Take, Keep, Refuse };
PortField portField(const QWidget *page, const QLineEdit *field, uint32_t *port);

// A refusal that names its field: "<name>: <text>". A label's trailing colon is dropped.
QString namedMessage(const QString &fieldName, const QString &text);
// Shows the named refusal and gives the field the focus, so the operator sees what to mend.
void refuseField(QWidget *page, const QString &title, const QString &fieldName, const QString &text, QWidget *field);

} // namespace NetworkPages
