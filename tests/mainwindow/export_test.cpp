// The export actions of the offline plot: the text dialog's checks and a run
// on its worker, DIAdem's question, printing to a PDF printer, the PDF and
// image export, the PNG capture flow.
#include "plotview_fixture.h"
#include "capture_fixture.h"

#include "export/exports.h"
#include "export/exportui.h"
#include "platform/screengrab.h"
#include "plot/transwindow.h"
#include "core/translation.h"
#include "common/languagetexts.h"

#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScreen>
#include <QProcess>
#include <QStandardPaths>
#include <QPrinter>
#include <QRadioButton>
#include <QTimer>
#include <qwt_scale_widget.h>
#include <qwt_text.h>

#include <cmath>

// Gives the tests the Exports object's dialog widgets and its remembered destination paths. The
// path accessors return references, so a test can set a starting path and later read what an
// export stored there.
struct ExportProbe
{
    static Exports &e(MainWindow &w) { return *w.exports(); }
    // Stays null until actionExportExcel has been triggered; the tests assert that it is non-null
    // before using the widgets.
    static QDialog *csvDialog(MainWindow &w) { return e(w).m_csvExportDialog; }
    static QLineEdit *lines(MainWindow &w) { return e(w).m_csvExportLinesEdit; }
    static QRadioButton *defaultLines(MainWindow &w) { return e(w).m_csvExportDefaultLinesButton; }
    static QRadioButton *allPoints(MainWindow &w) { return e(w).m_csvExportAllPointsButton; }
    static QRadioButton *shownPoints(MainWindow &w) { return e(w).m_csvExportShownPointsButton; }
    static QRadioButton *comma(MainWindow &w) { return e(w).m_csvExportCommaButton; }
    static QRadioButton *tab(MainWindow &w) { return e(w).m_csvExportTabButton; }
    static QRadioButton *own(MainWindow &w) { return e(w).m_csvExportOwnDelimiterButton; }
    static QLineEdit *ownText(MainWindow &w) { return e(w).m_csvExportDelimiterEdit; }
    static QRadioButton *decimalPoint(MainWindow &w) { return e(w).m_csvExportDecimalPointButton; }
    static QLineEdit *folder(MainWindow &w) { return e(w).m_csvExportFolderEdit; }
    // Each of these five paths is the start of its dialog and is overwritten only after a
    // successful export, as the failure tests check.
    static QString &pdfPath(MainWindow &w) { return e(w).m_exportPDFDestPath; }
    static QString &pngPath(MainWindow &w) { return e(w).m_exportPNGDestPath; }
    static QString &diademPath(MainWindow &w) { return e(w).m_exportDIADemDestPath; }
    static QString &reportPath(MainWindow &w) { return e(w).m_exportReportDestPath; }
    static QString &csvPath(MainWindow &w) { return e(w).m_exportCSVDestPath; }
    // The plot view's, as the exports see it.
    static QDockWidget *dock(MainWindow &w) { return w.plotView()->plotDock(); }
    // Calls the dialog's start and browse slots directly instead of clicking their buttons.
    static void start(MainWindow &w) { e(w).startExcelExportClicked(); }
    static void browse(MainWindow &w) { e(w).inputBrowseExcelExportClicked(); }
};

namespace {

using P = PlotViewProbe;
using E = ExportProbe;

// Stands in for every dialog the exports show. Each method returns the answer the test has set and
// logs its call; choosers and questions go into calls with the start path they were given, and
// messages go into messages.
class ScriptedExportUi : public ExportUi
{
public:
    QString folder;
    QString saveFile;
    // Yes goes on to the export; the tests also use No and Cancel to reach the other branches.
    QMessageBox::StandardButton points = QMessageBox::Yes;
    QString printFile;
    // When false, runPrintDialog reports a cancelled dialog, and the window must print nothing.
    bool printAccepted = true;
    // The print dialog's colour mode and copies.
    QPrinter::ColorMode colorMode = QPrinter::Color;
    int copies = 1;
    bool collate = true;
    QStringList calls;
    QStringList messages; // "<icon>:<text>"

    // An empty folder field makes the chooser return an empty string, which the tests use as a
    // cancelled choice.
    QString chooseFolder(QWidget *, const QString &, const QString &start) override
    {
        calls << QStringLiteral("folder:") + start;
        return folder;
    }
    QString chooseSaveFile(QWidget *, const QString &, const QString &start, const QString &filters) override
    {
        calls << QStringLiteral("save:") + start;
        lastFilters = filters;
        return saveFile;
    }
    QMessageBox::StandardButton askPoints(QWidget *, const QString &, const QString &) override
    {
        calls << QStringLiteral("points");
        return points;
    }
    // The window sets docName and creator before the dialog runs, so they are recorded here; the
    // printer is then pointed at a PDF file with the scripted colour mode, copy count and
    // collation.
    bool runPrintDialog(QPrinter *printer) override
    {
        calls << QStringLiteral("print");
        docName = printer->docName();
        creator = printer->creator();
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(printFile);
        printer->setColorMode(colorMode);
        printer->setCopyCount(copies);
        printer->setCollateCopies(collate);
        return printAccepted;
    }
    void message(QWidget *, QMessageBox::Icon icon, const QString &, const QString &text) override
    {
        // Only the icon's number and the text are kept, because the expected strings below are
        // built in the same form.
        messages << QString::number(int(icon)) + QLatin1Char(':') + text;
    }
    bool replace = false;
    QList<QStringList> replaceAsked;
    // Each question is recorded with the list of names it would show, so a test can check which
    // existing files count as being written over.
    bool askReplace(QWidget *, const QString &, const QStringList &names) override
    {
        replaceAsked << names;
        return replace;
    }

    QString lastFilters;
    QString docName;
    QString creator;
};

QString info(const char *key)
{
    // Builds an expected messages entry: the Information icon's number, a colon and tk(key).
    return QString::number(int(QMessageBox::Information)) + QLatin1Char(':') + tk(key);
}
// The messages without the one that says an export is done.
QStringList withoutDone(QStringList messages)
{
    // The text export's success message is dropped, so the remaining messages can be checked for
    // problems only.
    messages.removeAll(info("Tk:Evrin-Viewer:FILES_EXPORTED"));
    return messages;
}
QString warning(const char *key)
{
    return QString::number(int(QMessageBox::Warning)) + QLatin1Char(':') + tk(key);
}

class ExportTest : public PlotViewTest
{
protected:
    // Writes a recording with two channels, of 1200 and 700 points, opens it in the plot and waits
    // for the view to settle.
    std::unique_ptr<MainWindow> openRecording()
    {
        const QString record =
            makeRecording(QStringLiteral("rec"), {{3, 1200, true}, {13, 700, true}});
        auto w = startWithView();
        // Installed before the recording is opened, so every dialog an export shows goes to ui.
        w->exports()->setExportUi(&ui);
        w->plotView()->openRecordInPlot(record);
        settle();
        return w;
    }

