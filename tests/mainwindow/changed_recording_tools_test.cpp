// Every tool that reads the recording, started after another program (a
// process of its own, the recordingchanger helper) replaced it, inverted a
// channel or deleted one: the tool ends with the notice that the recording
// was replaced or changed, says nothing else, writes and shows no result,
// and the view shows the recording as it is now. A channel added elsewhere
// changes nothing read: no notice, the view stays, the channel is listed.
#include "analysis_probes.h"
#include "can_fixture.h"
#include "derived_fixture.h"
#include "modal_driver.h"
#include "plotview_fixture.h"

#include "analysis/analysistools.h"
#include "can/cantools.h"
#include "export/exports.h"
#include "export/exportui.h"
#include "mathtool/mathtool.h"
#include "mathtool/mathtoollauncher.h"
#include "plot/channeldialogs.h"
#include "plot/curvedeletion.h"
#include "plot/openrecording.h"
#include "recording/format/rawlog.h"
#include "recording/loading/recorddata.h"

#include <QListWidget>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QSpinBox>

#include <cctype>
#include <tuple>

namespace {

using P = PlotViewProbe;
using D = DerivedProbe;

// Folders and files of the exports, and every message they show.
class QuietExportUi : public ExportUi
{
public:
    QString folder, saveFile, printFile;
    QStringList messages;
    int asked = 0; // points and folders asked for
    QString chooseFolder(QWidget *, const QString &, const QString &) override
    {
        ++asked;
        return folder;
    }
    QString chooseSaveFile(QWidget *, const QString &, const QString &, const QString &) override { return saveFile; }
    QMessageBox::StandardButton askPoints(QWidget *, const QString &, const QString &) override
    {
        ++asked;
        return QMessageBox::Yes;
    }
    bool runPrintDialog(QPrinter *printer) override
    {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(printFile);
        return true;
    }
    void message(QWidget *, QMessageBox::Icon, const QString &, const QString &text) override { messages << text; }
    bool askReplace(QWidget *, const QString &, const QStringList &) override { return true; }
};

enum class Change { Replaced, Inverted, Deleted, Added };

const char *changeName(Change change)
{
    switch (change) {
    case Change::Replaced:
        return "replaced";
    case Change::Inverted:
        return "inverted";
    case Change::Deleted:
        return "deleted";
    case Change::Added:
        return "added";
    }
    return "?";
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

} // namespace

class ChangedRecordingToolsTest;

struct ToolCase
{
    const char *name;
    // Starts the tool as the user does; the modal dialogs go through the driver.
    std::function<void(ChangedRecordingToolsTest &, MainWindow &, ModalDriver &)> run;
    // Nothing of a result: no file, no calculation, no curve.
    std::function<void(ChangedRecordingToolsTest &, MainWindow &)> expectNothing;
    // A job of the window that rewrites the recording, which it shows again.
    bool rewrites = false;
};

class ChangedRecordingToolsTest : public PlotViewTest
{
public:
    static const std::vector<ToolCase> &tools();

protected:
    // A current (channel 0, 1 A) and a voltage (channel 1, 10..14 V), ten samples a second.
    std::unique_ptr<MainWindow> openRecording()
    {
        record = importCurrentAndVoltage(
            QStringLiteral("tools"), QDateTime(QDate(2013, 7, 4), QTime(9, 0), Qt::UTC), 600,
            [](long long i) { return std::uint32_t(i * recording::kTicksPerSecond / 10); },
            [](int channel, long long i) { return std::int32_t(channel == 0 ? 1000 : 10000 + (i % 5) * 1000); });
        folder = QFileInfo(record).absolutePath();
        auto w = startWithView();
        w->exports()->setExportUi(&exportUi);
        w->canTools()->setCanUi(&canUi);
        w->plotView()->openRecordInPlot(record);
        settle();
        EXPECT_EQ(P::channels(*w), (QList<int>{0, 1}));
        D::setPauses(*w, 0);
        MeanProbe::setPause(*w, 0);
        EXPECT_TRUE(out.isValid());
        exportUi.folder = out.path();
        exportUi.saveFile = out.path() + QStringLiteral("/plot.pdf");
        exportUi.printFile = out.path() + QStringLiteral("/printed.pdf");
        canUi.files = {{out.path() + QStringLiteral("/trace.dbc")}};
        return w;
    }

