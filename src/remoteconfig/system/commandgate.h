#pragma once
// The gate in front of a device command that cannot be undone (reboot, factory defaults,
// firmware upgrade): the device's login password when the session has one, then a question.
#include <QString>

#include <functional>

class QWidget;

namespace CommandGate {
// True when the operator typed the password (if asked) and answered the question with Yes.
bool confirm(QWidget *page, const QString &storedPassword, const QString &question);
// Tests answer the gate instead of the dialogs; null restores them.
using Runner = std::function<bool(const QString &question)>;
void setRunner(Runner runner);
// The pages' notices (toasts); tests read them instead.
void notice(const QString &text);
using NoticeRunner = std::function<void(const QString &)>;
void setNoticeRunner(NoticeRunner runner);
} // namespace CommandGate