    ScriptedExportUi ui;
    QTemporaryDir out;
};

QStringList filesIn(const QString &folder)
{
    // Hidden files are included, so a leftover temporary file starting with a dot also fails the
    // "nothing is left" checks. Sorting by name matches the sorted expected lists.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// "/MediaBox [0 0 w h]" of the first page.
QSizeF mediaBox(const QByteArray &pdf)
{
    // Only the first MediaBox in the file is read.
    const int at = pdf.indexOf("/MediaBox [");
    if (at < 0)
        return QSizeF();
    const int end = pdf.indexOf(']', at);
    // Skips the 11 characters of "/MediaBox [": "/MediaBox [0 0 1300 800]" gives the four numbers
    // 0, 0, 1300 and 800.
    const QList<QByteArray> numbers = pdf.mid(at + 11, end - at - 11).simplified().split(' ');
    // A box that does not start at 0 0, or does not have four numbers, gives an empty size, so the
    // checks against the dock fail.
    if (numbers.size() != 4 || numbers[0] != "0" || numbers[1] != "0")
        return QSizeF();
    // For the example above, the result is 1300 wide and 800 high, in PDF points.
    return QSizeF(numbers[2].toDouble(), numbers[3].toDouble());
}

} // namespace

TEST_F(ExportTest, TextDialogChecksInOrderThenExportsOnItsWorker)
{
    auto w = openRecording();
    ASSERT_EQ(P::curveCount(*w), 2);
    MainWindowProbe::ui(*w)->actionExportExcel->trigger();
    ASSERT_NE(E::csvDialog(*w), nullptr);
    EXPECT_TRUE(E::csvDialog(*w)->isVisible());
    EXPECT_TRUE(E::defaultLines(*w)->isChecked());
    EXPECT_FALSE(E::lines(*w)->isEnabled());
    // The lines field accepts at most 16 characters.
    EXPECT_EQ(E::lines(*w)->maxLength(), 16);
    // An empty folder field lets the folder check be reached in the case list below.
    E::folder(*w)->clear();

    struct Case
    {
        std::function<void()> set;
        QString message;
    };
    // The cases are ordered: each one removes the problem the previous start reported, so the next
    // message shows which check the dialog makes next. A case whose message does not match means
    // the order of the checks changed.
    const Case cases[] = {
        {[&] { E::defaultLines(*w)->click(); }, info("Tk:Evrin-Viewer:CSV_EXPORT_INFO_1")},
        {[&] {
             E::lines(*w)->setText("5");
             E::own(*w)->click();
         },
         info("Tk:Evrin-Viewer:CSV_EXPORT_INFO_4")},
        {[&] { E::ownText(*w)->setText("x,y"); }, info("Tk:Evrin-Viewer:CSV_EXPORT_INFO_3")},
        {[&] {
             ui.folder = out.path();
             E::browse(*w);
         },
         warning("Tk:Evrin-Viewer:CSV_EXPORT_WARNING_3")},
        {[&] {
             E::comma(*w)->click();
             E::lines(*w)->setText("0");
         },
         warning("Tk:Evrin-Viewer:CSV_EXPORT_WARNING_1")},
        {[&] { E::lines(*w)->setText("1000001"); }, warning("Tk:Evrin-Viewer:CSV_EXPORT_WARNING_2")},
        {[&] { E::lines(*w)->setText("500"); }, warning("Tk:Evrin-Viewer:CSV_EXPORT_WARNING_3")},
    };
    // Every refused start must leave the dialog open and start no worker.
    for (const Case &c : cases) {
        ui.messages.clear();
        c.set();
        E::start(*w);
        // The messages are joined, so an extra message shows up as a mismatch and is not hidden.
        EXPECT_EQ(ui.messages.join('|').toStdString(), c.message.toStdString());
        EXPECT_FALSE(w->exports()->channelExportRunning());
        EXPECT_TRUE(E::csvDialog(*w)->isVisible());
    }
    // Choosing the comma in the fifth case turned the own-delimiter field off again.
    EXPECT_TRUE(E::ownText(*w)->isEnabled() == false);
    EXPECT_TRUE(E::lines(*w)->isEnabled());

    ui.messages.clear();
    E::tab(*w)->click();
    E::decimalPoint(*w)->click();
    E::start(*w);
    // A start that is accepted closes the dialog, and the export then runs on a worker until
    // channelExportRunning turns false.
    EXPECT_FALSE(E::csvDialog(*w)->isVisible());
    ASSERT_TRUE(waitFor([&] { return !w->exports()->channelExportRunning(); }));
    // Its end is said as the other exports say theirs.
    EXPECT_EQ(ui.messages, QStringList{info("Tk:Evrin-Viewer:FILES_EXPORTED")});
    EXPECT_EQ(MainWindowProbe::progressDialog(*w), nullptr);
    // The folder is stored only once the export has finished.
    EXPECT_EQ(E::csvPath(*w), out.path()) << "the folder of a finished export is remembered";
    // Both curves from their first to their last time, 500 lines a file.
    const QList<evplot::QwtPlotCurve *> curves = P::curves(*w);
    const QString t0 = curves[0]->title().text();
    const QString t1 = curves[1]->title().text();
    // At 500 lines a file, 1200 points give 500, 500 and 200 lines in _0, _1 and _2, and 700
    // points give 500 and 200 lines in _0 and _1.
    QStringList expectedFiles{t0 + "_0.txt", t0 + "_1.txt", t0 + "_2.txt", t1 + "_0.txt", t1 + "_1.txt"};
    expectedFiles.sort();
    EXPECT_EQ(filesIn(out.path()), expectedFiles);
    const QByteArray first = testutil::readFile(out.path() + "/" + t0 + "_0.txt");
    char expected[64];
    // The first time is kBase seconds turned into days plus 25569, the serial day that spreadsheet
    // numbering gives the Unix epoch. It is written with 8 decimals, a tab, the value with 6
    // decimals and CRLF.
    std::snprintf(expected, sizeof expected, "%.8f\t3.000000\r\n", WrittenRecording::kBase / 86400.0 + 25569.0);
    EXPECT_TRUE(first.startsWith(expected)) << first.left(40).toStdString();
    // Each line ends with CRLF, so counting '\n' counts lines.
    EXPECT_EQ(first.count('\n'), 500);
    EXPECT_EQ(testutil::readFile(out.path() + "/" + t0 + "_2.txt").count('\n'), 200);
    EXPECT_EQ(testutil::readFile(out.path() + "/" + t1 + "_1.txt").count('\n'), 200);
    // The worker has ended (it is deleted later, with the next events).
    EXPECT_FALSE(w->runningWorkers().isBusy());
}

TEST_F(ExportTest, TextExportFailureIsReportedAndNothingIsLeft)
{
    auto w = openRecording();
    // The recording is opened again: its dictionary is read as it is opened.
    QFile::remove(recordings.path() + "/rec/Dict.lib");
    w->plotView()->openRecordInPlot(recordings.path() + "/rec/Record.dat");
    settle();
    // Stale paths are put in first, so the test can see that the failed runs do not replace them.
    E::csvPath(*w) = QStringLiteral("/former/csv");
    E::diademPath(*w) = QStringLiteral("/former/diadem");
    MainWindowProbe::ui(*w)->actionExportExcel->trigger();
    ui.folder = out.path();
    E::browse(*w);
    E::start(*w);
    ASSERT_TRUE(waitFor([&] { return !w->exports()->channelExportRunning(); }));
    // Exactly one critical message is expected, with no success message after it.
    EXPECT_EQ(ui.messages, QStringList{QString::number(int(QMessageBox::Critical)) + ":"
                                       + tk("Tk:Evrin-Viewer:IMPORT_CRITICAL_ERROR_2")});
    EXPECT_TRUE(filesIn(out.path()).isEmpty());
    // A failed export is no place to start the next one in.
    EXPECT_EQ(E::csvPath(*w), QStringLiteral("/former/csv"));

    ui.messages.clear();
    ui.points = QMessageBox::Yes;
    // The actionExportDIADem export of the same broken recording must fail the same way: one
    // message, no files, and the path kept.
    MainWindowProbe::ui(*w)->actionExportDIADem->trigger();
    ASSERT_TRUE(waitFor([&] { return !w->exports()->channelExportRunning(); }));
    EXPECT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(filesIn(out.path()).isEmpty());
    EXPECT_EQ(E::diademPath(*w), QStringLiteral("/former/diadem"));
}

TEST_F(ExportTest, DiademAsksForThePointsAndRefusesCurvePointsOnTheSecondsAxis)
{
    auto w = openRecording();
    ui.folder = out.path();

    // Cancel on the points question ends the export before the folder chooser is called.
    ui.points = QMessageBox::Cancel;
    MainWindowProbe::ui(*w)->actionExportDIADem->trigger();
    EXPECT_EQ(ui.calls, QStringList{"points"});

    ui.calls.clear();
    ui.points = QMessageBox::No;
    // With the seconds axis on and No as the answer, a warning is shown and the folder is never
    // asked for. The axis is switched back so that the last step runs in the default mode.
    PlotViewProbe::setInSeconds(*w, true);
    MainWindowProbe::ui(*w)->actionExportDIADem->trigger();
    PlotViewProbe::setInSeconds(*w, false);
    EXPECT_EQ(ui.calls, QStringList{"points"});
    EXPECT_EQ(ui.messages, QStringList{warning("Tk:Evrin-Viewer:EXPORT_DIADEM_WARNING_1")});
    EXPECT_TRUE(filesIn(out.path()).isEmpty());

    ui.messages.clear();
    ui.points = QMessageBox::Yes;
    // Yes goes on to the folder chooser, which returns out.path(), and then to the worker.
    MainWindowProbe::ui(*w)->actionExportDIADem->trigger();
    ASSERT_TRUE(waitFor([&] { return !w->exports()->channelExportRunning(); }));
    EXPECT_EQ(ui.messages, QStringList{info("Tk:Evrin-Viewer:FILES_EXPORTED")});
    EXPECT_EQ(E::diademPath(*w), out.path());
    const QString base0 = P::curves(*w)[0]->title().text() + "_Ch0";
    const QString base1 = P::curves(*w)[1]->title().text() + "_Ch1";
    QStringList expectedFiles{base0 + ".dat", base0 + ".tds", base1 + ".dat", base1 + ".tds"};
    expectedFiles.sort();
    EXPECT_EQ(filesIn(out.path()), expectedFiles);
    // 16 bytes per point: 1200 points make 19200 bytes and 700 points make 11200 bytes.
    EXPECT_EQ(QFileInfo(out.path() + "/" + base0 + ".tds").size(), 16 * 1200);
    EXPECT_EQ(QFileInfo(out.path() + "/" + base1 + ".tds").size(), 16 * 700);
    const QByteArray header = testutil::readFile(out.path() + "/" + base0 + ".dat");
    // The header holds one line per key and value, separated by a comma, including the point count
    // 1200 under key 220.
    EXPECT_TRUE(header.contains("\n220,1200\n221,1\n")) << header.toStdString();
    EXPECT_TRUE(header.contains("\n260,Time\n"));
}

TEST_F(ExportTest, NothingWithoutAnOpenPlot)
{
    // No recording is opened, so print, PDF and actionExportDIADem must each stop before any
    // dialog hook is called.
    auto w = start();
    w->exports()->setExportUi(&ui);
    MainWindowProbe::ui(*w)->actionPrint->trigger();
    MainWindowProbe::ui(*w)->actionExportPDF->trigger();
    MainWindowProbe::ui(*w)->actionExportDIADem->trigger();
    EXPECT_TRUE(ui.calls.isEmpty()) << ui.calls.join('|').toStdString();
}

TEST_F(ExportTest, PrintsToAPdfPrinterThroughTheDialogHook)
{
    auto w = openRecording();
    // A two-line title checks how newlines become " -- " in the printer's docName.
    P::plot(*w)->setTitle(QStringLiteral("Line 1\nLine 2"));
    ui.printFile = out.path() + "/printed.pdf";
    E::dock(*w)->resize(1300, 800);
    settle();
    const int former = P::plot(*w)->width();
    // The plot is made wider than 1024 pixels before printing, and its width must be the same
    // after printing.
    ASSERT_GT(former, 1024);
    MainWindowProbe::ui(*w)->actionPrint->trigger();
    EXPECT_EQ(ui.calls, QStringList{"print"});
    EXPECT_EQ(ui.docName, QStringLiteral("Line 1 -- Line 2"));
    // Only the creator's suffix is checked, not its full text.
    EXPECT_TRUE(ui.creator.endsWith(QStringLiteral(" v3.64")));
    EXPECT_EQ(P::plot(*w)->width(), former);
    EXPECT_TRUE(testutil::readFile(ui.printFile).startsWith("%PDF"));
    EXPECT_TRUE(ui.messages.isEmpty());

    // Cancelled: nothing printed.
    ui.printAccepted = false;
    ui.printFile = out.path() + "/cancelled.pdf";
    MainWindowProbe::ui(*w)->actionPrint->trigger();
    EXPECT_FALSE(QFile::exists(ui.printFile));
}

namespace {

// The page objects of a PDF, not its page tree.
int pagesOf(const QByteArray &pdf)
{
    // "/Type /Page" also matches inside "/Type /Pages", so the page-tree nodes are subtracted. For
    // example, 3 pages and one tree node give 4 matches minus 1, which is 3.
    return pdf.count("/Type /Page") - pdf.count("/Type /Pages");
}

// Pixels whose channels differ by more than a rounding.
int colouredPixels(const QImage &image)
{
    int coloured = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // A pixel counts when the spread between its largest and smallest channel is over 8;
            // gray pixels have nearly equal channels. The bool adds 0 or 1.
            coloured += std::max({qRed(p), qGreen(p), qBlue(p)}) - std::min({qRed(p), qGreen(p), qBlue(p)}) > 8;
        }
    }
    return coloured;
}

} // namespace

