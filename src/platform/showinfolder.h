#pragma once

#include <QString>

namespace Platform {

// Shows a saved file in the desktop's file manager: its folder is opened, with the file selected
// where the file manager supports that. No shell is involved. Returns false when nothing opened.
bool showInFolder(const QString &filePath);

// Opens a file with the desktop's default application.
bool openFile(const QString &filePath);

} // namespace Platform