    void change(MainWindow &w, Change how)
    {
        QStringList arguments;
        const QString voltageStem = QString::fromStdString(w.openRecording()->index().partStem(1));
        switch (how) {
        case Change::Replaced:
            arguments = QStringList{QStringLiteral("import"), folder, QStringLiteral("7"), QStringLiteral("300"),
                         QStringLiteral("200")};
            break;
        case Change::Inverted:
            arguments = QStringList{QStringLiteral("invert"), folder, voltageStem};
            break;
        case Change::Deleted:
            arguments = QStringList{QStringLiteral("delete"), folder, voltageStem, QStringLiteral("1")};
            break;
        case Change::Added:
            arguments = QStringList{QStringLiteral("add"), folder};
            break;
        }
        QProcess other;
        other.setProcessChannelMode(QProcess::MergedChannels);
        other.start(QStringLiteral(EVRIN_RECORDING_CHANGER), arguments);
        ASSERT_TRUE(other.waitForStarted(60000));
        ASSERT_TRUE(other.waitForFinished(120000));
        ASSERT_EQ(other.exitCode(), 0) << other.readAll().constData();
        indexAfterChange = testutil::readFile(record);
    }

    // One tool after one change; the window goes at the end, whatever failed.
    void runCase(const ToolCase &tool, Change how)
    {
        current = how;
        auto w = openRecording();
        struct Cleanup
        {
            ChangedRecordingToolsTest *t;
            std::unique_ptr<MainWindow> &w;
            ~Cleanup()
            {
                t->exportUi.messages.clear();
                t->exportUi.asked = 0;
                t->canUi.messages.clear();
                w->close();
                w.reset();
                QDir(t->out.path()).removeRecursively();
                QDir().mkpath(t->out.path());
                QDir(t->recordings.path() + QStringLiteral("/tools")).removeRecursively();
            }
        } cleanup{this, w};
        ASSERT_TRUE(w->openRecording()->unchanged());
        QSignalSpy inverting(w->openRecording(), &OpenRecording::inversionStarted);
        QSignalSpy opened(w->openRecording(), &OpenRecording::opened);
        change(*w, how);
        ModalDriver driver;
        tool.run(*this, *w, driver);
        if (how == Change::Added) {
            // The tool works on the recording as it is: no notice, and no
            // reopening but after a job of its own that rewrote it.
            if (tool.rewrites)
                EXPECT_TRUE(waitFor([&] { return opened.count() > 0; }, 20000));
            settle();
            QTest::qWait(50);
            settle();
            EXPECT_FALSE(driver.boxes.join('\n').contains(QStringLiteral("replaced or changed")))
                << driver.boxes.join('\n').toStdString();
            EXPECT_EQ(opened.count(), tool.rewrites ? 1 : 0);
            EXPECT_TRUE(w->openRecording()->unchanged());
            EXPECT_TRUE(w->openRecording()->index().channelNameList().contains(QStringLiteral("Power")));
            return;
        }
        const bool told = waitFor(
            [&] {
                return driver.boxes.join('\n').contains(QStringLiteral("replaced or changed by another window"))
                       && w->openRecording()->unchanged();
            },
            20000);
        ASSERT_TRUE(told) << driver.boxes.join('\n').toStdString();
        settle();
        // The notice and nothing else; no box of the tool's own.
        EXPECT_EQ(driver.boxes.size(), 1) << driver.boxes.join('\n').toStdString();
        EXPECT_TRUE(exportUi.messages.isEmpty()) << exportUi.messages.join('\n').toStdString();
        EXPECT_TRUE(canUi.messages.isEmpty()) << canUi.messages.join('\n').toStdString();
        tool.expectNothing(*this, *w);
        EXPECT_EQ(inverting.count(), 0);
        // The view shows the recording as it is now.
        const QList<int> shown = P::channels(*w);
        if (how == Change::Replaced)
            EXPECT_EQ(shown, QList<int>{7});
        else if (how == Change::Deleted)
            EXPECT_EQ(shown, QList<int>{0});
        else
            EXPECT_TRUE(shown.contains(0) && shown.contains(1)) << shown.size();
    }

