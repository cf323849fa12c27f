// Slots whose features are not built yet. Each group moves to the file of its
// feature when that is built; the context-help guard at the top of a slot goes
// with it.
#include "app/mainwindow.h"
#include "app/mainwindow_form.h"

#include <QAction>

