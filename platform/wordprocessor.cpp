/*
 * Converts an OpenDocument text by running a headless office suite as a child process with a time
 * limit. It also keeps a process-wide converter that setWordProcessor can replace, for instance
 * with a test double.
 */
#include "platform/wordprocessor.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace platform {

// An empty program is looked up as soffice on the search path once, here; when none is found
// m_program stays empty and isAvailable reports false.
OfficeSuiteConverter::OfficeSuiteConverter(const QString &program, int timeoutMs)
    : m_program(program.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("soffice")) : program),
      m_timeoutMs(timeoutMs)
{
}

bool OfficeSuiteConverter::isAvailable() const
{
    const QFileInfo info(m_program);
    return !m_program.isEmpty() && info.isFile() && info.isExecutable();
}

bool OfficeSuiteConverter::convert(const QString &odtPath, const QString &format, const QString &outputFolder,
                                   QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (!isAvailable())
        return fail(QStringLiteral("no office suite installed"));
    QProcess process;
    // Merged channels put the suite's error messages into the same output that becomes the failure
    // reason below.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(m_program, {QStringLiteral("--headless"), QStringLiteral("--convert-to"), format,
                              QStringLiteral("--outdir"), outputFolder, odtPath});
    if (!process.waitForStarted(m_timeoutMs))
        return fail(QStringLiteral("the office suite did not start"));
    if (!process.waitForFinished(m_timeoutMs)) {
        // On timeout the child is killed and given a second to end, so it does not run on after
        // the call has failed.
        process.kill();
        process.waitForFinished(1000);
        return fail(QStringLiteral("the office suite did not finish"));
    }
    // The suite names its output after the input's complete base name, so /tmp/a.b.odt with format
    // docx gives <outputFolder>/a.b.docx.
    const QString output = QFileInfo(outputFolder + QLatin1Char('/') + QFileInfo(odtPath).completeBaseName() +
                                     QLatin1Char('.') + format).absoluteFilePath();
    // A zero exit code alone does not count as success; the expected file must exist too. The
    // reason is the suite's own output, which may be empty.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 || !QFileInfo(output).isFile())
        return fail(QString::fromLocal8Bit(process.readAll()).trimmed());
    return true;
}

namespace {
WordProcessor *g_override = nullptr;
}

WordProcessor &wordProcessor()
{
    if (g_override)
        return *g_override;
    // The default converter is made on first use, and only when no override is set.
    static OfficeSuiteConverter converter;
    return converter;
}

void setWordProcessor(WordProcessor *processor)
{
    g_override = processor;
}

} // namespace platform