// The print dialog's colour mode and copies reach a printed file: a PDF file
// has no copies of its own, so each copy is a page; in gray no pixel of any
// page has a colour, while the colour page shows the curves' colours.
TEST_F(ExportTest, PrintedFileHasTheDialogsCopiesAndColourMode)
{
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (pdftoppm.isEmpty())
        GTEST_SKIP() << "pdftoppm (Debian poppler-utils) renders the PDF back to pixels";
    auto w = openRecording();
    struct Case
    {
        QPrinter::ColorMode mode;
        int copies;
        bool collate;
    };
    const Case cases[] = {{QPrinter::Color, 1, true},
                          {QPrinter::GrayScale, 1, true},
                          {QPrinter::GrayScale, 3, true},
                          {QPrinter::Color, 2, false}};
    int run = 0;
    for (const Case &c : cases) {
        // Each case writes its own print1..print4 file, so no page image is left over from an
        // earlier case.
        const QString name = QStringLiteral("print%1").arg(++run);
        SCOPED_TRACE(name.toStdString());
        ui.colorMode = c.mode;
        ui.copies = c.copies;
        ui.collate = c.collate;
        ui.printFile = out.filePath(name + QStringLiteral(".pdf"));
        ui.messages.clear();
        MainWindowProbe::ui(*w)->actionPrint->trigger();
        EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join('|').toStdString();
        const QByteArray pdf = testutil::readFile(ui.printFile);
        ASSERT_TRUE(pdf.trimmed().endsWith("%%EOF"));
        // Each copy is expected as its own page, whether or not the copies are collated.
        EXPECT_EQ(pagesOf(pdf), c.copies);

        QProcess render;
        // 12 dpi keeps the page images small, so the pixel loops stay quick. pdftoppm names them
        // name-1.png, name-2.png and so on.
        render.start(pdftoppm, {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("12"), ui.printFile,
                                out.filePath(name)});
        ASSERT_TRUE(render.waitForFinished(120000));
        const QStringList pages = QDir(out.path()).entryList({name + QStringLiteral("-*.png")}, QDir::Files, QDir::Name);
        // pdftoppm must have produced one image for each copy.
        ASSERT_EQ(pages.size(), c.copies);
        const QImage first(out.filePath(pages.first()));
        ASSERT_FALSE(first.isNull());
        // In gray no pixel may have a colour; the colour page needs more than 50 coloured pixels
        // to show the curves' colours.
        if (c.mode == QPrinter::GrayScale)
            EXPECT_EQ(colouredPixels(first), 0);
        else
            EXPECT_GT(colouredPixels(first), 50);
        // Every copy must be the same as the first page, pixel for pixel.
        for (const QString &page : pages)
            EXPECT_EQ(QImage(out.filePath(page)), first) << page.toStdString();
    }
}

