// The window's own jobs that rewrite the recording it shows (deleting a
// channel with its files, inverting one, writing a derived one) while
// Mean/Delta or the tracking of all curves is open: no notice that another
// window or program changed it, the zoom stays, the stored view is kept and
// the tools show the recording as the job left it. The deletion's reads are
// made while its index is already in place and its end not yet reported,
// the moment a tool's read took the job's index for another program's.
#include "analysis_probes.h"
#include "delete_fixture.h"
#include "derived_fixture.h"
#include "modal_driver.h"
#include "plotview_fixture.h"

#include "plot/openrecording.h"
#include "recording/output/deletefileshandler.h"
#include "store/filestore.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTimer>

namespace {

using P = PlotViewProbe;
using D = DerivedProbe;

enum class Job { Deletion, Inversion, Averages };
enum class Tool { MeanDelta, TrackingAll };

const char *jobName(Job job)
{
    return job == Job::Deletion ? "deletion" : job == Job::Inversion ? "inversion" : "averages";
}

void clickButton(QWidget *parent, const QString &text)
{
    for (QPushButton *b : parent->findChildren<QPushButton *>())
        if (b->text() == text) {
            b->click();
            return;
        }
    ADD_FAILURE() << "no button " << text.toStdString();
}

class OwnJobsTest : public PlotViewTest
{
protected:
    // A current (channel 0, 1 A) and a voltage (channel 1, 10..14 V), ten samples a second.
    std::unique_ptr<MainWindow> openZoomed(const QString &name)
    {
        record = importCurrentAndVoltage(
            name, QDateTime(QDate(2013, 7, 4), QTime(9, 0), Qt::UTC), 600,
            [](long long i) { return std::uint32_t(i * recording::kTicksPerSecond / 10); },
            [](int channel, long long i) { return std::int32_t(channel == 0 ? 1000 : 10000 + (i % 5) * 1000); });
        auto w = startWithView();
        w->plotView()->openRecordInPlot(record);
        settle();
        EXPECT_EQ(P::channels(*w), (QList<int>{0, 1}));
        D::setPauses(*w, 0);
        MeanProbe::setPause(*w, 0);
        QWidget *timeAxis = P::plot(*w)->axisWidget(20);
        const double whole = axisUpper(*w, 20) - axisLower(*w, 20);
        for (int i = 0; i < 4; ++i)
            wheel(timeAxis, -120);
        waitForAxisFollow(*w);
        EXPECT_LT(axisUpper(*w, 20) - axisLower(*w, 20), whole * 0.8);
        return w;
    }

    static void openTool(MainWindow &w, Tool tool)
    {
        if (tool == Tool::MeanDelta) {
            MainWindowProbe::ui(w)->actionMean->setEnabled(true);
            MainWindowProbe::ui(w)->actionMean->trigger();
        } else {
            MainWindowProbe::ui(w)->actionMouseTrackingAll->setChecked(true);
        }
        settle();
    }

    // The tool is open on the curves shown now.
    static void expectToolFollows(MainWindow &w, Tool tool)
    {
        if (tool == Tool::MeanDelta) {
            EXPECT_TRUE(MeanProbe::open(w));
            ASSERT_NE(MeanProbe::dialog(w), nullptr);
            EXPECT_TRUE(MeanProbe::dialog(w)->isVisible());
            // One row per curve that is no charge.
            EXPECT_EQ(MeanProbe::rows(w).size(), P::curveCount(w));
        } else {
            EXPECT_TRUE(MainWindowProbe::ui(w)->actionMouseTrackingAll->isChecked());
            EXPECT_EQ(TrackingProbe::markers(w).size(), P::curveCount(w));
            EXPECT_EQ(TrackingProbe::column(w, 1).size(), P::curveCount(w));
        }
    }

    QString record;
};

} // namespace

