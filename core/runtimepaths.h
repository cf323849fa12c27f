#pragma once

#include <QString>

// Where the program's files are when it starts without a base folder argument.
//
// Two layouts are known: a build folder, with the shipped files beside the
// binary ("Ini/", "Lang/", "help/", ...), and an installation, with the binary
// in <prefix>/bin and the shipped files in <prefix>/share/evrin-viewer. A
// build folder that can be written keeps the settings beside the binary; an
// installation (or a folder the user cannot write) keeps each user's settings
// in <user config folder>/EvrinViewer.ini, made from the shipped file on the
// first start. The action log always lives in the user's data folder
// (ActionLog), so it needs no decision here.
struct RuntimePaths
{
    // The read-only files: languages, manuals, examples, module descriptions.
    QString dataFolder;
    // The settings file the program reads and writes.
    QString settingsFile;
    // The shipped settings file ("Ini/EvrinViewer.ini" of the data folder);
    // the same as settingsFile in a writable build folder.
    QString shippedSettingsFile;
    // True when settingsFile is the user's own copy.
    bool perUserSettings = false;
};

// The user's config folder for this program: $XDG_CONFIG_HOME/Tarvik
// (~/.config/Tarvik by default).
QString userConfigFolder();

// Decides the layout for a binary in applicationFolder; userConfig is the
// folder of the per-user settings. Only looks, never writes.
RuntimePaths resolveRuntimePaths(const QString &applicationFolder, const QString &userConfig);
RuntimePaths resolveRuntimePaths(const QString &applicationFolder);

// Makes the user's settings file from the shipped one when it does not exist
// yet; an existing file is never touched. False when it could not be made;
// `error` then names the file or folder at fault and the system's reason.
bool createUserSettings(const RuntimePaths &paths, QString *error = nullptr);
