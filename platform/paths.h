#pragma once

#include <QString>

namespace platform {

// Stored paths and settings may come from a Windows installation ("C:\Data\x",
// "\Ini\EvrinViewer.ini"). This is the one place that turns them into paths of
// this machine: "\" becomes "/", and a drive letter ("C:" or "C:\...") stands for
// the user's home folder. Paths that are already native pass unchanged.
QString nativePath(const QString &stored);

// Joins a folder and a stored relative name ("\Ini\EvrinViewer.ini") without
// doubling or losing the separator.
QString joinPath(const QString &folder, const QString &storedName);

// True for "C:", "C:\" and "C:/" (any drive letter).
bool isDriveRoot(const QString &stored);

} // namespace platform
