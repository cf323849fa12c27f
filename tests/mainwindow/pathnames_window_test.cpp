// The window's way to folders named as users and archives name them: a
// recording opened by a double-click in the explorer, its plot exported as
// PDF and PNG (also an area of the screen) and printed to a file there, and
// the folders chosen kept in the
// settings file through the end of the program.
#include "plotview_fixture.h"
#include "capture_fixture.h"

#include "core/inisettings.h"
#include "export/exports.h"
#include "export/exportui.h"
#include "platform/screengrab.h"
#include "common/pathnamecases.h"

#include <QPrinter>

using namespace pathcases;

namespace {

using P = PlotViewProbe;

// The save dialog names the file the test chose; the print dialog picks a
// PDF file.
class ChosenFileUi : public ExportUi
{
public:
    QString saveFile;
    QString printFile;
    QStringList messages;

    QString chooseFolder(QWidget *, const QString &, const QString &) override { return QString(); }
    QString chooseSaveFile(QWidget *, const QString &, const QString &, const QString &) override { return saveFile; }
    QMessageBox::StandardButton askPoints(QWidget *, const QString &, const QString &) override
    {
        return QMessageBox::Yes;
    }
    bool runPrintDialog(QPrinter *printer) override
    {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(printFile);
        return true;
    }
    void message(QWidget *, QMessageBox::Icon icon, const QString &, const QString &text) override
    {
        messages << QString::number(int(icon)) + QLatin1Char(':') + text;
    }
};

using PathWindow = NamedFolderFixture<PlotViewTest>;

TEST_P(PathWindow, TheRecordingNamedOpensAndItsPlotGoesIntoTheFolderNamed)
{
    // The "?" form holds a recording of three channels, the folder named one of two.
    prepare([this](const QString &folder, const QString &name) {
        const QString rec = folder + QLatin1Char('/') + name;
        ASSERT_TRUE(makeFolder(rec));
        ASSERT_TRUE(makeFolder(rec + QStringLiteral(" out")));
        if (folder == sibling())
            WrittenRecording(rec, {{3, 300}, {4, 300}, {5, 300}});
        else
            WrittenRecording(rec, {{3, 300}, {13, 200}});
    });
    const QString rec = named() + QLatin1Char('/') + leaf();
    const QString out = rec + QStringLiteral(" out");

    auto w = startWithView();
    ChosenFileUi ui;
    w->exports()->setExportUi(&ui);
    MessageBoxCloser closer;
    MainWindowProbe::ui(*w)->actionOpenExplorer->trigger();
    doubleClickInExplorer(*w, rec);
    settle();
    ASSERT_TRUE(P::offlineOpen(*w)) << closer.seen.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(P::curveCount(*w), 2);
    EXPECT_EQ(w->openRecording()->folder().indexFile(), rec + QStringLiteral("/Record.dat"));

    ui.saveFile = out + QStringLiteral("/plot.pdf");
    MainWindowProbe::ui(*w)->actionExportPDF->trigger();
    ui.saveFile = out + QStringLiteral("/plot.png");
    MainWindowProbe::ui(*w)->actionExportPDF->trigger();
    ui.printFile = out + QStringLiteral("/printed.pdf");
    MainWindowProbe::ui(*w)->actionPrint->trigger();
    EXPECT_EQ(ui.messages.size(), 2) << ui.messages.join(QLatin1Char('\n')).toStdString();
    for (const QString &m : qAsConst(ui.messages))
        EXPECT_TRUE(m.startsWith(QString::number(int(QMessageBox::Information)))) << m.toStdString();
    EXPECT_TRUE(testutil::readFile(out + QStringLiteral("/plot.pdf")).startsWith("%PDF"));
    EXPECT_TRUE(testutil::readFile(out + QStringLiteral("/printed.pdf")).startsWith("%PDF"));
    EXPECT_EQ(QImage(out + QStringLiteral("/plot.png")).size(), P::plot(*w)->size());

    // An area of the screen saved as PNG.
    QImage screen(200, 150, QImage::Format_RGB32);
    screen.fill(QColor(20, 200, 40));
    platform::FixedScreenGrabber grabber(QPixmap::fromImage(screen));
    platform::setScreenGrabber(&grabber);
    CaptureUi capture;
    capture.file = out + QStringLiteral("/area.png");
    const auto poll = whenCaptureWindowShows([&](TransWindow *t) {
        t->setUi(&capture);
        QTest::mousePress(t, Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseMove(t, QPoint(60, 40));
        QTest::mouseRelease(t, Qt::LeftButton, {}, QPoint(60, 40));
        QTest::keyClick(t, Qt::Key_Escape);
    });
    MainWindowProbe::ui(*w)->actionExportPNG->trigger();
    EXPECT_TRUE(waitFor([&] { return capture.exportedCount > 0 && !captureWindow(); }, 60000));
    platform::setScreenGrabber(nullptr);
    EXPECT_EQ(QImage(capture.file).pixelColor(5, 5), QColor(20, 200, 40));
    EXPECT_TRUE(closer.seen.isEmpty()) << closer.seen.join(QLatin1Char('\n')).toStdString();

    // The folders chosen come back from the settings file as they were.
    w->close();
    w.reset();
    const IniSettings stored(base.path(), QString());
    EXPECT_EQ(stored.nativePathValue(QStringLiteral("ExportPDFDestPath")), out + QStringLiteral("/plot.png"));
    EXPECT_EQ(stored.nativePathValue(QStringLiteral("ExportPNGDestPath")), capture.file);
    EXPECT_EQ(stored.nativePathValue(QStringLiteral("ExplorerPath")), rec);
}

INSTANTIATE_TEST_SUITE_P(Folders, PathWindow, allCases(), caseName);

} // namespace
