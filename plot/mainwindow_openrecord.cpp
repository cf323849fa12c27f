// Opening a recording in the offline plot. Only the index side exists so far:
// the recording is read into the open-recording model and becomes the open
// recording; the plot view builds its curves here once it exists.
#include "app/inisettings.h"
#include "app/mainwindow.h"
#include "app/translation.h"
#include "platform/latin1file.h"
#include "recording/recorddata.h"

#include <QFileInfo>
#include <QMessageBox>

namespace {

QString tk(const char *key)
{
    return translateText(QLatin1String(key));
}

// Until the loaders tell the part-file name form, it is taken from the
// folder: plain when the first channel's first part has the plain name.
bool hasUnitNamedParts(const RecordData &record)
{
    const std::vector<std::string> &sections = record.sectionNames();
    if (sections.empty())
        return record.namedChannelFiles();
    const std::string plain = record.folder() + sections.front() + ".0_0";
    return !QFileInfo(platform::fromLatin1Name(plain)).isFile();
}

} // namespace

void MainWindow::openRecordInPlot(const QString &recordFilePath)
{
    const std::string path = platform::toLatin1Name(recordFilePath);
    if (m_recordData->readRecordFile(path)) {
        QMessageBox::critical(this, tk("Tk:Evrin-Viewer:ERROR_TITLE"), tk("Tk:Evrin-Viewer:IMPORT_CRITICAL_ERROR_4"),
                              QMessageBox::Ok);
        return;
    }
    const QString recordLanguage = m_recordData->recordLanguage();
    const QString programLanguage = g_iniSettings ? g_iniSettings->value(QStringLiteral("Language")) : QString();
    if (!recordLanguage.isEmpty() && recordLanguage != programLanguage)
        m_recordData->changeRecordLanguage(programLanguage, recordLanguage);
    m_recordData->setFolderFromPath(path);
    m_recordData->parseChannels();
    m_recordData->setNamedChannelFiles(hasUnitNamedParts(*m_recordData));

    m_recordFilePath = path;
    const size_t slash = path.rfind('/');
    m_graphicName = platform::fromLatin1Name(slash == std::string::npos ? path : path.substr(0, slash));
    m_recordDescriptionLines = m_recordData->recordLines();
}
