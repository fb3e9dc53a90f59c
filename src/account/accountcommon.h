#pragma once

#include <QString>

class QWidget;

// Shared steps of the login, registration and lock dialogs.
namespace AccountCommon {

// Passwords are typed into fields that take no more than this.
constexpr int kPasswordFieldLength = 64;

// Shows a refusal as a tool tip at the top-left corner of the field and focuses it.
void refuse(QWidget *field, int textId);

// "Remember me": a checked box stores a fresh random token for the current user (its hash in
// the database, the token in "autoLogin/username"); an unchecked box forgets both.
void updateRememberedLogin(bool remember);

} // namespace AccountCommon
