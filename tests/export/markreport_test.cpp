// The report of marked points: its table, the file name rules, the
// OpenDocument file (read back from its zip archive) and the conversion.
#include "common/diskfaults.h"
#include "common/testutil.h"
#include "export/markreport.h"
#include "platform/wordprocessor.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <zlib.h>

#include <map>

namespace {

// Entries of a zip archive by name (stored or deflated).
std::map<QString, QByteArray> unzip(const QByteArray &zip)
{
    std::map<QString, QByteArray> out;
    // lastIndexOf finds the end-of-central-directory record of the zip format, which sits at the
    // end of the archive. With no such record, the map comes back empty.
    const int eocd = zip.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (eocd < 0)
        return out;
    auto u16 = [&](int at) { return qFromLittleEndian<quint16>(zip.constData() + at); };
    auto u32 = [&](int at) { return qFromLittleEndian<quint32>(zip.constData() + at); };
    // The entry count is read from offset 10 and the central directory's start from offset 16 of
    // that record. The loop then walks the central directory headers one after another from that
    // start.
    const int count = u16(eocd + 10);
    int at = int(u32(eocd + 16));
    for (int i = 0; i < count; ++i) {
        // These are central directory header fields: offset 10 is the method, 20 and 24 are the
        // packed and unpacked sizes, 28 to 32 are the lengths of the name, extra field and
        // comment, and 42 is the local header's offset. The name starts at 46.
        const int method = u16(at + 10);
        const quint32 packed = u32(at + 20), size = u32(at + 24);
        const int nameLen = u16(at + 28), extraLen = u16(at + 30), commentLen = u16(at + 32);
        const int local = int(u32(at + 42));
        const QString name = QString::fromUtf8(zip.mid(at + 46, nameLen));
        // The data follows the 30 fixed bytes of the local header plus that header's own name and
        // extra lengths. These can differ from the central directory's, so they are read from the
        // local header: a local header at 0 with an 8-byte name and no extra gives data at 38.
        const int data = local + 30 + u16(local + 26) + u16(local + 28);
        QByteArray bytes = zip.mid(data, int(packed));
        // Method 8 is deflate; entries stored by any other method are kept as they are. The
        // negative window bits tell zlib the stream is raw deflate with no zlib header, as zip
        // keeps it. The output buffer is sized from the unpacked size, and a single Z_FINISH call
        // inflates it.
        if (method == 8) {
            QByteArray raw(int(size), '\0');
            z_stream s{};
            inflateInit2(&s, -MAX_WBITS);
            s.next_in = reinterpret_cast<Bytef *>(bytes.data());
            s.avail_in = uInt(bytes.size());
            s.next_out = reinterpret_cast<Bytef *>(raw.data());
            s.avail_out = uInt(raw.size());
            inflate(&s, Z_FINISH);
            inflateEnd(&s);
            bytes = raw;
        }
        out[name] = bytes;
        // The next central header starts after this one's 46 fixed bytes and its three
        // variable-length fields.
        at += 46 + nameLen + extraLen + commentLen;
    }
    return out;
}

// Each click gives one entry per curve, six in all. Curve c at click k has the time 10*(k+1)+c
// seconds and the value c*100+k+0.5, so click 0 gives curve 1 "11.000000000 s" and "100.5", and
// curve 0 "10.000000000 s" and "0.5".
MarkReportInput twoCurvesThreeClicks()
{
    MarkReportInput in;
    in.title = QStringLiteral("Evrin-Viewer v3.64");
    in.graphicTitle = QStringLiteral("Title:");
    in.recordName = QStringLiteral("Bench 7");
    in.dateTimeHeading = QStringLiteral("Date / time");
    // The Latin-1 byte gives the same heading text that the UTF-8 literal "Temp [°C]" checks later
    // in the document.
    in.curveHeadings = QStringList{QStringLiteral("Current [A]"), QString::fromLatin1("Temp [\xb0" "C]")};
    // Per click the markers report the last curve first.
    for (int k = 0; k < 3; ++k) {
        for (int curve : {1, 0}) {
            in.indexes.append(curve);
            in.clicks.append(k);
            in.times.append(QStringLiteral("%1.000000000 s").arg(10 * (k + 1) + curve));
            in.values.append(QString::number(curve * 100 + k + 0.5));
        }
    }
    // A valid picture is needed to write the report; a later test clears it to get PictureFailed.
    in.picture = QImage(320, 200, QImage::Format_RGB32);
    in.picture.fill(Qt::darkCyan);
    return in;
}

// Each convert call is recorded as "file format". When succeed is false, it reports a fixed
// message; otherwise it writes "converted:<format>" into folder, under the odt's name with the
// format as its suffix.
class FakeWordProcessor : public platform::WordProcessor
{
public:
    bool available = true;
    bool succeed = true;
    QStringList calls;
    bool isAvailable() const override { return available; }
    bool convert(const QString &odt, const QString &format, const QString &folder, QString *error) override
    {
        calls << QFileInfo(odt).fileName() + QLatin1Char(' ') + format;
        if (!succeed) {
            *error = QStringLiteral("conversion refused");
            return false;
        }
        // completeBaseName drops only the last suffix, so "report.odt" converted to "docx" becomes
        // "report.docx".
        QFile out(folder + QLatin1Char('/') + QFileInfo(odt).completeBaseName() + QLatin1Char('.') + format);
        out.open(QIODevice::WriteOnly);
        out.write("converted:" + format.toLatin1());
        return true;
    }
};

// The temporary folder of the process, so that leftovers can be seen.
class TempGuard
{
public:
    // dir is declared before m_old, so it is built first, under the temporary folder as it was
    // before. TMPDIR is then pointed into it for the guard's lifetime and set back to the saved
    // value on destruction, before dir is removed.
    TempGuard()
        : m_old(qgetenv("TMPDIR"))
    {
        qputenv("TMPDIR", dir.path().toLocal8Bit());
    }
    ~TempGuard() { qputenv("TMPDIR", m_old); }
    QStringList leftovers() const { return QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); }
    QTemporaryDir dir;

private:
    QByteArray m_old;
};

} // namespace