TEST_F(ExportTest, PdfPageIsTheDockInPointsAndImageNamesGetImages)
{
    auto w = openRecording();
    E::pdfPath(*w) = QStringLiteral("/start/here.pdf");
    // An empty save name acts as a cancel: the chooser is called with the remembered path, and
    // neither that path nor any message changes.
    ui.saveFile.clear();
    MainWindowProbe::ui(*w)->actionExportPDF->trigger();
    EXPECT_EQ(ui.calls, QStringList{"save:/start/here.pdf"});
    EXPECT_EQ(E::pdfPath(*w), QStringLiteral("/start/here.pdf"));
    // The save dialog also offers image formats, and the file's suffix chooses between PDF and
    // image.
    EXPECT_TRUE(ui.lastFilters.contains(QStringLiteral("*.png")));
    EXPECT_TRUE(ui.messages.isEmpty());

    ui.saveFile = out.path() + "/plot.pdf";
    MainWindowProbe::ui(*w)->actionExportPDF->trigger();
    EXPECT_EQ(E::pdfPath(*w), ui.saveFile);
    EXPECT_EQ(ui.messages, QStringList{info("Tk:Evrin-Viewer:FILE_EXPORTED")});
    const QByteArray pdf = testutil::readFile(ui.saveFile);
    ASSERT_TRUE(pdf.startsWith("%PDF"));
    const QSize dock = E::dock(*w)->frameSize();
    const QSizeF box = mediaBox(pdf);
    // The page is the dock's frame size taken as PDF points, within 1 point either way; the
    // failure message shows the bytes around MediaBox.
    EXPECT_NEAR(box.width(), dock.width(), 1.0) << pdf.mid(pdf.indexOf("MediaBox") - 5, 60).toStdString();
    EXPECT_NEAR(box.height(), dock.height(), 1.0);

    ui.messages.clear();
    ui.saveFile = out.path() + "/plot.png";
    MainWindowProbe::ui(*w)->actionExportPDF->trigger();
    EXPECT_EQ(ui.messages, QStringList{info("Tk:Evrin-Viewer:FILE_EXPORTED")});
    QImage image(ui.saveFile);
    // An image export has the size of the plot widget, not of the dock.
    EXPECT_EQ(image.size(), P::plot(*w)->size());

    ui.messages.clear();
    // Saving into a folder that does not exist must give a single critical message.
    ui.saveFile = out.path() + "/missing/plot.pdf";
    MainWindowProbe::ui(*w)->actionExportPDF->trigger();
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(ui.messages[0].startsWith(QString::number(int(QMessageBox::Critical)))) << ui.messages[0].toStdString();
}

namespace {

// Pixels of a rectangle that differ from the background colour.
int inkIn(const QImage &image, const QRect &area, QRgb background)
{
    int ink = 0;
    // Clipped to the image, so a rectangle that reaches past the edge counts only the pixels
    // inside it.
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            // A pixel counts as ink when its three channel differences from the background add up
            // to more than 60.
            if (std::abs(qRed(p) - qRed(background)) + std::abs(qGreen(p) - qGreen(background))
                    + std::abs(qBlue(p) - qBlue(background))
                > 60)
                ++ink;
        }
    }
    return ink;
}

} // namespace

// The PDF shows what the window shows: rendered back to pixels, every y
// axis keeps its ticks, labels and title (drawn straight into the PDF, all
// but one were lost).
TEST_F(ExportTest, PdfShowsEveryYAxisAsTheWindowDoes)
{
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (pdftoppm.isEmpty())
        GTEST_SKIP() << "pdftoppm (Debian poppler-utils) renders the PDF back to pixels";
    // Four channels of 900 points each give the four y axes that are counted at the end.
    const QString record = makeRecording(QStringLiteral("rec4"), {{0, 900}, {1, 900}, {2, 900}, {3, 900}});
    auto w = startWithView();
    w->exports()->setExportUi(&ui);
    w->plotView()->openRecordInPlot(record);
    settle();
    E::dock(*w)->resize(1500, 520);
    settle();
    ui.saveFile = out.path() + QStringLiteral("/plot.pdf");
    MainWindowProbe::ui(*w)->actionExportPDF->trigger();
    ASSERT_EQ(ui.messages, QStringList{info("Tk:Evrin-Viewer:FILE_EXPORTED")});

    QProcess render;
    render.start(pdftoppm, {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("72"),
                            QStringLiteral("-singlefile"), ui.saveFile, out.path() + QStringLiteral("/page")});
    ASSERT_TRUE(render.waitForFinished(120000));
    const QImage page(out.path() + QStringLiteral("/page.png"));
    ASSERT_FALSE(page.isNull());
    evplot::QwtPlot *plot = P::plot(*w);
    const QImage screen = plot->grab().toImage();
    // The page holds the plot scaled from its top left corner to fit.
    const double scale = std::min(double(page.width()) / plot->width(), double(page.height()) / plot->height());
    // The background is sampled 2 pixels in from the bottom-left corner of the plot's own picture.
    const QRgb background = screen.pixel(2, screen.height() - 2);
    int axes = 0;
    // Axis ids 0 to 9 are tried, and only the enabled ones are compared.
    for (int axis = 0; axis < 10; ++axis) {
        if (!plot->axisEnabled(axis))
            continue;
        ++axes;
        const QRect onScreen = plot->axisWidget(axis)->geometry();
        // The rectangle is scaled to the page and shrunk by about 1 pixel on each side, so
        // rounding at the edges does not pick up neighbouring ink.
        const QRect onPage(int(onScreen.x() * scale + 1), int(onScreen.y() * scale + 1), int(onScreen.width() * scale - 2),
                           int(onScreen.height() * scale - 2));
        const int shown = inkIn(screen, onScreen.adjusted(1, 1, -1, -1), background);
        const int printed = inkIn(page, onPage, background);
        ASSERT_GT(shown, 100) << axis;
        // The page must have more than half of the ink the window shows in the same axis area.
        EXPECT_GT(printed, shown / 2) << "axis " << axis << ": " << printed << " of " << shown;
    }
    EXPECT_EQ(axes, 4);
}

