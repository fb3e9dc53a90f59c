#pragma once

#include <QString>

// The map images: copies kept in the folder "E-Map" beside the user settings file, one file per
// map, named after the map. A typed name never leaves that folder and a copy never replaces a
// file that is already there (it may be another map's image).
namespace ZKEmapImageFiles {

// The folder of the user settings file, without a trailing separator.
QString settingsFolder();
// settingsFolder() + "/E-Map/".
QString imageFolder();
// False for names that cannot be a file name inside the folder: path separators, control
// characters, or only dots ("." and "..").
bool isSafeMapName(const QString &name);
// True when the file opens for reading and holds a picture of a format the console reads.
bool isReadableImage(const QString &path);
// A path in `folder` for base + "." + suffix that no file holds yet ("base_1.suffix" and so
// on when taken); "" when the base is not a safe name or the path would leave the folder.
QString freeTargetPath(const QString &folder, const QString &base, const QString &suffix);
// Copies the source to a free path made from base and the source's suffix. Returns the new path,
// or "" when the copy failed (nothing is left behind then).
QString copyImage(const QString &source, const QString &folder, const QString &base);

} // namespace ZKEmapImageFiles
