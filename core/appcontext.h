#pragma once

#include "core/language.h"

#include <QString>

#include <functional>

class ActionLog;
class IniSettings;
class QWidget;
class RunningWorkers;
class SharedProgress;

// The explorer dock as the subsystems see it; the main window keeps it current.
struct ExplorerState
{
    // The path the user last clicked in the tree; empty when none.
    QString selectedPath;
    bool open = false;
    // Expands, scrolls to and selects a path; false when the explorer is
    // closed or the path is not in its tree.
    std::function<bool(const QString &)> show;
    // The path of the row the tree shows current or selected (also one it
    // selected by itself at start-up, before any click); empty when none.
    std::function<QString()> shownPath;
    // Reads the tree again from the disk, the top rows first.
    std::function<void()> refresh;
};

// What the subsystem objects share. The main window owns the one context and
// hands it to each of them by reference, so that none of them reaches into
// the window itself and all see what the window changes (the action log goes
// before they do).
struct AppContext
{
    QWidget *window = nullptr; // parent of every dialog
    IniSettings *settings = nullptr;
    RunningWorkers *workers = nullptr;
    ActionLog *actionLog = nullptr; // null until start-up made it
    SharedProgress *progress = nullptr;
    ExplorerState *explorer = nullptr;
    // The context-help guard every action with a page in the manual calls
    // first: in help mode it opens the manual at the bookmark ("#Name"), ends
    // help mode and answers true, and the action then does nothing else.
    std::function<bool(const QString &bookmark)> openHelpFile;

    // The program's language, as the settings name it now.
    ProgramLanguage language() const { return ProgramLanguage(settings); }
};
