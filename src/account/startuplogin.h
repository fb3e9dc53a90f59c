#pragma once

// The login step of start-up: a remembered user, the login dialog, or the registration of the
// first super user. False when the operator cancelled or login failed.
bool runStartupLogin();