    QString record, folder;
    Change current = Change::Replaced;
    QByteArray indexAfterChange;
    QTemporaryDir out;
    QuietExportUi exportUi;
    ScriptedCanUi canUi;
};

const std::vector<ToolCase> &ChangedRecordingToolsTest::tools()
{
    const auto outputNone = [](ChangedRecordingToolsTest &t, MainWindow &) {
        EXPECT_TRUE(QDir(t.out.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
            << QDir(t.out.path()).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();
    };
    const auto noNewChannel = [](ChangedRecordingToolsTest &t, MainWindow &w) {
        EXPECT_EQ(testutil::readFile(t.record), t.indexAfterChange) << "a channel went into the recording";
        EXPECT_EQ(D::job(w), nullptr);
    };
    static const std::vector<ToolCase> tools = {
        {"Mean/Delta",
         [](ChangedRecordingToolsTest &, MainWindow &w, ModalDriver &) {
             MainWindowProbe::ui(w)->actionMean->setEnabled(true);
             MainWindowProbe::ui(w)->actionMean->trigger();
             QApplication::processEvents();
             QWidget *canvas = P::plot(w)->canvas();
             for (int i : {100, 200}) {
                 const QPoint pos(int(P::plot(w)->transform(20, P::curves(w).at(0)->sample(i).x())) + 2,
                                  canvas->height() / 2);
                 mouse(canvas, QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton);
                 mouse(canvas, QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton);
                 mouse(canvas, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
             }
         },
         [](ChangedRecordingToolsTest &, MainWindow &w) {
             EXPECT_EQ(MeanProbe::calculations(w), 0);
             EXPECT_EQ(MeanProbe::handler(w), nullptr);
         }},
        {"tracking",
         [](ChangedRecordingToolsTest &, MainWindow &w, ModalDriver &) {
             TrackingProbe::setCheckedAxes(w, {0});
             MainWindowProbe::ui(w)->actionMouseTracking->setChecked(true);
         },
         [](ChangedRecordingToolsTest &, MainWindow &w) {
             EXPECT_FALSE(MainWindowProbe::ui(w)->actionMouseTracking->isChecked());
             EXPECT_EQ(TrackingProbe::marker(w), nullptr);
         }},
        {"tracking of all curves",
         [](ChangedRecordingToolsTest &, MainWindow &w, ModalDriver &) {
             MainWindowProbe::ui(w)->actionMouseTrackingAll->setChecked(true);
         },
         [](ChangedRecordingToolsTest &, MainWindow &w) {
             EXPECT_FALSE(MainWindowProbe::ui(w)->actionMouseTrackingAll->isChecked());
             EXPECT_TRUE(TrackingProbe::markers(w).isEmpty());
         }},
        {"tracking report",
         [](ChangedRecordingToolsTest &t, MainWindow &w, ModalDriver &) {
             w.analysisTools()->setReportFileChooser(
                 [&t](const QString &) { return t.out.path() + QStringLiteral("/report.odt"); });
             w.exports()->exportReportClicked();
         },
         outputNone},
        {"text export",
         [](ChangedRecordingToolsTest &, MainWindow &w, ModalDriver &) {
             MainWindowProbe::ui(w)->actionExportExcel->trigger();
             QApplication::processEvents();
             QPushButton *browse = nullptr, *start = nullptr;
             for (QWidget *top : QApplication::topLevelWidgets()) {
                 browse = browse ? browse : top->findChild<QPushButton *>(QStringLiteral("csvExportBrowse"));
                 start = start ? start : top->findChild<QPushButton *>(QStringLiteral("csvExportStart"));
             }
             ASSERT_TRUE(browse && start);
             browse->click();
             start->click();
         },
         outputNone},
        {"DIAdem export",
         [](ChangedRecordingToolsTest &, MainWindow &w, ModalDriver &) {
             MainWindowProbe::ui(w)->actionExportDIADem->trigger();
         },
         outputNone},
        {"ASC export",
         [](ChangedRecordingToolsTest &, MainWindow &w, ModalDriver &) {
             MainWindowProbe::ui(w)->actionExportASC->trigger();
         },
         outputNone},
        {"PDF export",
         [](ChangedRecordingToolsTest &, MainWindow &w, ModalDriver &) {
             MainWindowProbe::ui(w)->actionExportPDF->trigger();
         },
         outputNone},
        {"print",
         [](ChangedRecordingToolsTest &, MainWindow &w, ModalDriver &) {
             MainWindowProbe::ui(w)->actionPrint->trigger();
         },
         outputNone},
        {"Calculate Channels",
         [](ChangedRecordingToolsTest &, MainWindow &w, ModalDriver &driver) {
             driver.onDialog = [&w](QDialog *d) {
                 if (d != D::functionsDialog(w)) {
                     d->reject();
                     return;
                 }
                 D::charge(w)->click();
                 for (int k = 0; k < D::results(w)->count(); ++k)
                     D::results(w)->item(k)->setCheckState(k == 2 ? Qt::Checked : Qt::Unchecked);
                 D::combo1(w)->setCurrentIndex(0);
                 D::scale1(w)->setText(QStringLiteral("1"));
                 D::filesRadio(w)->setChecked(true);
                 clickButton(d, tk("Tk:Evrin-Viewer:FUNCTIONS_START_BUTTON"));
                 if (d->isVisible())
                     d->reject();
             };
             D::openCalculate(w);
         },
         noNewChannel},
        {"averages",
         [](ChangedRecordingToolsTest &, MainWindow &w, ModalDriver &driver) {
             driver.onDialog = [&w](QDialog *d) {
                 if (d != D::averageDialog(w)) {
                     d->reject();
                     return;
                 }
                 D::depth(w)->setValue(4);
                 D::averageCombo(w)->setCurrentIndex(0);
                 clickButton(d, tk("Tk:Evrin-Viewer:MEAN_VALUE_CALC_BUTTON"));
                 if (d->isVisible())
                     d->reject();
             };
             D::openAveraging(w);
         },
         noNewChannel},
        {"math tool",
         [](ChangedRecordingToolsTest &, MainWindow &w, ModalDriver &) {
             MainWindowProbe::ui(w)->actionEvrinMathTool->trigger();
         },
         [](ChangedRecordingToolsTest &, MainWindow &w) {
             // It offers the channels of the recording as it is now, or none.
             for (const MathToolChannelInfo &info : D::mathTool(w)->channelList())
                 for (const QString &file : info.partFiles)
                     EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
             D::mathTool(w)->hide();
         }},
        {"deletion",
         [](ChangedRecordingToolsTest &t, MainWindow &w, ModalDriver &) {
             // After an addition it deletes from the recording as it is.
             EXPECT_EQ(w.plotView()->curveDeletion()->startDeleteFiles(
                           {P::titles(w).at(0)}, {QStringLiteral("A")}, {QStringLiteral("CHANNEL_0")}, {0}),
                       t.current == Change::Added);
         },
         noNewChannel, true},
        {"inversion",
         [](ChangedRecordingToolsTest &, MainWindow &w, ModalDriver &driver) {
             driver.answer = QMessageBox::Yes;
             P::applyPolarity(w, {true, false});
         },
         noNewChannel, true},
    };

    return tools;
}

// Every tool after every change, each pair a test of its own, so that the
// table's windows can be run by several processes side by side.
class ChangedRecordingToolsTable : public ChangedRecordingToolsTest,
                                   public testing::WithParamInterface<std::tuple<Change, int>>
{
};

TEST_P(ChangedRecordingToolsTable, EveryToolEndsWithTheNoticeAndNoResult)
{
    const Change how = std::get<0>(GetParam());
    const ToolCase &tool = tools().at(std::get<1>(GetParam()));
    SCOPED_TRACE(std::string(tool.name) + " after the recording was " + changeName(how));
    runCase(tool, how);
}

INSTANTIATE_TEST_SUITE_P(
    Tools, ChangedRecordingToolsTable,
    testing::Combine(testing::Values(Change::Replaced, Change::Inverted, Change::Deleted, Change::Added),
                     testing::Range(0, int(ChangedRecordingToolsTest::tools().size()))),
    [](const testing::TestParamInfo<std::tuple<Change, int>> &info) {
        std::string name;
        for (const char *c = ChangedRecordingToolsTest::tools().at(std::get<1>(info.param)).name; *c; ++c)
            if (std::isalnum(static_cast<unsigned char>(*c)))
                name += *c;
        return name + "_" + changeName(std::get<0>(info.param));
    });

// Exit after another program changed the recording shown: the window closes,
// with no notice and no reopening, and stores no view into a recording that
// was rewritten.
TEST_F(ChangedRecordingToolsTest, ExitAfterAChangeElsewhereExits)
{
    for (const Change how : {Change::Replaced, Change::Inverted, Change::Deleted, Change::Added}) {
        SCOPED_TRACE(changeName(how));
        auto w = openRecording();
        change(*w, how);
        QSignalSpy opened(w->openRecording(), &OpenRecording::opened);
        ModalDriver driver;
        // A load asked just before (a wheel step's, a tool's) noticed the
        // change; an addition changed nothing read.
        EXPECT_EQ(w->openRecording()->unchanged(), how == Change::Added);
        EXPECT_TRUE(w->close());
        settle();
        QTest::qWait(50);
        EXPECT_FALSE(w->isVisible());
        EXPECT_TRUE(driver.boxes.isEmpty()) << driver.boxes.join('\n').toStdString();
        EXPECT_EQ(opened.count(), 0);
        w.reset();
        // After an addition the view shown is still the recording's.
        if (how != Change::Added)
            EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/Config.ini")));
        QDir(recordings.path() + QStringLiteral("/tools")).removeRecursively();
    }
}

// A zoomed view while another program adds a channel: the next wheel step
// keeps the zoom and the curves, tells nothing, and the new channel is
// listed in the document.
TEST_F(ChangedRecordingToolsTest, AnAdditionElsewhereKeepsTheZoom)
{
    auto w = openRecording();
    QWidget *timeAxis = P::plot(*w)->axisWidget(20);
    const double whole = axisUpper(*w, 20) - axisLower(*w, 20);
    for (int i = 0; i < 4; ++i)
        wheel(timeAxis, -120);
    settle();
    const double zoomed = axisUpper(*w, 20) - axisLower(*w, 20);
    ASSERT_LT(zoomed, whole * 0.8);
    ASSERT_EQ(w->openRecording()->channelCount(), 2);
    QSignalSpy opened(w->openRecording(), &OpenRecording::opened);
    QSignalSpy added(w->openRecording(), &OpenRecording::channelsAddedElsewhere);
    change(*w, Change::Added);

    ModalDriver driver;
    wheel(timeAxis, -120);
    // The step's reload follows its pause.
    EXPECT_TRUE(waitFor([&] { return added.count() > 0 || !driver.boxes.isEmpty(); }, 20000));
    settle();
    EXPECT_TRUE(driver.boxes.isEmpty()) << driver.boxes.join('\n').toStdString();
    EXPECT_EQ(opened.count(), 0);
    EXPECT_EQ(added.count(), 1);
    EXPECT_TRUE(w->openRecording()->unchanged());
    EXPECT_LT(axisUpper(*w, 20) - axisLower(*w, 20), zoomed);
    EXPECT_EQ(P::channels(*w), (QList<int>{0, 1}));
    EXPECT_EQ(w->openRecording()->channelCount(), 3);
    EXPECT_TRUE(w->openRecording()->index().channelNameList().join(' ').contains(QStringLiteral("Power")))
        << w->openRecording()->index().channelNameList().join(' ').toStdString();
    EXPECT_TRUE(w->openRecording()->dictionary());

    // A rewrite after the addition is still told.
    change(*w, Change::Inverted);
    wheel(timeAxis, -120);
    EXPECT_TRUE(waitFor([&] { return driver.boxes.join('\n').contains(QStringLiteral("replaced or changed")); },
                        20000))
        << driver.boxes.join('\n').toStdString();
    settle();
    w->close();
}

// Another program inverts a channel shown and then adds one, both between two
// wheel steps: the index only grew, but the files of a curve shown were
// rewritten, so the step tells of the change and shows the recording as it is.
TEST_F(ChangedRecordingToolsTest, AnInversionBesideAnAdditionIsToldAsAChange)
{
    auto w = openRecording();
    QWidget *timeAxis = P::plot(*w)->axisWidget(20);
    const double shown = P::curves(*w).at(1)->sample(0).y();
    ASSERT_NE(shown, 0.0);
    QSignalSpy opened(w->openRecording(), &OpenRecording::opened);
    QSignalSpy added(w->openRecording(), &OpenRecording::channelsAddedElsewhere);
    change(*w, Change::Inverted);
    change(*w, Change::Added);

    ModalDriver driver;
    wheel(timeAxis, -120);
    EXPECT_TRUE(waitFor([&] { return driver.boxes.join('\n').contains(QStringLiteral("replaced or changed")); },
                        20000))
        << driver.boxes.join('\n').toStdString();
    settle();
    EXPECT_EQ(driver.boxes.size(), 1) << driver.boxes.join('\n').toStdString();
    EXPECT_EQ(added.count(), 0);
    EXPECT_EQ(opened.count(), 1);
    EXPECT_EQ(w->openRecording()->channelCount(), 3);
    ASSERT_GT(P::curveCount(*w), 1);
    EXPECT_EQ(P::curves(*w).at(1)->sample(0).y(), -shown);
    w->close();
}

// After another window or program changed the recording, DIAdem export and
// Delete Curves give the notice first, as every other tool does: nothing is
// asked (points, folder, whether the files go too) and nothing is removed.
TEST_F(ChangedRecordingToolsTest, DIAdemAndDeleteCurvesGiveTheNoticeBeforeAnyQuestion)
{
    struct Command
    {
        const char *name;
        std::function<void(MainWindow &)> run;
    };
    const Command commands[] = {
        {"DIAdem export", [](MainWindow &w) { MainWindowProbe::ui(w)->actionExportDIADem->trigger(); }},
        {"Delete Curves",
         [](MainWindow &w) {
             P::setCheckedAxes(w, {1});
             MainWindowProbe::ui(w)->actionDeleteCurves->trigger();
         }},
    };
    for (const Command &command : commands) {
        for (const Change how : {Change::Replaced, Change::Inverted}) {
            SCOPED_TRACE(std::string(command.name) + " after the recording was " + changeName(how));
            auto w = openRecording();
            change(*w, how);
            ModalDriver driver;
            driver.answer = QMessageBox::Yes;
            command.run(*w);
            EXPECT_TRUE(waitFor([&] { return !driver.boxes.isEmpty() && w->openRecording()->unchanged(); }, 20000));
            settle();
            ASSERT_EQ(driver.boxes.size(), 1) << driver.boxes.join('\n').toStdString();
            EXPECT_TRUE(driver.boxes.first().contains(QStringLiteral("replaced or changed by another window")))
                << driver.boxes.first().toStdString();
            EXPECT_EQ(exportUi.asked, 0);
            EXPECT_TRUE(QDir(out.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
            // The view shows the recording as it is, every channel with it.
            EXPECT_EQ(P::channels(*w), how == Change::Replaced ? QList<int>{7} : (QList<int>{0, 1}));
            w->close();
            w.reset();
            exportUi.asked = 0;
            QDir(recordings.path() + QStringLiteral("/tools")).removeRecursively();
        }
    }
}

// A channel another window added to the recording shown is listed by Add
// Channel (it is in the recording, not in the plot) and comes into the plot,
// its y range from its samples; the zoom of the channels shown is reset as
// for any channel added back.
TEST_F(ChangedRecordingToolsTest, AddChannelListsAChannelAddedElsewhere)
{
    auto w = openRecording();
    change(*w, Change::Added);
    ModalDriver driver;
    P::showAddChannel(*w);
    settle();
    AddChannelDialog *dialog = w->findChild<AddChannelDialog *>();
    ASSERT_NE(dialog, nullptr) << driver.boxes.join('\n').toStdString();
    ASSERT_EQ(dialog->m_addChannelList->count(), 1);
    EXPECT_EQ(dialog->m_addChannelList->item(0)->text(), QStringLiteral("Power"));
    dialog->m_addChannelList->item(0)->setSelected(true);
    dialog->channelListClicked(dialog->m_addChannelList->item(0));
    QSignalSpy opened(w->openRecording(), &OpenRecording::opened);
    dialog->m_addChannelApplyButton->click();
    ASSERT_TRUE(waitFor([&] { return opened.count() > 0; }, 20000));
    settle();
    EXPECT_TRUE(driver.boxes.isEmpty()) << driver.boxes.join('\n').toStdString();
    EXPECT_EQ(P::channels(*w), (QList<int>{0, 1, 2}));
    ASSERT_EQ(P::curveCount(*w), 3);
    // The range of its samples, not the ten around zero of a range unknown.
    const QRectF samples = P::curves(*w).at(2)->boundingRect();
    EXPECT_LE(axisLower(*w, 2), samples.top());
    EXPECT_GE(axisUpper(*w, 2), samples.bottom());
    EXPECT_LT(axisUpper(*w, 2) - axisLower(*w, 2), 10.0 + samples.height());

    // Nothing left to add: said so.
    P::showAddChannel(*w);
    EXPECT_TRUE(waitFor([&] { return !driver.boxes.isEmpty(); }, 20000));
    EXPECT_TRUE(driver.boxes.first().contains(QStringLiteral("Every channel of this recording is shown"))) << driver.boxes.first().toStdString();
    w->close();
}
