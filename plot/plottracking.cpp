/*
 * Keeps whether one-curve and all-curve mouse tracking run, and keeps the window's two checkable
 * actions and the two legend-menu entries built here in step with those flags. Only setOneOn,
 * setAllOn, stopBoth and stopOne change the flags. switchOff and menuChosen change only check
 * marks and emit signals.
 */
#include "plot/plottracking.h"

#include "core/translation.h"

#include <QAction>
#include <QIcon>
#include <QMessageBox>

namespace {

// Builds an unchecked, checkable legend-menu entry with translated text and status tip and a theme
// icon; parent owns it.
QAction *menuEntry(const char *text, const char *icon, const char *tip, QObject *parent)
{
    auto *a = new QAction(tk(text), parent);
    a->setIcon(QIcon::fromTheme(QLatin1String(icon)));
    a->setCheckable(true);
    a->setStatusTip(tk(tip));
    a->setChecked(false);
    return a;
}

} // namespace

PlotTracking::PlotTracking(QAction *oneAction, QAction *allAction, QObject *parent)
    : QObject(parent)
    , m_oneAction(oneAction)
    , m_allAction(allAction)
{
    m_menuOne = menuEntry("Tk:Evrin-Viewer:MENU_VIS_EN_MTRACK", "crosshairs", "Tk:Evrin-Viewer:MENU_VIS_EN_MTRACK_STATUS_TIP",
                          this);
    m_menuAll = menuEntry("Tk:Evrin-Viewer:MENU_VIS_EN_MTRACK_ALL", "measure",
                          "Tk:Evrin-Viewer:MENU_VIS_EN_MTRACK_ALL_STATUS_TIP", this);
}

PlotTracking::~PlotTracking() = default;

void PlotTracking::setOneOn(bool on)
{
    m_oneOn = on;
}

void PlotTracking::setAllOn(bool on)
{
    m_allOn = on;
}

// Unlike stopOne, this leaves the legend-menu entries checked and emits no signal.
void PlotTracking::stopBoth()
{
    if (m_oneOn) {
        m_oneOn = false;
        m_oneAction->setChecked(false);
    }
    if (m_allOn) {
        m_allOn = false;
        m_allAction->setChecked(false);
    }
}

void PlotTracking::stopOne()
{
    if (!m_oneOn)
        return;
    m_oneOn = false;
    m_oneAction->setChecked(false);
    m_menuOne->setChecked(false);
    emit oneCurveStopped();
}

void PlotTracking::switchOff(bool menuEntryToo)
{
    // m_oneOn is not cleared here: only the check marks change before switchedOff is emitted.
    if (!m_oneOn)
        return;
    m_oneAction->setChecked(false);
    if (menuEntryToo)
        m_menuOne->setChecked(false);
    emit switchedOff();
}

bool PlotTracking::menuChosen(QAction *chosen, bool curveChosen, QWidget *window)
{
    if (chosen == m_menuOne) {
        // Without a checked curve, an information box is shown and both the entry and the window
        // action are unchecked again.
        if (!curveChosen) {
            QMessageBox::information(window, tk("Tk:INFO_TITLE"), tk("Tk:Evrin-Viewer:DELETE_CURVE_INFO"),
                                     QMessageBox::Ok);
            m_menuOne->setChecked(false);
            m_oneAction->setChecked(false);
        } else {
            m_oneAction->setChecked(m_menuOne->isChecked());
        }
        return true;
    }
    if (chosen == m_menuAll) {
        m_allAction->setChecked(m_menuAll->isChecked());
        return true;
    }
    return false;
}
