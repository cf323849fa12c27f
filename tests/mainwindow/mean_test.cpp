// The mean and delta dialog on a recording written by our own raw-log import.
#include "plotview_fixture.h"

#include "analysis/markerallmean.h"
#include "analysis/meanhandler.h"
#include "recording/format/rawlog.h"
#include "recording/import/rawlogimport.h"
#include "recording/format/rawlogwriter.h"
#include "recording/output/recordingoutput.h"

#include <QGroupBox>
#include <QLabel>
#include <QElapsedTimer>
#include <QPointer>

struct MeanProbe
{
    static QDialog *dialog(MainWindow &w) { return w.analysisTools()->m_meanDialog; }
    static bool open(MainWindow &w) { return w.analysisTools()->m_meanDialogOpen; }
    static QVector<MarkerAllMean *> markers(MainWindow &w) { return w.analysisTools()->m_meanMarkers; }
    static QVector<int> rows(MainWindow &w) { return w.analysisTools()->m_meanRowChannels; }
    static QStringList texts(const QVector<QLabel *> &labels)
    {
        QStringList out;
        for (QLabel *l : labels)
            out << l->text();
        return out;
    }
    static QStringList starts(MainWindow &w) { return texts(w.analysisTools()->m_meanStartLabels); }
    static QStringList ends(MainWindow &w) { return texts(w.analysisTools()->m_meanEndLabels); }
    static QStringList results(MainWindow &w) { return texts(w.analysisTools()->m_meanResultLabels); }
    static int calculations(MainWindow &w) { return w.analysisTools()->m_meanCalculations; }
    static MeanHandler *handler(MainWindow &w) { return w.analysisTools()->m_meanHandler; }
    static void setPause(MainWindow &w, int ms) { w.analysisTools()->m_meanFinishPause = ms; }
};

namespace {

using P = PlotViewProbe;

class MeanDialogTest : public PlotViewTest
{
protected:
    // Channels in V, Ah and A; samples every second: V 1, 2, 3, 4, 5, the
    // current 1 A, the charge 0.
    QString importRecording()
    {
        const QString folder = recordings.path() + QStringLiteral("/mean");
        EXPECT_TRUE(QDir().mkpath(folder));
        recording::RawLogWriter log;
        log.time(2013, 7, 4, 9, 0, 0);
        const char *units[] = {"V", "Ah", "A"};
        for (int c = 0; c < 3; ++c)
            log.scale(c, 1, 1000, units[c]);
        for (int i = 0; i < 5; ++i) {
            const std::uint32_t tick = std::uint32_t(i) * recording::kTicksPerSecond;
            log.sample(0, (i + 1) * 1000, 0, tick);
            log.sample(1, 0, 0, tick);
            log.sample(2, 1000, 0, tick);
        }
        const QString logPath = recordings.path() + QStringLiteral("/EVREC.LOG");
        EXPECT_TRUE(log.save(logPath.toStdString()));
        recording::RecordingOutput out;
        EXPECT_TRUE(out.setDestination(folder.toStdString()));
        recording::RawLogImport job(out);
        QStringList words = {"Current", "Voltage", "Temperature", "Charge", "Discharge", "Total",
                             "Effective", "Phase", "Frequency", "Type"};
        job.setColumnWords(words);
        job.setLanguage("ENG");
        const auto result = job.run(logPath.toStdString());
        EXPECT_FALSE(result.writerFailed || result.readError);
        return folder + QStringLiteral("/Record.dat");
    }

    std::unique_ptr<MainWindow> openMeanDialog()
    {
        auto w = startWithView();
        w->plotView()->openRecordInPlot(importRecording());
        settle();
        EXPECT_EQ(P::curveCount(*w), 3);
        MeanProbe::setPause(*w, 0);
        MainWindowProbe::ui(*w)->actionMean->setEnabled(true);
        MainWindowProbe::ui(*w)->actionMean->trigger();
        settle();
        return w;
    }

    void click(MainWindow &w, double x)
    {
        QWidget *canvas = P::plot(w)->canvas();
        const QPoint pos(int(P::plot(w)->transform(20, x)) + 2, canvas->height() / 2);
        mouse(canvas, QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton);
        mouse(canvas, QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton);
        mouse(canvas, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
    }
    double sampleX(MainWindow &w, int curve, int i) { return P::curves(w).at(curve)->sample(i).x(); }
};

} // namespace

TEST_F(MeanDialogTest, RowsForTheCurvesNotInAmpereHours)
{
    writeIni(withSetting(shippedIni(), "Language", "GER"));
    auto w = openMeanDialog();
    ASSERT_TRUE(MeanProbe::open(*w));
    QDialog *dialog = MeanProbe::dialog(*w);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->windowFlags() & Qt::Tool);
    EXPECT_EQ(MeanProbe::rows(*w), QVector<int>({0, 2}));
    ASSERT_EQ(MeanProbe::markers(*w).size(), 2);
    EXPECT_TRUE(MeanProbe::markers(*w).at(0)->isPrimary());
    EXPECT_FALSE(MeanProbe::markers(*w).at(1)->isPrimary());
    EXPECT_EQ(MeanProbe::results(*w), QStringList({"-", "-", "-", "-", "-"}));
    QStringList labels;
    for (QLabel *l : dialog->findChildren<QLabel *>())
        labels << l->text();
    for (const char *name : {"Laden", "Entladen", "Bilanz"})
        EXPECT_TRUE(labels.contains(QLatin1String(name))) << name;
    EXPECT_FALSE(labels.contains(QStringLiteral("Charge")));
    // The name column lists the mean rows only: two swatches, no Ah curve.
    EXPECT_EQ(labels.count(QStringLiteral("   ")), 2) << labels.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(labels.contains(P::curves(*w).at(2)->title().text()));