// The table is a header row plus one row per click. Each row takes its time from curve 0 and its
// values in curve order, whatever order the markers reported them in.
TEST(MarkReport, TableRowsFollowTheClicks)
{
    MarkReportInput in = twoCurvesThreeClicks();
    QVector<QStringList> rows = markReportTable(in);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0], (QStringList{QStringLiteral("Id"), QStringLiteral("Date / time"), QStringLiteral("Current [A]"),
                                    QString::fromLatin1("Temp [\xb0" "C]")}));
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(rows[k][0], QString::number(k));
        EXPECT_EQ(rows[k][1], QStringLiteral("%1.000000000 s").arg(10 * k)); // curve 0's time
        EXPECT_EQ(rows[k][2], QString::number(k - 1 + 0.5));
        EXPECT_EQ(rows[k][3], QString::number(100 + k - 1 + 0.5));
    }

    // Curve 1 reported nothing at the second click, curve 0 nothing at the
    // third: "-" there, and no value moves to another row.
    in.indexes = {1, 0, 0, 1};
    // Click 0 has both curves, click 1 only curve 0, and click 2 only curve 1. A missing point
    // becomes "-", while a "nan" value stays as its text.
    in.clicks = {0, 0, 1, 2};
    in.times = {QStringLiteral("t1a"), QStringLiteral("t0a"), QStringLiteral("t0b"), QStringLiteral("t1c")};
    in.values = {QStringLiteral("v1a"), QStringLiteral("v0a"), QStringLiteral("v0b"), QStringLiteral("nan")};
    rows = markReportTable(in);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[1], (QStringList{"1", "t0a", "v0a", "v1a"}));
    EXPECT_EQ(rows[2], (QStringList{"2", "t0b", "v0b", "-"}));
    EXPECT_EQ(rows[3], (QStringList{"3", "t1c", "-", "nan"}));

    // With no marker entries, only the header row is left.
    in.indexes.clear();
    in.clicks.clear();
    in.times.clear();
    in.values.clear();
    EXPECT_EQ(markReportTable(in).size(), 1);
}

// The format is chosen from the last suffix, case-insensitively, and only odt, odf, doc or docx
// count. Any other name, even one with a dot in its folder or a non-final ".doc", gets ".odt"
// appended.
TEST(MarkReport, FileNamesPickTheFormat)
{
    struct Case
    {
        const char *chosen;
        const char *path;
        MarkReportFormat format;
    } cases[] = {
        {"/r/a.odt", "/r/a.odt", MarkReportFormat::Odf},
        {"/r/a.ODF", "/r/a.ODF", MarkReportFormat::Odf},
        {"/r/a.Odt", "/r/a.Odt", MarkReportFormat::Odf},
        {"/r/a.doc", "/r/a.doc", MarkReportFormat::Doc},
        {"/r/a.DOC", "/r/a.DOC", MarkReportFormat::Doc},
        {"/r/a.docx", "/r/a.docx", MarkReportFormat::Docx},
        {"/r/a.DocX", "/r/a.DocX", MarkReportFormat::Docx},
        {"/r/report", "/r/report.odt", MarkReportFormat::Odf},
        {"/r/a.txt", "/r/a.txt.odt", MarkReportFormat::Odf},
        {"/r/my.docs/a", "/r/my.docs/a.odt", MarkReportFormat::Odf},
        {"/r/a.doc.bak", "/r/a.doc.bak.odt", MarkReportFormat::Odf},
    };
    for (const Case &c : cases) {
        const MarkReportTarget t = markReportTarget(QLatin1String(c.chosen));
        EXPECT_EQ(t.path, QLatin1String(c.path)) << c.chosen;
        EXPECT_EQ(int(t.format), int(c.format)) << c.chosen;
    }
}