// The PDF holds the plot as text and lines, not as a picture: its title,
// the channels of the legend, the axis titles and labels can be searched.
TEST_F(ExportTest, PdfTextIsTextAndNoPicture)
{
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "pdftotext (Debian poppler-utils) reads the PDF's text";
    auto w = openRecording();
    ui.saveFile = out.path() + QStringLiteral("/plot.pdf");
    MainWindowProbe::ui(*w)->actionExportPDF->trigger();
    ASSERT_EQ(ui.messages, QStringList{info("Tk:Evrin-Viewer:FILE_EXPORTED")});
    const QByteArray pdf = testutil::readFile(ui.saveFile);
    // An image object in the PDF would mean that the plot was drawn as a picture.
    EXPECT_FALSE(pdf.contains("/Subtype /Image"));

    QProcess run;
    run.start(pdftotext, {QStringLiteral("-layout"), ui.saveFile, QStringLiteral("-")});
    ASSERT_TRUE(run.waitForFinished(120000));
    const QString text = QString::fromUtf8(run.readAllStandardOutput());
    evplot::QwtPlot *plot = P::plot(*w);
    // Every curve's title from the legend is added below, and each one has to appear in the
    // extracted text as well.
    QStringList expected{plot->title().text(), plot->axisTitle(20).text()};
    int curves = 0;
    for (const evplot::QwtPlotItem *item : plot->itemList()) {
        if (item->rtti() != evplot::QwtPlotItem::Rtti_PlotCurve)
            continue;
        expected << item->title().text();
        ++curves;
    }
    EXPECT_EQ(curves, 2);
    // The time labels have two lines, date and time.
    for (double tick : plot->axisScaleDiv(20)->ticks(QwtScaleDiv::MajorTick))
        expected << plot->axisScaleDraw(20)->label(tick).text().split(QLatin1Char('\n'));
    for (const QString &word : expected) {
        ASSERT_FALSE(word.isEmpty());
        EXPECT_TRUE(text.contains(word)) << word.toStdString() << " not in:\n" << text.toStdString();
    }
}

