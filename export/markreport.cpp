/*
 * Builds the marked-points report as a Qt text document and writes it as OpenDocument, or has the
 * word processor convert it to Doc or Docx. markReportTable turns the parallel per-entry lists
 * into rows, one per click. buildMarkReport lays the title, picture and table into a
 * QTextDocument. writeMarkReport checks the converter and the picture, renders the document to ODF
 * bytes, converts them in a scratch folder for the word formats, and only then replaces the
 * target.
 */
#include "export/markreport.h"

#include "store/filestore.h"
#include "platform/wordprocessor.h"

#include <QBuffer>
#include <QFileInfo>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentWriter>
#include <QTextTable>
#include <QUrl>

#include <map>

QVector<QStringList> markReportTable(const MarkReportInput &input)
{
    const int curves = input.curveHeadings.size();
    QVector<QStringList> rows;
    QStringList heading{QStringLiteral("Id"), input.dateTimeHeading};
    heading += input.curveHeadings;
    rows.append(heading);

    // Rows follow the clicks, so a curve that reported nothing at a click
    // cannot shift the values of later clicks.
    std::map<int, int> rowOfClick;
    // Entries past the shortest of the four lists are ignored, so lists of unequal length are
    // never read past an end.
    const int n = std::min({input.indexes.size(), input.clicks.size(), input.times.size(), input.values.size()});
    QVector<QString> firstTime;
    for (int e = 0; e < n; ++e) {
        const int click = input.clicks.at(e);
        auto it = rowOfClick.find(click);
        if (it == rowOfClick.end()) {
            // A click seen for the first time gets the next row, numbered by its position. For
            // clicks 7, 7, 9 the rows are 1 and 2, and both entries of click 7 fill row 1.
            it = rowOfClick.emplace(click, rows.size()).first;
            QStringList row{QString::number(rows.size()), QStringLiteral("-")};
            for (int c = 0; c < curves; ++c)
                row.append(QStringLiteral("-"));
            rows.append(row);
            firstTime.append(input.times.at(e));
        }
        QStringList &row = rows[it->second];
        const int curve = input.indexes.at(e);
        // Column 0 holds the row number and column 1 the time, hence the offset of 2. A curve
        // index outside the headings is skipped and fills no column.
        if (curve >= 0 && curve < curves)
            row[curve + 2] = input.values.at(e);
        // Curve 0's time replaces the row's time. A row that never gets an entry for curve 0 keeps
        // "-" until the loop below fills it.
        if (curve == 0)
            row[1] = input.times.at(e);
    }
    // firstTime has one entry per data row, in row order, so row r takes entry r - 1, the time of
    // its click's first entry.
    for (int r = 1; r < rows.size(); ++r)
        if (rows[r][1] == QStringLiteral("-"))
            rows[r][1] = firstTime.at(r - 1);
    return rows;
}

MarkReportTarget markReportTarget(const QString &chosen)
{
    const QString suffix = QFileInfo(chosen).suffix().toLower();
    if (suffix == QStringLiteral("odt") || suffix == QStringLiteral("odf"))
        return {chosen, MarkReportFormat::Odf};
    if (suffix == QStringLiteral("doc"))
        return {chosen, MarkReportFormat::Doc};
    if (suffix == QStringLiteral("docx"))
        return {chosen, MarkReportFormat::Docx};
    return {chosen + QStringLiteral(".odt"), MarkReportFormat::Odf};
}

