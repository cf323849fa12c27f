// The import flow's settings and the compress switch.
#include "recording/ui/importflow.h"

#include "core/inisettings.h"
#include "recording/ui/importui.h"

#include <QAction>

ImportFlow::ImportFlow(const AppContext &context, QAction *compressAction, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_compressAction(compressAction)
{
}

ImportFlow::~ImportFlow() = default;

void ImportFlow::readSettings()
{
    IniSettings *s = m_context.settings;
    // Folders and files: paths of this machine, whatever the file stores.
    const auto path = [s](const char *key) { return s->nativePathValue(QLatin1String(key)); };
    // A number: the decimal value of its text, 0 for anything else.
    const auto number = [s](const char *key) { return s->pathValue(QLatin1String(key)).toInt(nullptr, 10); };
    m_importLogFilePath = path("ImportLogFilePath");
    m_importLogFileDestPath = path("ImportLogFileDestPath");
    m_compressMeasFilePath = path("CompressMeasFilePath");
    m_logFileFilter = number("LogFileFilter");
    m_mergeLogFilePath = path("MergeLogFilePath");
    m_mergeLogFileDestPath = path("MergeLogFileDestPath");
    m_importCSVPath = path("ImportCSVPath");
    m_importCSVDestPath = path("ImportCSVDestPath");
    m_automaticLogCreation = number("AutomaticLogCreation") != 0;
}

void ImportFlow::writeSettings() const
{
    IniSettings *s = m_context.settings;
    const auto path = [s](const char *key, const QString &value) { s->setPathValue(QLatin1String(key), value); };
    // Unchanged values are no changes, so another window's survive our exit.
    const auto number = [s](const char *key, int value) { s->setNumberValue(QLatin1String(key), value); };
    path("ImportLogFilePath", m_importLogFilePath);
    path("ImportLogFileDestPath", m_importLogFileDestPath);
    path("CompressMeasFilePath", m_compressMeasFilePath);
    number("LogFileFilter", m_logFileFilter);
    path("MergeLogFilePath", m_mergeLogFilePath);
    path("MergeLogFileDestPath", m_mergeLogFileDestPath);
    path("ImportCSVPath", m_importCSVPath);
    path("ImportCSVDestPath", m_importCSVDestPath);
    s->setSwitchValue(QStringLiteral("AutomaticLogCreation"), m_automaticLogCreation);
}

void ImportFlow::on_actionCompress_triggered()
{
    // The flag is the AutomaticLogCreation setting, written back at exit.
    if (m_compressAction)
        m_automaticLogCreation = m_compressAction->isChecked();
}
