#pragma once

// Logging calls used by every feature. Each builds one record for the logged-in user and hands
// it to the log writer; none fails towards its caller.
void autoDeleteLogs();
void logLogin();
void logLogoff();