    // Closing removes the markers.
    dialog->close();
    EXPECT_FALSE(MeanProbe::open(*w));
    EXPECT_TRUE(MeanProbe::markers(*w).isEmpty());
}

TEST_F(MeanDialogTest, TwoClicksGiveTheMeansAndTheChargeOnce)
{
    auto w = openMeanDialog();
    ASSERT_EQ(MeanProbe::markers(*w).size(), 2);
    const double x1 = sampleX(*w, 0, 1), x2 = sampleX(*w, 0, 2);
    click(*w, x1);
    EXPECT_EQ(MeanProbe::calculations(*w), 0);
    EXPECT_NE(MeanProbe::starts(*w).at(0), QStringLiteral("-"));
    // The current channel's start also goes to the three charge rows.
    EXPECT_EQ(MeanProbe::starts(*w).at(4), MeanProbe::starts(*w).at(1));

    click(*w, x2);
    EXPECT_EQ(MeanProbe::calculations(*w), 1);
    // Samples at 1 s and 2 s: (2 + 3) / 2.
    EXPECT_EQ(MeanProbe::results(*w).at(0), QStringLiteral("2.50000000 V"));
    ASSERT_TRUE(waitFor([&] { return MeanProbe::handler(*w) == nullptr; }));
    // 1 A over one step of one second, every increment counted.
    EXPECT_EQ(MeanProbe::results(*w).at(1), QStringLiteral("1 A"));
    EXPECT_EQ(MeanProbe::results(*w).mid(2), QStringList({"0.000277778 Ah", "- Ah", "0.000277778 Ah"}));
    EXPECT_EQ(MeanProbe::calculations(*w), 1);

    // A third click starts a new interval.
    click(*w, sampleX(*w, 0, 3));
    EXPECT_EQ(MeanProbe::calculations(*w), 1);
    EXPECT_EQ(MeanProbe::ends(*w).at(0), QStringLiteral("-"));
    EXPECT_EQ(MeanProbe::results(*w), QStringList({"-", "-", "-", "-", "-"}));
    EXPECT_EQ(MeanProbe::markers(*w).at(0)->timeMarkerCount(), 1);
}

TEST_F(MeanDialogTest, AnUnreadablePartShowsDashesAndSaysWhich)
{
    auto w = openMeanDialog();
    const QString folder = recordings.path() + QStringLiteral("/mean/");
    const QStringList parts = QDir(folder).entryList({QStringLiteral("CHANNEL_2.0_*")}, QDir::Files);
    ASSERT_EQ(parts.size(), 1);
    ASSERT_TRUE(QFile::rename(folder + parts.first(), folder + QStringLiteral("away")));
    MessageBoxCloser boxes;
    click(*w, sampleX(*w, 0, 1));
    click(*w, sampleX(*w, 0, 2));
    EXPECT_EQ(MeanProbe::results(*w).at(0), QStringLiteral("2.50000000 V"));
    ASSERT_TRUE(waitFor([&] { return MeanProbe::handler(*w) == nullptr && !boxes.seen.isEmpty(); }));
    EXPECT_EQ(MeanProbe::results(*w).mid(1), QStringList({"-", "-", "-", "-"}));
    ASSERT_EQ(boxes.seen.size(), 1);
    EXPECT_TRUE(boxes.seen.first().endsWith(folder + parts.first())) << boxes.seen.first().toStdString();
}

TEST_F(MeanDialogTest, ClosingTheWindowDuringACalculationEndsAndFreesTheWorker)
{
    auto w = openMeanDialog();
    // The worker lingers after its job, so the window goes before the finish
    // arrives; closing does not wait out the pause.
    MeanProbe::setPause(*w, 60000);
    click(*w, sampleX(*w, 0, 1));
    click(*w, sampleX(*w, 0, 2));
    QPointer<MeanHandler> handler = MeanProbe::handler(*w);
    ASSERT_FALSE(handler.isNull());
    ASSERT_TRUE(waitFor([&] { return handler->isRunning(); }));
    QElapsedTimer closing;
    closing.start();
    w.reset();
    EXPECT_TRUE(handler.isNull());
    EXPECT_LT(closing.elapsed(), 30000);
}