// A full disk (every write past a small size fails) while the PDF, the
// image or the printed file is written: the failure is reported and neither
// a broken file nor a temporary one is left; a file of that name stays as it was.
TEST_F(ExportTest, AFullDiskLeavesNoBrokenPlotFile)
{
    auto w = openRecording();
    const QString kept = out.path() + QStringLiteral("/kept.pdf");
    // kept.pdf holds "old", to show that a failed export does not touch an existing file of the
    // same name.
    testutil::writeFile(kept, "old");
    E::pdfPath(*w) = QStringLiteral("/former/plot.pdf");
    struct Case { QString name; bool exists; };
    const Case cases[] = {{out.path() + QStringLiteral("/plot.pdf"), false}, {kept, true},
                          {out.path() + QStringLiteral("/plot.png"), false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        ui.messages.clear();
        ui.saveFile = c.name;
        {
            // The limit applies only inside this block, so it is lifted before the checks run.
            testutil::FileSizeLimit full(2048);
            MainWindowProbe::ui(*w)->actionExportPDF->trigger();
        }
        ASSERT_EQ(ui.messages.size(), 1);
        EXPECT_TRUE(ui.messages[0].startsWith(QString::number(int(QMessageBox::Critical)) + ':'))
            << ui.messages[0].toStdString();
        // After the failure, each name exists exactly as it did before: the new names do not,
        // kept.pdf does.
        EXPECT_EQ(QFileInfo::exists(c.name), c.exists);
    }
    EXPECT_EQ(testutil::readFile(kept), "old");
    // Hidden files are listed as well, so a leftover temporary file would show up here.
    EXPECT_EQ(filesIn(out.path()), QStringList{"kept.pdf"});
    // The next export starts where the last good one went, not at a failure.
    EXPECT_EQ(E::pdfPath(*w), QStringLiteral("/former/plot.pdf"));

    // Printed to a file: the message names the file and the system's reason,
    // and says what became of the file: none made, or one kept as it was.
    struct PrintCase { QString file; const char *said; };
    const PrintCase prints[] = {{out.path() + QStringLiteral("/printed.pdf"), "Tk:Evrin-Viewer:PRINT_FILE_NOT_MADE"},
                                {kept, "Tk:Evrin-Viewer:PRINT_FILE_FAILED"}};
    for (const PrintCase &c : prints) {
        SCOPED_TRACE(c.file.toStdString());
        ui.messages.clear();
        ui.printFile = c.file;
        {
            testutil::FileSizeLimit full(2048);
            MainWindowProbe::ui(*w)->actionPrint->trigger();
        }
        ASSERT_EQ(ui.messages.size(), 1);
        // The expected message is the critical icon, the translated text, a newline, the native
        // path, ": " and a reason.
        EXPECT_TRUE(ui.messages[0].startsWith(QString::number(int(QMessageBox::Critical)) + ':' + tk(c.said) + '\n'
                                              + QDir::toNativeSeparators(ui.printFile) + QStringLiteral(": ")))
            << ui.messages[0].toStdString();
        // The text after the last ": " is the system's reason, and it must be longer than 3
        // characters.
        EXPECT_GT(ui.messages[0].section(QStringLiteral(": "), -1).size(), 3) << "no reason given";
        EXPECT_EQ(filesIn(out.path()), QStringList{"kept.pdf"});
        EXPECT_EQ(testutil::readFile(kept), "old");
    }
    // The two texts must differ, or the two cases above could not be told apart.
    EXPECT_NE(tk("Tk:Evrin-Viewer:PRINT_FILE_NOT_MADE"), tk("Tk:Evrin-Viewer:PRINT_FILE_FAILED"));

    // With room the same print is whole and takes its name.
    ui.messages.clear();
    ui.printFile = out.path() + QStringLiteral("/printed.pdf");
    // With no limit, the same print makes a complete PDF that ends in %%EOF.
    MainWindowProbe::ui(*w)->actionPrint->trigger();
    EXPECT_TRUE(ui.messages.isEmpty());
    EXPECT_TRUE(testutil::readFile(ui.printFile).trimmed().endsWith("%%EOF"));
    EXPECT_EQ(filesIn(out.path()), (QStringList{"kept.pdf", "printed.pdf"}));
}

TEST_F(ExportTest, PngCaptureFlowSavesTheAreaAndRemembersTheName)
{
    auto w = openRecording();
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(QColor(20, 200, 40));
    // Every screen grab returns this 400x300 green picture.
    platform::FixedScreenGrabber grabber(QPixmap::fromImage(picture));
    platform::setScreenGrabber(&grabber);
    CaptureUi capture;
    capture.file = out.path() + "/area.png";
    E::pngPath(*w) = QStringLiteral("/old.png");
    bool sawWindow = false;
    // Once the capture window shows, the callback drags from (10,10) to (60,40) and then presses
    // Escape.
    const auto poll = whenCaptureWindowShows([&](TransWindow *t) {
        sawWindow = true;
        // The capture window starts with the remembered PNG path as its file name.
        EXPECT_EQ(t->getFileName(), QStringLiteral("/old.png"));
        t->setUi(&capture);
        QTest::mousePress(t, Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseMove(t, QPoint(60, 40));
        QTest::mouseRelease(t, Qt::LeftButton, {}, QPoint(60, 40));
        QTest::keyClick(t, Qt::Key_Escape);
    });
    MainWindowProbe::ui(*w)->actionExportPNG->trigger();
    // Waits up to 60 s for the one save and for the capture window to be gone.
    EXPECT_TRUE(waitFor([&] { return capture.exportedCount > 0 && !captureWindow(); }, 60000));
    // The grabber is unset before the checks, so a failed check does not leave the test's grabber
    // installed.
    platform::setScreenGrabber(nullptr);
    EXPECT_TRUE(sawWindow);
    EXPECT_EQ(capture.exportedCount, 1);
    EXPECT_EQ(capture.caption, TransWindow::titleText()) << "the save dialog is named as the command, not \"Save\"";
    const QImage saved(capture.file);
    ASSERT_FALSE(saved.isNull());
    // (5,5) lies inside the 50x30 area that was framed, and the grab is plain green.
    EXPECT_EQ(saved.pixelColor(5, 5), QColor(20, 200, 40));
    EXPECT_EQ(E::pngPath(*w), capture.file);
    EXPECT_EQ(captureWindow(), nullptr);
}

namespace {

// The screen as an X server without a compositor keeps it: a window's pixels
// as it last drew them, and a menu's pixels where the menu was until the
// window below draws that part again. Only the main window and the menu are
// on it.
class StaleScreen : public QObject, public platform::ScreenGrabber
{
public:
    // As an event filter on the whole application, it sees hides and paints of every widget.
    explicit StaleScreen(QWidget *window) : m_window(window) { qApp->installEventFilter(this); }
    ~StaleScreen() override { qApp->removeEventFilter(this); }

    bool grabScreenOf(QWidget *, QPixmap *picture, QString *) override
    {
        ++grabs;
        // The grab is built from a black screen with the window's current picture at its global
        // position, and the menu's last picture on top, clipped to the part not yet redrawn.
        QImage screen(m_window->screen()->geometry().size(), QImage::Format_RGB32);
        screen.fill(Qt::black);
        QPainter painter(&screen);
        windowAtGrab = windowPicture();
        painter.drawImage(m_window->mapToGlobal(QPoint(0, 0)), windowAtGrab);
        painter.setClipRegion(stale);
        painter.drawImage(menuArea.topLeft(), menuPicture);
        painter.end();
        *picture = QPixmap::fromImage(screen);
        return true;
    }

    // The main window as it draws itself; drawing it here is no drawing on the screen.
    QImage windowPicture()
    {
        // m_grabbing stays true until the function returns, so the paints that grab() causes are
        // not counted as repaints of the screen.
        const QScopedValueRollback<bool> quiet(m_grabbing, true);
        return m_window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    QRect menuArea;     // on the screen
    QImage menuPicture; // as it was shown
    // It starts as the whole menu area and shrinks as the main window paints parts of it.
    QRegion stale;      // the part of menuArea still showing the menu
    QImage windowAtGrab;
    int grabs = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *widget = qobject_cast<QWidget *>(watched);
        // While a grab is in progress, events are ignored, so they neither record a menu nor
        // shrink stale.
        if (!widget || m_grabbing)
            return false;
        // As a menu hides, its area and picture are stored, and all of its area is marked stale.
        if (event->type() == QEvent::Hide && qobject_cast<QMenu *>(widget)) {
            const QScopedValueRollback<bool> quiet(m_grabbing, true);
            menuArea = widget->geometry();
            menuPicture = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
            stale = menuArea;
        } else if (event->type() == QEvent::Paint && widget->window() == m_window) {
            // A paint inside the main window removes its region, turned into global coordinates,
            // from the stale part.
            stale -= static_cast<QPaintEvent *>(event)->region().translated(widget->mapToGlobal(QPoint(0, 0)));
        }
        // The filter only watches and never consumes an event.
        return false;
    }

private:
    QWidget *m_window;
    bool m_grabbing = false;
};

} // namespace

// Export PNG clicked in its menu: the picture of the screen is taken once the
// menu is gone from it, so the area the user frames shows the window beneath.
TEST_F(ExportTest, PngCaptureFromTheMenuLeavesTheMenuOut)
{
    auto w = openRecording();
    QAction *action = MainWindowProbe::ui(*w)->actionExportPNG;
    QMenu *menu = nullptr;
    // The action's menu is found among the widgets it is shown in; if there are several, the last
    // menu found is used.
    for (QWidget *shown : action->associatedWidgets()) {
        if (auto *m = qobject_cast<QMenu *>(shown))
            menu = m;
    }
    ASSERT_NE(menu, nullptr);
    StaleScreen screen(w.get());
    platform::setScreenGrabber(&screen);

    QImage background;
    // The capture window's own picture, taken as it shows, is what the user would frame.
    const auto poll = whenCaptureWindowShows([&](TransWindow *t) {
        background = t->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QTest::keyClick(t, Qt::Key_Escape);
    });
    // Over the plot, and clicked as a user does.
    menu->popup(P::plot(*w)->mapToGlobal(QPoint(40, 40)));
    ASSERT_TRUE(waitFor([&] { return menu->isVisible(); }, 60000));
    const QPoint item = menu->actionGeometry(action).center();
    QTest::mouseMove(menu, item);
    QTest::mouseClick(menu, Qt::LeftButton, {}, item);
    ASSERT_TRUE(waitFor([&] { return !background.isNull() && !captureWindow(); }, 60000));
    platform::setScreenGrabber(nullptr);
    // Exactly one grab is expected, taken after the menu is gone from the screen.
    EXPECT_EQ(screen.grabs, 1);

    // The menu covered part of the window, which looks otherwise there.
    const QRect area = screen.menuArea;
    ASSERT_FALSE(area.isEmpty());
    const QImage &window = screen.windowAtGrab;
    const QPoint origin = w->mapToGlobal(QPoint(0, 0));
    int menuLike = 0, differing = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb shown = window.pixel(QPoint(x, y) - origin);
            // Counts the menu's pixels that differ from the window beneath it; more than a quarter
            // must differ, to show that the menu really hid something.
            menuLike += screen.menuPicture.pixel(x - area.left(), y - area.top()) != shown;
            // Any pixel of the capture window that differs from the window beneath means the menu
            // was still on the grabbed screen.
            differing += background.pixel(x, y) != shown;
        }
    }
    ASSERT_GT(menuLike, area.width() * area.height() / 4);
    EXPECT_EQ(differing, 0) << "of " << area.width() << "x" << area.height();
}