// The converter is marked unavailable to show that OpenDocument never calls it. The written file
// is then read back as a zip archive and checked for its mimetype, its content.xml and a PNG under
// Pictures/.
TEST(MarkReport, OpenDocumentWithTableAndPictureLeavesNoTemporaryFile)
{
    QTemporaryDir out; // outside the watched temporary folder
    TempGuard temp;
    FakeWordProcessor word;
    word.available = false; // not needed for OpenDocument
    const QString path = out.filePath(QStringLiteral("report.odt"));
    QString detail;
    ASSERT_EQ(writeMarkReport(markReportTarget(path), twoCurvesThreeClicks(), word, &detail), MarkReportResult::Written)
        << detail.toStdString();
    EXPECT_TRUE(word.calls.isEmpty());
    EXPECT_TRUE(temp.leftovers().isEmpty()) << temp.leftovers().join(' ').toStdString();

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const auto entries = unzip(f.readAll());
    ASSERT_TRUE(entries.count(QStringLiteral("content.xml")));
    EXPECT_EQ(entries.at(QStringLiteral("mimetype")), QByteArray("application/vnd.oasis.opendocument.text"));
    bool picture = false;
    for (const auto &e : entries)
        picture = picture || (e.first.startsWith(QStringLiteral("Pictures/")) && e.second.startsWith("\x89PNG"));
    EXPECT_TRUE(picture);

    const QString xml = QString::fromUtf8(entries.at(QStringLiteral("content.xml")));
    EXPECT_TRUE(xml.contains(QStringLiteral("Evrin-Viewer v3.64")));
    EXPECT_TRUE(xml.contains(QStringLiteral("Title: Bench 7")));
    // The trailing space keeps table-row and table-cell out of the table count. Four rows (the
    // header and three clicks) of four cells give 16.
    EXPECT_EQ(xml.count(QStringLiteral("<table:table ")), 1);
    EXPECT_EQ(xml.count(QStringLiteral("<table:table-row")), 4);
    EXPECT_EQ(xml.count(QStringLiteral("<table:table-cell")), 16);
    // Cell texts in reading order.
    int at = 0;
    for (const QString &text :
         {QStringLiteral("Id"), QStringLiteral("Date / time"), QStringLiteral("Current [A]"), QString::fromUtf8("Temp [°C]"),
          QStringLiteral("1"), QStringLiteral("10.000000000 s"), QStringLiteral("0.5"), QStringLiteral("100.5"),
          QStringLiteral("2"), QStringLiteral("20.000000000 s"), QStringLiteral("1.5"), QStringLiteral("101.5"),
          QStringLiteral("3"), QStringLiteral("30.000000000 s"), QStringLiteral("2.5"), QStringLiteral("102.5")}) {
        // Each search starts just past the previous match, so the texts must appear in this order,
        // each as the whole text between tags.
        const int next = xml.indexOf(QStringLiteral(">") + text + QStringLiteral("<"), at);
        ASSERT_GE(next, 0) << text.toStdString();
        at = next + 1;
    }
}

// The converter sees the intermediate "report.odt" and the lower-case "docx". Its output still
// ends up at the chosen "report.DOCX", and nothing is left in the temporary folder.
TEST(MarkReport, WordProcessorFormatsThroughTheConverter)
{
    QTemporaryDir out; // outside the watched temporary folder
    TempGuard temp;
    FakeWordProcessor word;
    const QString docx = out.filePath(QStringLiteral("report.DOCX"));
    ASSERT_EQ(writeMarkReport(markReportTarget(docx), twoCurvesThreeClicks(), word), MarkReportResult::Written);
    EXPECT_EQ(word.calls, QStringList{QStringLiteral("report.odt docx")});
    QFile f(docx);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("converted:docx"));
    EXPECT_TRUE(temp.leftovers().isEmpty());

    // Failures leave no file and say why.
    const QString doc = out.filePath(QStringLiteral("other.doc"));
    // A refused conversion yields ConversionFailed and passes the converter's message on.
    word.succeed = false;
    QString detail;
    EXPECT_EQ(writeMarkReport(markReportTarget(doc), twoCurvesThreeClicks(), word, &detail),
              MarkReportResult::ConversionFailed);
    EXPECT_EQ(detail, QStringLiteral("conversion refused"));
    // With no converter the result is ConverterMissing. In neither case does "other.doc" appear.
    word.available = false;
    EXPECT_EQ(writeMarkReport(markReportTarget(doc), twoCurvesThreeClicks(), word),
              MarkReportResult::ConverterMissing);
    EXPECT_FALSE(QFile::exists(doc));

    MarkReportInput noPicture = twoCurvesThreeClicks();
    noPicture.picture = QImage();
    // The converter is still unavailable here, which does not matter for an .odt target. An empty
    // picture gives PictureFailed and no file.
    EXPECT_EQ(writeMarkReport(markReportTarget(out.filePath(QStringLiteral("p.odt"))), noPicture, word),
              MarkReportResult::PictureFailed);
    EXPECT_FALSE(QFile::exists(out.filePath(QStringLiteral("p.odt"))));
    // A target whose parent folder does not exist gives WriteFailed.
    EXPECT_EQ(writeMarkReport(markReportTarget(out.filePath(QStringLiteral("missing/dir/r.odt"))),
                              twoCurvesThreeClicks(), word),
              MarkReportResult::WriteFailed);
    EXPECT_TRUE(temp.leftovers().isEmpty());
}

