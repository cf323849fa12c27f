// The part files of a curve's channel, found through the open recording's
// dictionary, and the channel section a curve belongs to.
#include "plot/plotview.h"
#include "plot/plotview_p.h"
#include "core/translation.h"
#include "platform/latin1file.h"
#include "plot/framework/plotcurve.h"
#include "recording/loading/channelsection.h"
#include "recording/loading/partfilelookup.h"
#include "recording/loading/recorddata.h"

#include <QMessageBox>

namespace {

// The open recording's dictionary; a critical box when the folder has none
// or it is there but could not be read (named with the reason).
std::shared_ptr<const DictionaryEntries> openDictionary(const QString &dictionary, QWidget *parent)
{
    if (dictionary.isEmpty()) {
        QMessageBox::critical(parent, tk("Tk:Evrin-Viewer:ERROR_TITLE"),
                              tk("Tk:Evrin-Viewer:IMPORT_CRITICAL_ERROR_2"), QMessageBox::Ok);
        return nullptr;
    }
    QString why;
    auto entries = loadPartFileDictionary(dictionary, &why);
    if (!entries && !why.isEmpty())
        QMessageBox::critical(parent, tk("Tk:Evrin-Viewer:ERROR_TITLE"), why, QMessageBox::Ok);
    return entries;
}

} // namespace

QStringList PlotView::findChannelSection(const QString &title, const QString &unit, const QString &name,
                                         int channel) const
{
    return lookupChannelSection(d->m_recordDescriptionLines, title, unit, name, channel,
                                d->m_recordData && d->m_recordData->namedChannelFiles());
}

QString PlotView::findAnalysisFileBySuffix(const QString &suffix) const
{
    const QString folder = d->m_recording.path();
    // No open recording: not the working directory's files.
    if (folder.isEmpty())
        return QString();
    return findFileBySuffix(folder, suffix);
}

QStringList PlotView::listChannelDataFiles(int curve)
{
    // Every level-0 part of the channel, whatever range the curve holds: the
    // computations from the files take every recorded sample.
    if (!d->m_curves.curve(curve))
        return QStringList();
    const auto entries = openDictionary(findAnalysisFileBySuffix(QStringLiteral("lib")), d->window());
    if (!entries)
        return QStringList();
    const bool named = d->m_recordData && d->m_recordData->namedChannelFiles();
    return allChannelPartFiles(*entries, d->m_recording.path(), d->m_curves.channel(curve),
                               platform::toLatin1Name(d->m_curves.unit(curve)), named);
}

QStringList PlotView::listChannelDataFilesInRange(int curve, double start, double end)
{
    if (!d->m_curves.hasPosition(curve))
        return QStringList();
    const auto entries = openDictionary(findAnalysisFileBySuffix(QStringLiteral("lib")), d->window());
    if (!entries)
        return QStringList();
    const bool named = d->m_recordData && d->m_recordData->namedChannelFiles();
    return selectChannelPartFiles(*entries, d->m_recording.path(), d->m_curves.channel(curve),
                                  platform::toLatin1Name(d->m_curves.unit(curve)), named, start, end,
                                  d->m_xAxisInSeconds);
}