TEST_F(ExportTest, ShippedWindowsDefaultsStartTheDialogsInTheHomeFolder)
{
    // The shipped settings hold "C:\" for every export folder.
    ASSERT_TRUE(shippedIni().contains("ExportCSVDestPath=C:\\"));
    auto w = openRecording();
    const QString home = QDir::homePath() + QLatin1Char('/');
    ui.saveFile.clear();
    MainWindowProbe::ui(*w)->actionExportPDF->trigger();
    ASSERT_EQ(ui.calls.size(), 1);
    // The shipped "C:\" is replaced with the home folder and a trailing slash.
    EXPECT_EQ(ui.calls[0], QStringLiteral("save:") + home);
    MainWindowProbe::ui(*w)->actionExportExcel->trigger();
    ASSERT_NE(E::folder(*w), nullptr);
    EXPECT_EQ(E::folder(*w)->text(), home);
    E::browse(*w);
    // value(1) gives an empty string if the chooser was not called, so the check fails instead of
    // going out of range.
    EXPECT_EQ(ui.calls.value(1), QStringLiteral("folder:") + home);
    // Nothing of the Windows form is shown in any path field.
    for (QLineEdit *edit : w->findChildren<QLineEdit *>())
        EXPECT_FALSE(edit->text().contains(QLatin1String("C:\\"))) << edit->objectName().toStdString();
}

// Each destination starts where the settings say, and what the session chose
// is in the settings after the exit.
TEST_F(ExportTest, DestinationsComeFromTheSettingsAndGoBackAtExit)
{
    struct Setting
    {
        const char *key;
        // Points to one of ExportProbe's path accessors, so a single table can both read and set
        // each destination.
        QString &(*member)(MainWindow &);
        const char *stored;
        const char *chosen;
    };
    const Setting settings[] = {
        {"ExportPDFDestPath", E::pdfPath, "/stored/plot.pdf", "/chosen/plot.pdf"},
        {"ExportPNGDestPath", E::pngPath, "/stored/area.png", "/chosen/area.png"},
        {"ExportReportDestPath", E::reportPath, "/stored/marks.odt", "/chosen/marks.odt"},
        {"ExportCSVDestPath", E::csvPath, "/stored/csv", "/chosen/csv"},
        {"ExportDIADemDestPath", E::diademPath, "/stored/diadem", "/chosen/diadem"},
    };
    QByteArray ini = shippedIni();
    for (const Setting &s : settings)
        ini = withSetting(ini, s.key, s.stored);
    writeIni(ini);

    auto w = openRecording();
    for (const Setting &s : settings)
        EXPECT_EQ(s.member(*w), QLatin1String(s.stored)) << s.key;
    ui.saveFile.clear();
    ui.folder.clear();
    MainWindowProbe::ui(*w)->actionExportPDF->trigger();
    MainWindowProbe::ui(*w)->actionExportDIADem->trigger();
    // The points answer is Yes, so actionExportDIADem goes on to the folder chooser; the empty
    // folder answer then ends it.
    EXPECT_EQ(ui.calls, (QStringList{"save:/stored/plot.pdf", "points", "folder:/stored/diadem"}));
    MainWindowProbe::ui(*w)->actionExportExcel->trigger();
    EXPECT_EQ(E::folder(*w)->text(), QStringLiteral("/stored/csv"));

    for (const Setting &s : settings)
        s.member(*w) = QLatin1String(s.chosen);
    w->close();
    // Destroying the window writes the settings before they are read back.
    w.reset();
    for (const Setting &s : settings)
        EXPECT_EQ(iniValue(QLatin1String(s.key)), QLatin1String(s.chosen)) << s.key;
}

TEST_F(ExportTest, TextAndDiademAskBeforeWritingOverFilesThatAreThere)
{
    auto w = openRecording();
    const QString t0 = P::curves(*w)[0]->title().text();
    const QString base1 = P::curves(*w)[1]->title().text() + "_Ch1";
    // An empty folder: nothing to ask.
    ui.folder = out.path();
    ui.points = QMessageBox::Yes;
    MainWindowProbe::ui(*w)->actionExportDIADem->trigger();
    ASSERT_TRUE(waitFor([&] { return !w->exports()->channelExportRunning(); }));
    EXPECT_TRUE(ui.replaceAsked.isEmpty());
    ASSERT_TRUE(QFile::exists(out.path() + "/" + base1 + ".tds"));

    // DIAdem again: the files of the first run are named; No writes nothing.
    QTemporaryDir text;
    // One file of the first run is replaced with "old". All four files exist, so all four are
    // named in the question.
    ASSERT_TRUE(testutil::writeFile(out.path() + "/" + base1 + ".tds", "old"));
    ui.replace = false;
    E::diademPath(*w) = QStringLiteral("/former/diadem");
    MainWindowProbe::ui(*w)->actionExportDIADem->trigger();
    // No starts no worker, leaves the file as "old" and keeps the former path.
    EXPECT_FALSE(w->exports()->channelExportRunning());
    ASSERT_EQ(ui.replaceAsked.size(), 1);
    EXPECT_EQ(ui.replaceAsked[0].size(), 4);
    EXPECT_TRUE(ui.replaceAsked[0].contains(base1 + ".tds"));
    EXPECT_EQ(testutil::readFile(out.path() + "/" + base1 + ".tds"), QByteArray("old"));
    EXPECT_EQ(E::diademPath(*w), QStringLiteral("/former/diadem"));
    ui.replace = true;
    MainWindowProbe::ui(*w)->actionExportDIADem->trigger();
    ASSERT_TRUE(waitFor([&] { return !w->exports()->channelExportRunning(); }));
    EXPECT_EQ(ui.replaceAsked.size(), 2);
    // Yes rewrites the file at its full size, 16 x 700 bytes.
    EXPECT_EQ(QFileInfo(out.path() + "/" + base1 + ".tds").size(), 16 * 700);

    // Text: the split files of a curve are named, other files are not.
    for (const QString &name : QStringList{t0 + "_1.txt", t0 + "_x.txt", "notes.txt", t0 + ".txt"})
        ASSERT_TRUE(testutil::writeFile(text.path() + "/" + name, "old"));
    ui.replaceAsked.clear();
    ui.replace = false;
    MainWindowProbe::ui(*w)->actionExportExcel->trigger();
    ui.folder = text.path();
    E::browse(*w);
    E::start(*w);
    EXPECT_FALSE(w->exports()->channelExportRunning());
    EXPECT_EQ(ui.replaceAsked, QList<QStringList>{QStringList{t0 + "_1.txt"}});
    // No: the dialog stays for another folder, and nothing was written.
    EXPECT_TRUE(E::csvDialog(*w)->isVisible());
    EXPECT_EQ(filesIn(text.path()).size(), 4);
    EXPECT_TRUE(withoutDone(ui.messages).isEmpty()) << ui.messages.join('|').toStdString();
    ui.replace = true;
    E::start(*w);
    ASSERT_TRUE(waitFor([&] { return !w->exports()->channelExportRunning(); }));
    EXPECT_EQ(ui.replaceAsked.size(), 2);
    EXPECT_FALSE(E::csvDialog(*w)->isVisible());
    EXPECT_TRUE(QFile::exists(text.path() + "/" + t0 + "_0.txt"));
    // A file with the bare curve name is not part of the export, so it keeps "old".
    EXPECT_EQ(testutil::readFile(text.path() + "/" + t0 + ".txt"), QByteArray("old"));
}

