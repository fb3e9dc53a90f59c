#pragma once
// The gate in front of a device command that cannot be undone (reboot, factory defaults,
// firmware upgrade): the device's login password when the session has one, then a question.
#include <QString>

#include <functional>

class QWidget;

namespace CommandGate {
// True when the operator typed the password (if asked) and answered the question with Yes. The
// question comes only after the right password; a command is never sent on the password alone.
// Both dialogs carry `title` (the command's name).
bool confirm(QWidget *page, const QString &storedPassword, const QString &question, const QString &title = QString());
// Tests answer the whole gate instead of the dialogs; null restores them.
using Runner = std::function<bool(const QString &question)>;
void setRunner(Runner runner);
// Tests answer only the password prompt (true: the right password was typed); the question then
// goes through NetworkPages::showMessage. Null restores the prompt.
using PasswordRunner = std::function<bool(const QString &expected)>;
void setPasswordRunner(PasswordRunner runner);
// The pages' notices (toasts); tests read them instead.
void notice(const QString &text);
using NoticeRunner = std::function<void(const QString &)>;
void setNoticeRunner(NoticeRunner runner);
} // namespace CommandGate
