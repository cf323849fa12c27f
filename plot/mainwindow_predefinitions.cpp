// The predefinition tool button's menu.
#include "app/mainwindow.h"

#include "plot/channelpredefinitions.h"

#include <QAction>
#include <QMenu>

// Returns a menu parented to the window, never null; slot must be a string made by SLOT(), as the
// old-style connect below takes.
QMenu *MainWindow::buildPredefinitionMenu(const char *slot)
{
    auto *menu = new QMenu(this);
    // Without loaded predefinitions the menu stays empty.
    if (!g_channelPredefinitions)
        return menu;
    for (int i = 0; i < g_channelPredefinitions->groupCount(); ++i) {
        // One action per group, in index order, each connected to the same slot.
        QAction *a = menu->addAction(g_channelPredefinitions->groupName(i));
        connect(a, SIGNAL(triggered()), this, slot);
    }
    return menu;
}

void MainWindow::predefinedAction()
{
}

void MainWindow::on_actionGraphicConfig_triggered()
{
    if (openHelpFile(QStringLiteral("#GraphicSettings")))
        return;
}