void buildMarkReport(QTextDocument &document, const MarkReportInput &input)
{
    QTextCursor cursor(&document);
    QTextCharFormat titleFormat;
    // 75 is the weight Qt uses for bold.
    titleFormat.setFontWeight(75);
    titleFormat.setFontPointSize(24.0);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    cursor.setBlockFormat(centred);
    cursor.insertText(input.title + QLatin1Char('\n'), titleFormat);
    cursor.insertText(QStringLiteral("%1 %2\n\n").arg(input.graphicTitle, input.recordName), QTextCharFormat());

    cursor.insertBlock();
    if (!input.picture.isNull()) {
        const QUrl name(QStringLiteral("plot.png"));
        document.addResource(QTextDocument::ImageResource, name, input.picture);
        QTextImageFormat image;
        image.setName(name.toString());
        // Fits the page's text width.
        const double width = std::min<double>(input.picture.width(), 640.0);
        image.setWidth(width);
        image.setHeight(input.picture.height() * width / std::max(1, input.picture.width()));
        cursor.insertImage(image);
    }
    cursor.insertText(QStringLiteral("\n"));
    cursor.insertText(QStringLiteral("\n\n"), titleFormat);

    const QVector<QStringList> rows = markReportTable(input);
    QTextTableFormat tableFormat;
    tableFormat.setCellPadding(5.0);
    tableFormat.setHeaderRowCount(1);
    tableFormat.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    tableFormat.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    tableFormat.setAlignment(Qt::AlignHCenter);
    // markReportTable always puts the heading row first, so rows is never empty and the heading's
    // width gives the column count.
    const int columns = rows.first().size();
    QTextTable *table = cursor.insertTable(rows.size(), columns, tableFormat);
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < columns; ++c)
            table->cellAt(r, c).firstCursorPosition().insertText(rows[r].value(c));
}

namespace {

bool saveWhole(const QString &path, const QByteArray &bytes, QString *detail)
{
    return store::replaceUsersFile(path, bytes, detail);
}

} // namespace

MarkReportResult writeMarkReport(const MarkReportTarget &target, const MarkReportInput &input,
                                 platform::WordProcessor &wordProcessor, QString *detail)
{
    // Only Doc and Docx need the word processor, and its absence is reported before any work is
    // done.
    if (target.format != MarkReportFormat::Odf && !wordProcessor.isAvailable())
        return MarkReportResult::ConverterMissing;
    // The picture goes through a PNG of its own, so a plot that cannot be
    // stored is found before any report is written.
    MarkReportInput withPicture = input;
    QByteArray png;
    QBuffer pngBuffer(&png);
    pngBuffer.open(QIODevice::WriteOnly);
    // A null picture or a failed save or reload ends here without setting detail.
    if (input.picture.isNull() || !input.picture.save(&pngBuffer, "png")
        || !withPicture.picture.loadFromData(png, "png"))
        return MarkReportResult::PictureFailed;

    QTextDocument document;
    buildMarkReport(document, withPicture);
    QBuffer odf;
    odf.open(QIODevice::WriteOnly);
    QTextDocumentWriter writer(&odf, "odf");
    // An empty buffer counts as a failure even when the writer reports success.
    if (!writer.write(&document) || odf.data().isEmpty()) {
        if (detail)
            *detail = QStringLiteral("OpenDocument writer failed");
        return MarkReportResult::WriteFailed;
    }
    if (target.format == MarkReportFormat::Odf)
        return saveWhole(target.path, odf.data(), detail) ? MarkReportResult::Written : MarkReportResult::WriteFailed;

    // The converter works from file to file, in a folder of our own.
    store::ScratchFolder work;
    if (!work.isValid()) {
        if (detail)
            *detail = work.errorString();
        return MarkReportResult::WriteFailed;
    }
    if (!work.write(QStringLiteral("report.odt"), odf.data(), detail))
        return MarkReportResult::WriteFailed;
    // The code then reads back out/report.<format>, so converting report.odt to docx is expected
    // to yield out/report.docx.
    const QString format = target.format == MarkReportFormat::Doc ? QStringLiteral("doc") : QStringLiteral("docx");
    const QString out = QStringLiteral("out");
    if (!work.makeFolder(out, detail)
        || !wordProcessor.convert(work.filePath(QStringLiteral("report.odt")), format, work.filePath(out), detail))
        return MarkReportResult::ConversionFailed;
    QByteArray bytes;
    if (!work.read(out + QStringLiteral("/report.") + format, &bytes, detail))
        return MarkReportResult::ConversionFailed;
    // An empty result is refused, so the target is never replaced by an empty file.
    if (bytes.isEmpty()) {
        if (detail)
            *detail = QStringLiteral("the converted file is empty");
        return MarkReportResult::ConversionFailed;
    }
    return saveWhole(target.path, bytes, detail) ? MarkReportResult::Written : MarkReportResult::WriteFailed;
}