TEST_F(OwnJobsTest, TheWindowsOwnJobIsNoChangeElsewhere)
{
    for (const Job job : {Job::Deletion, Job::Inversion}) {
        for (const Tool tool : {Tool::MeanDelta, Tool::TrackingAll}) {
            // The reads that once raced with the job: several runs each.
            for (int run = 0; run < 3; ++run) {
                SCOPED_TRACE(std::string(jobName(job)) + (tool == Tool::MeanDelta ? " with Mean/Delta" : " with tracking")
                             + " run " + std::to_string(run));
                const QString name = QStringLiteral("own%1%2%3").arg(int(job)).arg(int(tool)).arg(run);
                auto w = openZoomed(name);
                const double lower = axisLower(*w, 20), upper = axisUpper(*w, 20);
                openTool(*w, tool);
                QSignalSpy opened(w->openRecording(), &OpenRecording::opened);
                const store::FileIdentity before = store::identityOf(record);

                // Reads as the tools make them while the job runs, once its
                // index is in place (before its end is reported).
                int readsWhileCommitted = 0, refused = 0;
                QTimer reader;
                QObject::connect(&reader, &QTimer::timeout, w.get(), [&] {
                    if (opened.count() > 0 || store::identityOf(record) == before)
                        return;
                    ++readsWhileCommitted;
                    refused += w->plotView()->readCurves() ? 0 : 1;
                    refused += w->openRecording()->unchanged() ? 0 : 1;
                    QWidget *canvas = P::plot(*w)->canvas();
                    mouse(canvas, QEvent::MouseMove, canvas->rect().center(), Qt::NoButton, Qt::NoButton);
                });
                reader.start(2);

                ModalDriver driver;
                driver.answer = QMessageBox::Yes;
                int channelsAfter = 2;
                switch (job) {
                case Job::Deletion:
                    // The voltage goes with its files; the report waits its
                    // pause with the new index in place.
                    P::setCheckedAxes(*w, {1});
                    MainWindowProbe::ui(*w)->actionDeleteCurves->trigger();
                    channelsAfter = 1;
                    break;
                case Job::Inversion:
                    P::applyPolarity(*w, {false, true});
                    break;
                case Job::Averages:
                    driver.onDialog = [&w](QDialog *d) {
                        if (d != D::averageDialog(*w)) {
                            d->reject();
                            return;
                        }
                        D::depth(*w)->setValue(4);
                        D::averageCombo(*w)->setCurrentIndex(0);
                        clickButton(d, tk("Tk:Evrin-Viewer:MEAN_VALUE_CALC_BUTTON"));
                        if (d->isVisible())
                            d->reject();
                    };
                    D::openAveraging(*w);
                    channelsAfter = 3;
                    break;
                }
                ASSERT_TRUE(waitFor([&] { return opened.count() > 0; }, 60000)) << driver.boxes.join('\n').toStdString();

                settle();
                QTest::qWait(50);
                settle();
                reader.stop();

                EXPECT_FALSE(driver.boxes.join('\n').contains(QStringLiteral("replaced or changed")))
                    << driver.boxes.join('\n').toStdString();
                EXPECT_EQ(refused, 0) << "of " << readsWhileCommitted << " reads";
                if (job == Job::Deletion)
                    EXPECT_GT(readsWhileCommitted, 0) << "no read between the index's replacement and the report";
                EXPECT_EQ(opened.count(), 1);
                EXPECT_TRUE(w->openRecording()->unchanged());
                EXPECT_EQ(w->openRecording()->channelCount(), channelsAfter);
                // The zoom stays.
                EXPECT_DOUBLE_EQ(axisLower(*w, 20), lower);
                EXPECT_DOUBLE_EQ(axisUpper(*w, 20), upper);
                ASSERT_NE(P::config(*w), nullptr) << "the stored view was dropped";
                EXPECT_DOUBLE_EQ(P::config(*w)->xMin(), lower);
                expectToolFollows(*w, tool);
                w->close();
                w.reset();
                QDir(recordings.path() + QLatin1Char('/') + name).removeRecursively();
            }
        }
    }
}
