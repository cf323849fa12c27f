#pragma once

// The report of marked points: a title, the recording's name, a picture of
// the plot and a table with one row per click and one column per curve.

#include <QImage>
#include <QString>
#include <QStringList>
#include <QVector>

class QTextDocument;
namespace platform {
class WordProcessor;
}

struct MarkReportInput
{
    QString title;           // "Evrin-Viewer v3.64"
    QString graphicTitle;    // translated "Title:"
    QString recordName;
    QString dateTimeHeading; // heading of the time column
    QStringList curveHeadings; // "<title> [<unit>]" per curve
    // One entry per curve per click, in the order of arrival.
    QVector<int> indexes;
    QVector<int> clicks;
    QVector<QString> times;
    QVector<QString> values;
    QImage picture;
};

// Rows of the table: the heading row, then one row per click: its number,
// curve 0's time (else the first time reported), the value of each curve or
// "-" where a curve reported none.
QVector<QStringList> markReportTable(const MarkReportInput &input);

enum class MarkReportFormat { Odf, Doc, Docx };

struct MarkReportTarget
{
    QString path;
    MarkReportFormat format = MarkReportFormat::Odf;
};

// ".odt"/".odf" are OpenDocument, ".doc"/".docx" word-processor files, in any
// case; any other name gets ".odt" appended.
MarkReportTarget markReportTarget(const QString &chosen);

void buildMarkReport(QTextDocument &document, const MarkReportInput &input);

enum class MarkReportResult { Written, PictureFailed, WriteFailed, ConverterMissing, ConversionFailed };

// Writes the report to target.path. Its pieces are made in a temporary
// folder that is gone afterwards; the target is replaced only by a whole file.
MarkReportResult writeMarkReport(const MarkReportTarget &target, const MarkReportInput &input,
                                 platform::WordProcessor &wordProcessor, QString *detail = nullptr);
