// The window's own jobs that rewrite the recording it shows (deleting a
// channel with its files, inverting one, writing a derived one: an average or
// a Calculate Channels result) while Mean/Delta, the tracking of all curves
// or one-curve tracking is open: no notice that another window or program
// changed it, the zoom stays, the stored view is kept and the tools show the
// recording as the job left it. The deletion's reads are
// made while its index is already in place and its end not yet reported,
// the moment a tool's read took the job's index for another program's.
#include "analysis_probes.h"
#include "delete_fixture.h"
#include "derived_fixture.h"
#include "modal_driver.h"
#include "plotview_fixture.h"

#include "analysis/markers.h"
#include "plot/openrecording.h"
#include "recording/output/deletefileshandler.h"
#include "store/filestore.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTimer>

#include <cctype>
#include <string>

namespace {

using P = PlotViewProbe;
using D = DerivedProbe;

enum class Job { Deletion, Inversion, Averages, Calculate };
enum class Tool { MeanDelta, TrackingAll, TrackingOne };

const char *jobName(Job job)
{
    switch (job) {
    case Job::Deletion:
        return "deletion";
    case Job::Inversion:
        return "inversion";
    case Job::Averages:
        return "averages";
    case Job::Calculate:
        return "Calculate Channels";
    }
    return "";
}

const char *toolName(Tool tool)
{
    return tool == Tool::MeanDelta ? " with Mean/Delta" : tool == Tool::TrackingAll ? " with tracking" : " with one-curve tracking";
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
        } else if (tool == Tool::TrackingAll) {
            MainWindowProbe::ui(w)->actionMouseTrackingAll->setChecked(true);
        } else {
            // The current, chosen in the legend.
            P::setCheckedAxes(w, {0});
            MainWindowProbe::ui(w)->actionMouseTracking->setChecked(true);
            EXPECT_NE(TrackingProbe::marker(w), nullptr);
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
        } else if (tool == Tool::TrackingAll) {
            EXPECT_TRUE(MainWindowProbe::ui(w)->actionMouseTrackingAll->isChecked());
            EXPECT_EQ(TrackingProbe::markers(w).size(), P::curveCount(w));
            EXPECT_EQ(TrackingProbe::column(w, 1).size(), P::curveCount(w));
        } else {
            // On the current again, whichever place its curve has now.
            EXPECT_TRUE(MainWindowProbe::ui(w)->actionMouseTracking->isChecked());
            ASSERT_NE(TrackingProbe::marker(w), nullptr);
            const int current = P::channels(w).indexOf(0);
            ASSERT_GE(current, 0);
            EXPECT_EQ(TrackingProbe::marker(w)->curve(), P::curves(w).at(current));
            ASSERT_NE(TrackingProbe::oneDialog(w), nullptr);
            EXPECT_TRUE(TrackingProbe::oneDialog(w)->isVisible());
        }
    }

    QString record;
};

// One job a test, so that the jobs run side by side.
class OwnJobs : public OwnJobsTest, public ::testing::WithParamInterface<Job>
{
};

} // namespace

TEST_P(OwnJobs, TheWindowsOwnJobIsNoChangeElsewhere)
{
    const Job job = GetParam();
    for (const Tool tool : {Tool::MeanDelta, Tool::TrackingAll, Tool::TrackingOne}) {
        // The reads that once raced with the job: several runs each.
        for (int run = 0; run < 3; ++run) {
            SCOPED_TRACE(std::string(jobName(job)) + toolName(tool) + " run " + std::to_string(run));
            const QString name = QStringLiteral("own%1%2%3").arg(int(job)).arg(int(tool)).arg(run);
            auto w = openZoomed(name);
            const double lower = axisLower(*w, 20), upper = axisUpper(*w, 20);
            openTool(*w, tool);
            QSignalSpy opened(w->openRecording(), &OpenRecording::opened);
            QSignalSpy addedElsewhere(w->openRecording(), &OpenRecording::channelsAddedElsewhere);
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
                    if (d == D::nameDialog(*w)) {
                        // The name offered is taken.
                        clickButton(d, tk("Tk:Evrin-Viewer:CHOOSE_NAME"));
                        return;
                    }
                    if (d != D::averageDialog(*w)) {
                        d->reject();
                        return;
                    }
                    D::depth(*w)->setValue(4);
                    D::averageCombo(*w)->setCurrentIndex(0);
                    clickButton(d, tk("Tk:Evrin-Viewer:MEAN_VALUE_CALC_BUTTON"));
                };
                D::openAveraging(*w);
                channelsAfter = 3;
                break;
            case Job::Calculate:
                // The power of the current and the voltage, read from
                // the files, its total written as a channel.
                driver.onDialog = [&w](QDialog *d) {
                    if (d == D::namesDialog(*w)) {
                        clickButton(d, tk("Tk:Evrin-Viewer:CHOOSE_NAME"));
                        return;
                    }
                    if (d != D::functionsDialog(*w)) {
                        d->reject();
                        return;
                    }
                    D::power(*w)->click();
                    for (int k = 0; k < D::results(*w)->count(); ++k)
                        D::results(*w)->item(k)->setCheckState(k == 2 ? Qt::Checked : Qt::Unchecked);
                    D::combo1(*w)->setCurrentIndex(0);
                    D::combo2(*w)->setCurrentIndex(1);
                    D::scale1(*w)->setText(QStringLiteral("1"));
                    D::scale2(*w)->setText(QStringLiteral("1"));
                    D::filesRadio(*w)->setChecked(true);
                    clickButton(d, tk("Tk:Evrin-Viewer:FUNCTIONS_START_BUTTON"));
                };
                D::openCalculate(*w);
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
            EXPECT_EQ(addedElsewhere.count(), 0) << "the job's channels taken for another program's";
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

INSTANTIATE_TEST_SUITE_P(Jobs, OwnJobs, ::testing::Values(Job::Deletion, Job::Inversion, Job::Averages, Job::Calculate),
                         [](const ::testing::TestParamInfo<Job> &info) {
                             std::string name;
                             for (const char c : std::string(jobName(info.param)))
                                 if (std::isalnum(static_cast<unsigned char>(c)))
                                     name += c;
                             return name;
                         });