// The area's question, save dialog and boxes are titled as the command is,
// in each language.
TEST(ExportUiQuestion, TheAreaBoxesNameTheirCommandInEveryLanguage)
{
    struct Case { const char *language; const char *title; };
    // Each language is loaded in turn, and the title must follow it.
    for (const Case c : {Case{"ENG", "Export PNG"}, Case{"GER", "Als PNG exportieren"}, Case{"PTB", "Exportar PNG"}}) {
        const testutil::LanguageTexts texts(c.language);
        ASSERT_TRUE(texts.loaded()) << c.language;
        EXPECT_EQ(TransWindow::titleText(), QLatin1String(c.title)) << c.language;
    }
}

// One file: the save dialog's own question. Several: their count and names
// in a sentence of the plural, in each language; the box stays small.
TEST(ExportUiQuestion, NamesOneFileOrCountsSeveralAndKeepsTheBoxSmall)
{
    // The single-file question uses the file dialog's own translated text.
    const QString single = QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?");
    const QString longName = QStringLiteral("Start_") + QString(150, QLatin1Char('m')) + QStringLiteral("_Ch0.tds");
    // A long name is cut to its first 30 characters, an ellipsis and its last 29, which is 60 in
    // all and keeps the "_Ch0.tds" end.
    const QString shortLong = longName.left(30) + QChar(0x2026) + longName.right(29);
    QStringList seven;
    // With seven names, the question shows the first, an ellipsis and the last, which keeps the
    // box small.
    for (int k = 0; k < 7; ++k)
        seven << QStringLiteral("Wave 0_%1.txt").arg(k);
    struct Case
    {
        const char *language;
        QStringList names;
        QString question;
    };
    const Case cases[] = {
        {"ENG", {"Wave 0_0.txt"}, single.arg("Wave 0_0.txt")},
        {"ENG", {longName}, single.arg(shortLong)},
        {"ENG", {"a_0.txt", "b_0.txt"}, "2 files already exist:\na_0.txt\nb_0.txt\nDo you want to replace them?"},
        {"ENG", {"a_0.txt", longName, "c_0.txt"},
         "3 files already exist:\na_0.txt\n" + shortLong + "\nc_0.txt\nDo you want to replace them?"},
        {"ENG", seven,
         QStringLiteral("7 files already exist:\nWave 0_0.txt\n\u2026\nWave 0_6.txt\nDo you want to replace them?")},
        {"GER", seven,
         QStringLiteral("7 Dateien sind bereits vorhanden:\nWave 0_0.txt\n\u2026\nWave 0_6.txt\n"
                        "M\u00f6chten Sie sie ersetzen?")},
        {"PTB", {"a_0.txt", "b_0.txt"},
         QStringLiteral("2 arquivos j\u00e1 existem:\na_0.txt\nb_0.txt\nDeseja substitu\u00ed-los?")},
    };
    for (const Case &c : cases) {
        const testutil::LanguageTexts texts(c.language);
        ASSERT_TRUE(texts.loaded()) << c.language;
        EXPECT_EQ(ExportUi::replaceQuestion(c.names), c.question)
            << c.language << ' ' << c.names.join('|').toStdString();
    }
    EXPECT_EQ(shortLong.size(), 60);
    EXPECT_TRUE(shortLong.endsWith(QStringLiteral("_Ch0.tds")));
}

// The lines per file are typed in the window's convention: a German "1.000"
// is a thousand lines, an English one a single line; a fraction or text is
// refused with the field named and nothing is written.
TEST_F(ExportTest, LinesPerFileAreReadInTheWindowsLanguage)
{
    struct Case
    {
        const char *language;
        const char *typed;
        // Full lines per file are counted for 1200 points: 1000 lines give 2 files (1000 and 200),
        // and 500 lines give 3 files.
        int files; // of the first curve's 1200 points; 0 for a refusal
        const char *refusal;
    };
    const Case cases[] = {
        {"GER", "1.000", 2, nullptr},
        {"PTB", "1.000", 2, nullptr},
        {"ENG", "1,000", 2, nullptr},
        {"ENG", "500", 3, nullptr},
        {"GER", "1,5", 0, "Zeilen je Datei: \"1,5\" ist keine ganze Zahl."},
        {"ENG", "1.5", 0, "Lines per file: \"1.5\" is not a whole number."},
        {"GER", "1.000,5", 0, "Zeilen je Datei: \"1.000,5\" ist keine ganze Zahl."},
        {"ENG", "12x", 0, "Lines per file: \"12x\" is not a number. Please write numbers as in 1,234.5."},
    };
    const QString record = makeRecording(QStringLiteral("rec"), {{3, 1200, true}, {13, 700, true}});
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.typed);
        // Each case sets its language in the settings before the window starts, because the window
        // reads numbers in that language.
        writeIni(withSetting(shippedIni(), "Language", c.language));
        QTemporaryDir to;
        auto w = startWithView();
        w->exports()->setExportUi(&ui);
        w->plotView()->openRecordInPlot(record);
        settle();
        MainWindowProbe::ui(*w)->actionExportExcel->trigger();
        // The default is written as the window writes numbers.
        EXPECT_TRUE(E::defaultLines(*w)->text().startsWith(c.language[0] == 'E' ? QStringLiteral("1,000,000 ")
                                                                                 : QStringLiteral("1.000.000 ")));
        // These two clicks must leave the lines field enabled, as the assertion after them checks.
        E::allPoints(*w)->click();
        E::defaultLines(*w)->click();
        ASSERT_TRUE(E::lines(*w)->isEnabled());
        E::lines(*w)->setText(QLatin1String(c.typed));
        E::tab(*w)->click();
        E::decimalPoint(*w)->click();
        E::folder(*w)->setText(to.path());
        ui.messages.clear();
        E::start(*w);
        ASSERT_TRUE(waitFor([&] { return !w->exports()->channelExportRunning(); }));
        const QString first = P::curves(*w).at(0)->title().text();
        int files = 0;
        // Only files that start with the first curve's title and an underscore are counted.
        for (const QString &name : filesIn(to.path()))
            files += name.startsWith(first + QLatin1Char('_'));
        if (c.refusal) {
            // A refusal is one warning that names the field, and it writes no file at all.
            EXPECT_EQ(ui.messages, QStringList{QString::number(int(QMessageBox::Warning)) + QLatin1Char(':')
                                               + QString::fromUtf8(c.refusal)});
            EXPECT_TRUE(filesIn(to.path()).isEmpty());
        } else {
            EXPECT_EQ(ui.messages, QStringList{info("Tk:Evrin-Viewer:FILES_EXPORTED")});
            EXPECT_EQ(files, c.files);
        }
    }
}
