#pragma once

#include <QString>

namespace platform {

// Turns an OpenDocument text into a word-processor format ("doc", "docx").
class WordProcessor
{
public:
    virtual ~WordProcessor() = default;
    virtual bool isAvailable() const = 0;
    // Writes <outputFolder>/<base name of odtPath>.<format>; false with a
    // reason in error when that file was not made.
    virtual bool convert(const QString &odtPath, const QString &format, const QString &outputFolder,
                         QString *error) = 0;
};

// A headless office suite: "soffice --headless --convert-to <format> --outdir
// <folder> <file>", started with an argument list (no shell).
class OfficeSuiteConverter : public WordProcessor
{
public:
    // Empty program: "soffice" found on the search path.
    explicit OfficeSuiteConverter(const QString &program = QString(), int timeoutMs = 120000);
    bool isAvailable() const override;
    bool convert(const QString &odtPath, const QString &format, const QString &outputFolder,
                 QString *error) override;

private:
    QString m_program;
    int m_timeoutMs;
};

// The converter the program uses; null restores the office-suite one.
WordProcessor &wordProcessor();
void setWordProcessor(WordProcessor *processor);

} // namespace platform
