// The part files of a curve's channel, found through the open recording's
// dictionary, and the channel section a curve belongs to.
#include "plot/plotview.h"
#include "core/translation.h"
#include "platform/latin1file.h"
#include "plot/framework/plotcurve.h"
#include "recording/loading/channelsection.h"
#include "recording/loading/partfilelookup.h"
#include "recording/loading/recorddata.h"

#include <QMessageBox>

namespace {

// The folder of a "Record.dat" path: the text before its last "/".
QString folderOf(const std::string &recordFilePath)
{
    const size_t slash = recordFilePath.rfind('/');
    return slash == std::string::npos ? QString() : platform::fromLatin1Name(recordFilePath.substr(0, slash));
}

// The open recording's dictionary; a critical box when the folder has none,
// null without a word when it cannot be read.
std::shared_ptr<const DictionaryEntries> openDictionary(const QString &dictionary, QWidget *parent)
{
    if (dictionary.isEmpty()) {
        QMessageBox::critical(parent, tk("Tk:Evrin-Viewer:ERROR_TITLE"),
                              tk("Tk:Evrin-Viewer:IMPORT_CRITICAL_ERROR_2"), QMessageBox::Ok);
        return nullptr;
    }
    return loadPartFileDictionary(dictionary);
}

} // namespace

QStringList PlotView::findChannelSection(const QString &title, const QString &unit, const QString &name,
                                         int channel) const
{
    return lookupChannelSection(m_recordDescriptionLines, title, unit, name, channel,
                                m_recordData && m_recordData->namedChannelFiles());
}

QString PlotView::findAnalysisFileBySuffix(const QString &suffix) const
{
    const QString folder = folderOf(m_recordFilePath);
    // No open recording: not the working directory's files.
    if (folder.isEmpty())
        return QString();
    return findFileBySuffix(folder, suffix);
}

QStringList PlotView::listChannelDataFiles(int curve)
{
    // Every level-0 part of the channel, whatever range the curve holds: the
    // computations from the files take every recorded sample.
    if (!m_curves.curve(curve))
        return QStringList();
    const auto entries = openDictionary(findAnalysisFileBySuffix(QStringLiteral("lib")), window());
    if (!entries)
        return QStringList();
    const bool named = m_recordData && m_recordData->namedChannelFiles();
    return allChannelPartFiles(*entries, folderOf(m_recordFilePath), m_curves.channel(curve),
                               platform::toLatin1Name(m_curves.unit(curve)), named);
}

QStringList PlotView::listChannelDataFilesInRange(int curve, double start, double end)
{
    if (!m_curves.contains(curve))
        return QStringList();
    const auto entries = openDictionary(findAnalysisFileBySuffix(QStringLiteral("lib")), window());
    if (!entries)
        return QStringList();
    const bool named = m_recordData && m_recordData->namedChannelFiles();
    return selectChannelPartFiles(*entries, folderOf(m_recordFilePath), m_curves.channel(curve),
                                  platform::toLatin1Name(m_curves.unit(curve)), named, start, end,
                                  m_xAxisInSeconds);
}
