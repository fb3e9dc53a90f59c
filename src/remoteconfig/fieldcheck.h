#pragma once
// The checks a save makes of the fields on a page: only a field the operator can see and change
// is checked, and a refusal names the field it is about.
class QString;
class QWidget;

namespace RemoteConfig {

// Whether the operator can see and change the field: it and every widget up to the page are
// shown and enabled. A save checks only such fields; one out of reach goes back as read, so a
// value the operator cannot change never blocks a page.
bool inReach(const QWidget *page, const QWidget *field);
// A refusal that names its field: "<name>: <text>" (a label's trailing colon dropped).
QString namedMessage(const QString &fieldName, const QString &text);

} // namespace RemoteConfig
