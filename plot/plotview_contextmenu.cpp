// Reloading all channels, as the legend menu asks.
#include "plot/plotview.h"
#include "plot/plotview_p.h"

#include "core/inisettings.h"
#include "core/sharedprogress.h"
#include "core/translation.h"
#include "plot/addchannel.h"
#include "plot/changepolarityinfileshandler.h"
#include "plot/framework/plot.h"
#include "plot/framework/plotcurve.h"
#include "plot/graphicconfig.h"
#include "plot/plottracking.h"
#include "plot/xaxissettings.h"
#include "recording/loading/partfileindex.h"
#include "recording/loading/recorddata.h"
#include "recording/ui/recordingchange.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDockWidget>
#include <QMenu>
#include <QMessageBox>
#include <QWidgetAction>

#include <qwt_legend.h>
#include <qwt_scale_widget.h>
#include <qwt_series_data.h>

#include <algorithm>

void PlotViewPrivate::reloadAllChannels()
{
    const bool dots = m_showDots;
    // The recording shown, not whatever the explorer last pointed at.
    const RecordingFolder shown = m_open.folder();
    if (shown.isEmpty())
        return;
    // Shown anew without its stored view; a recording changed meanwhile is
    // shown as it is now, its stored view kept; one another job holds is
    // left as it is, with a word who holds it; one that cannot be removed
    // (a read-only medium) is said with its reason.
    bool held = false;
    QString error;
    if (!m_open.removeStoredView(&held, &error)) {
        if (held)
            recording::showChangeRefusal(window(), recording::checkRecordingHeld(shown.path()));
        else if (!error.isEmpty())
            QMessageBox::critical(window(), tk("Tk:Evrin-Viewer:STORE_CONFIG_ERROR"),
                                  tk("Tk:Evrin-Viewer:STORE_CONFIG_REMOVE_ERROR_MSG") + QLatin1Char('\n') + error,
                                  QMessageBox::Ok);
        return;
    }
    if (!error.isEmpty())
        QMessageBox::warning(window(), tk("Tk:Evrin-Viewer:STORE_CONFIG_ERROR"),
                             tk("Tk:Evrin-Viewer:STORE_CONFIG_REMOVED_DISK_ERROR").arg(error), QMessageBox::Ok);
    dropGraphicConfig(false);
    q->openRecordInPlot(shown.indexFile());
    if (dots) {
        m_showDots = true;
        if (m_form.showDots->isChecked())
            q->on_actionShowDots_toggled(true);
        else
            m_form.showDots->setChecked(true);
    }
}