TEST(MarkReport, OfficeSuiteIsStartedWithAnArgumentList)
{
    QTemporaryDir bin, work;
    // A stand-in office suite: logs its arguments one per line and writes
    // the converted file where the real one would.
    const QString script = bin.filePath(QStringLiteral("soffice"));
    QFile s(script);
    ASSERT_TRUE(s.open(QIODevice::WriteOnly));
    // The script logs each argument on its own line into args.txt beside itself. It takes the
    // format from $3, the output folder from $5 and the odt from $6, matching the argument list
    // checked below.
    s.write("#!/bin/sh\n"
            "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args.txt\"\n"
            "base=$(basename \"$6\" .odt)\n"
            "printf 'doc' > \"$5/$base.$3\"\n");
    s.close();
    s.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // A path with no program behind it is reported as unavailable.
    platform::OfficeSuiteConverter missing(bin.filePath(QStringLiteral("nothing")));
    EXPECT_FALSE(missing.isAvailable());
    platform::OfficeSuiteConverter converter(script);
    ASSERT_TRUE(converter.isAvailable());
    // A file name a shell would read as commands stays one argument.
    const QString odt = work.filePath(QStringLiteral("a b;$(touch x).odt"));
    QFile(odt).open(QIODevice::WriteOnly);
    QString error;
    ASSERT_TRUE(converter.convert(odt, QStringLiteral("doc"), work.path(), &error)) << error.toStdString();
    QFile args(bin.filePath(QStringLiteral("args.txt")));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(args.readAll()).split('\n', Qt::SkipEmptyParts),
              (QStringList{QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("doc"),
                           QStringLiteral("--outdir"), work.path(), odt}));
    EXPECT_TRUE(QFile::exists(work.filePath(QStringLiteral("a b;$(touch x).doc"))));
    EXPECT_FALSE(QFile::exists(QDir::current().filePath(QStringLiteral("x"))));

    // A suite that writes nothing has failed.
    EXPECT_FALSE(converter.convert(odt, QStringLiteral("docx"), bin.filePath(QStringLiteral("none")), &error));
}

// On a full disk the report used to be cut or empty and "exported" all the same.
TEST(MarkReport, AFailedWriteLeavesTheOldFileAndNamesIt)
{
    QTemporaryDir out;
    FakeWordProcessor word;
    const MarkReportInput input = twoCurvesThreeClicks();
    // Room for the picture the report goes through, not for the report.
    const QString scratch = out.filePath(QStringLiteral("scratch.odt"));
    ASSERT_EQ(writeMarkReport(markReportTarget(scratch), input, word), MarkReportResult::Written);
    const QString png = out.filePath(QStringLiteral("scratch.png"));
    ASSERT_TRUE(input.picture.save(png, "png"));
    const qint64 reportBytes = QFileInfo(scratch).size();
    const qint64 pictureBytes = QFileInfo(png).size();
    // Keeping the report more than 100 bytes larger than the picture puts the midway limit at
    // least 50 bytes from each. A picture of 1,000 bytes and a report of 5,000 give a limit of
    // 3,000.
    ASSERT_LT(pictureBytes + 100, reportBytes);
    ASSERT_TRUE(QFile::remove(scratch) && QFile::remove(png));

    const QString path = out.filePath(QStringLiteral("report.odt"));
    // The lambda counts as success only a Written result; the writer fills error with the reason
    // on failure.
    testutil::expectSafeReplacement(path, "an older report", (pictureBytes + reportBytes) / 2, [&](QString *error) {
        return writeMarkReport(markReportTarget(path), input, word, error) == MarkReportResult::Written;
    });
}
