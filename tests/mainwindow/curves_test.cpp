// Curve management on a shown recording, driven as a user would: removing and
// adding back curves, graphic settings and predefinitions, polarity through
// the context menu, the x-axis dialog and reloading.
#include "plotview_fixture.h"

#include "core/numberfield.h"

#include "common/lockholder.h"
#include "common/refusingfolder.h"

#include "analysis/analysistools.h"
#include "plot/changepolarityinfileshandler.h"
#include "plot/addchannel.h"
#include "plot/channeldialogs.h"
#include "plot/plotview_p.h"
#include "plot/channelpredefinitions.h"
#include "plot/graphicsettingsdialog.h"
#include "plot/xaxisdialog.h"
#include "plot/xaxisrange.h"
#include "recording/ui/importflow.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTimeEdit>
#include <QToolButton>

#include <qwt_legend.h>
#include <qwt_symbol.h>

// Static helpers that reach into the main window and into the plot view's d object, so the tests
// can read state and set up cases that the widgets alone do not expose. Every helper goes through
// v(w), which dereferences the window's plot view without a null check.
struct CurveManagementProbe
{
    static PlotView &v(MainWindow &w) { return *w.plotView(); }
    // This returns a reference, so a test that assigns {1} marks y-axis 1 as checked before it
    // triggers "delete curves". Index 1 is the second curve, because each curve sits on the y-axis
    // of its own position.
    static QList<int> &checkedAxes(MainWindow &w) { return v(w).d->m_axes->m_checkedYAxes; }
    static GraphicSettingsDialog *settings(MainWindow &w) { return v(w).curveSettings()->dialog(); }
    static void showAddDialog(MainWindow &w) { v(w).d->m_addChannel->showDialog(); }
    static AddChannelDialog *addDialog(MainWindow &w) { return v(w).d->m_addChannel->dialog(); }
    static void showXDialog(MainWindow &w) { v(w).d->m_xAxisSettings->showDialog(); }
    static XAxisConfigDialog *xDialog(MainWindow &w) { return v(w).d->m_xAxisSettings->dialog(); }
    static QList<QCheckBox *> polarityBoxes(MainWindow &w) { return v(w).d->m_contextMenu->m_polarityBoxes; }
    static ChangePolarityInFilesHandler *polarityWorker(MainWindow &w) { return w.openRecording()->m_inversion; }
    static QString channelColor(MainWindow &w, int i) { return v(w).d->m_channelColors[i]; }
    static QAction *reloadAction(MainWindow &w) { return v(w).d->m_contextMenu->m_actionPlotReloadAllChannels; }
    static QAction *xAxisAction(MainWindow &w) { return v(w).d->m_contextMenu->m_actionPlotXAxisConfig; }
    static QStringList fileChannelNames(MainWindow &w) { return v(w).d->m_fileChannelNames; }
    // A curve computed in memory, as the analyses add them, at a position.
    static void insertCalculated(MainWindow &w, int pos, const QString &title, double y)
    {
        // The curve is created with new and attached to the plot. It then goes into m_curves
        // through the record below, which holds the pointer.
        auto *c = new evplot::QwtPlotCurve(title);
        // Three samples at x = 1, 2, 3, all with the same y. The curve is flat, e.g. y = 7 gives
        // (1,7) (2,7) (3,7).
        c->setSamples(QVector<double>{1, 2, 3}, QVector<double>{y, y, y});
        c->attach(v(w).d->m_plot);
        CurveRecord record;
        record.curve = c;
        record.name = title;
        record.unit = QStringLiteral("W");
        record.title = QStringLiteral("Power [W]");
        // The temporary flag is what removeFlagged later acts on. CalculatedCurvesLeave… expects
        // exactly these curves to go and the file curves to stay.
        record.temporary = true;
        v(w).d->m_curves.insert(pos, record);
        // The title also goes into the file channel names. The tests then check that removal or
        // deletion takes it out again.
        v(w).d->m_fileChannelNames.append(title);
        // Each curve is reassigned to x-axis 20 and y-axis j after the insert. A curve inserted at
        // pos therefore pushes every later curve one axis up, e.g. inserting at 1 in a two-curve
        // plot moves channel 1 from axis 1 to axis 2.
        for (int j = 0; j < v(w).d->m_curves.count(); ++j)
            v(w).d->m_curves.curve(j)->setAxes(20, j);
        // The axis tools are rebuilt for the new curve count. magnifierCount then reflects the
        // count: it is 2 again after removal in CalculatedCurvesLeave….
        v(w).d->m_axes->rebuildAxisTools();
    }
    static void removeFlagged(MainWindow &w) { v(w).removeFlaggedChannels(); }
    // Negates the curve's samples in memory, as "No" to the files question does.
    static void invertInMemory(MainWindow &w, int k)
    {
        // The inverted flag is set first. The polarity handler is then given the "No" answer, the
        // path that negates only the shown samples and leaves the files as they are.
        v(w).d->m_curves.setInverted(k, true);
        v(w).d->m_polarity->changePolarity(k, QMessageBox::No);
    }
    static int magnifierCount(MainWindow &w) { return v(w).d->m_axes->m_axisMagnifiers.size(); }
};

namespace {

using P = PlotViewProbe;
using C = CurveManagementProbe;

// Answers the modal boxes and name questions that come up: message boxes
// with the given button (Ok when the box has no such button), name inputs
// with the queued texts (cancel when none is left).
class Answerer : public QObject
{
public:
    // Each Answerer polls every visible top-level widget every 10 ms while it lives. A modal box
    // or input dialog runs its own event loop, and timers still fire inside that loop, so the
    // answer arrives while the code under test is blocked on the dialog. Each test scope makes its
    // own Answerer, so seen holds only that scope's boxes.
    explicit Answerer(QMessageBox::StandardButton answer = QMessageBox::Ok) : answer(answer)
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (!w->isVisible())
                    continue;
                if (auto *box = qobject_cast<QMessageBox *>(w)) {
                    // Every box's text is recorded before it is answered. The tests compare this
                    // list exactly, so the order and number of boxes are part of what is checked.
                    seen << box->text();
                    QAbstractButton *b = box->button(this->answer);
                    // A box without the requested button gets Ok. For example, Answerer(No)
                    // answers the delete question with No and still closes an info box that only
                    // has Ok. done(Ok) covers a box with neither button.
                    if (!b)
                        b = box->button(QMessageBox::Ok);
                    if (b)
                        b->click();
                    else
                        box->done(QMessageBox::Ok);
                } else if (auto *input = qobject_cast<QInputDialog *>(w)) {
                    // An input dialog with no queued name is rejected. Names are used up front
                    // first, e.g. names {"Set A"} answers the first name question and cancels any
                    // later one.
                    if (names.isEmpty()) {
                        input->reject();
                    } else {
                        input->setTextValue(names.takeFirst());
                        input->accept();
                    }
                }
            }
        });
        // The timer is a member, so it stops when the Answerer is destroyed at the end of its
        // scope.
        m_timer.start(10);
    }
    QMessageBox::StandardButton answer;
    QStringList names;
    QStringList seen;

private:
    QTimer m_timer;
};

// Expected texts are built from the same keys through the program's own translation, so the tests
// do not depend on the language shown.
QString tr(const char *key)
{
    return translateText(QLatin1String(key));
}

// This snapshots every file whose name is stem followed by a dot, in name order, as each name, a
// newline, then the contents. Before and after can be compared byte for byte. The pattern needs
// the dot, so "CHANNEL_3" does not pick up CHANNEL_30's files. With no match the result is empty,
// which is what a real deletion is checked against.
QByteArray filesOf(const QString &folder, const QString &stem)
{
    QByteArray all;
    for (const QFileInfo &f : QDir(folder).entryInfoList({stem + QStringLiteral(".*")}, QDir::Files, QDir::Name))
        all += f.fileName().toLatin1() + '\n' + testutil::readFile(f.absoluteFilePath());
    return all;
}

// This is a linear search over the configuration's records for the one carrying the channel. It
// returns -1 when none does, e.g. after the files of that channel were really deleted.
int recordOfChannel(const GraphicConfig &c, int channel)
{
    for (int i = 0; i < c.recordCount(); ++i) {
        if (c.channelIndex(i) == channel)
            return i;
    }
    return -1;
}

class CurvesTest : public PlotViewTest
{
protected:
    // This starts a window with its plot view, opens the recording and lets pending events and
    // loading finish before the test looks at the curves.
    std::unique_ptr<MainWindow> openShown(const QString &record)
    {
        auto w = startWithView();
        w->plotView()->openRecordInPlot(record);
        settle();
        return w;
    }
    // Clicks an entry of the popup menu that the plot's context menu opens.
    static void rightClick(MainWindow &w, QPoint pos)
    {
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, P::plot(w)->mapToGlobal(pos));
        QApplication::sendEvent(P::plot(w), &event);
    }
    // The point lies at the legend's vertical centre and at half the legend's width left of the
    // plot's right edge. That is inside the legend when the legend sits at the right edge.
    static QPoint legendPoint(MainWindow &w)
    {
        const QRect legend = P::plot(w)->legend()->geometry();
        return QPoint(P::plot(w)->width() - legend.width() / 2, legend.center().y());
    }
    // After 50 ms the open popup is taken and the action's rectangle is clicked at its centre. A
    // failed ASSERT inside the lambda only leaves the lambda, but it still fails the test.
    static void clickMenuEntry(QAction *action)
    {
        QTimer::singleShot(50, [action] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        });
    }
};

} // namespace

TEST_F(CurvesTest, NoKeepsTheFilesMarksDeletedAndTheAddDialogBringsTheChannelBack)
{
    // Channels 0, 1 and 3, with 500 samples each. The curves sit on y-axes 0, 1 and 2 in that
    // order.
    const QString record = makeRecording(QStringLiteral("rec"), {{0, 500}, {1, 500}, {3, 500}});
    const QString folder = QFileInfo(record).absolutePath();
    auto w = openShown(record);
    ASSERT_EQ(P::curveCount(*w), 3);
    // Axis 2's range is kept so it can be checked later, when the curve of channel 3 has moved
    // down to axis 1.
    const double lower2 = axisLower(*w, 2);
    const double upper2 = axisUpper(*w, 2);
    // Dots are switched on before the deletion, so the check further down shows that removing a
    // curve does not rebuild the others without their symbols.
    MainWindowProbe::ui(*w)->actionShowDots->setChecked(true);

    // Nothing checked: only the hint.
    {
        // With no axis checked, the action only shows the hint (answered with Ok) and removes
        // nothing.
        Answerer answerer;
        MainWindowProbe::ui(*w)->actionDeleteCurves->trigger();
        EXPECT_EQ(answerer.seen, QStringList{tr("Tk:Evrin-Viewer:DELETE_CURVE_INFO")});
        EXPECT_EQ(P::curveCount(*w), 3);
    }

    C::checkedAxes(*w) = {1};
    {
        // "No" to the files question removes the curve from the plot only. The files stay, and the
        // record is marked deleted in the graphic configuration.
        Answerer answerer(QMessageBox::No);
        MainWindowProbe::ui(*w)->actionDeleteCurves->trigger();
        EXPECT_EQ(answerer.seen, QStringList{tr("Tk:Evrin-Viewer:DELETE_CURVE_INFO_1")});
    }
    ASSERT_EQ(P::curveCount(*w), 2);
    EXPECT_EQ(P::channels(*w), (QList<int>{0, 3}));
    // The checked list is emptied after the deletion, so a second trigger would not remove another
    // curve.
    EXPECT_TRUE(C::checkedAxes(*w).isEmpty());
    // The former curve 2 sits on axis 1 in colour 1 with the range it had.
    const evplot::QwtPlotCurve *moved = P::curves(*w).at(1);
    EXPECT_EQ(moved->yAxis(), 1);
    EXPECT_EQ(moved->pen().color(), QColor(C::channelColor(*w, 1)));
    EXPECT_DOUBLE_EQ(axisLower(*w, 1), lower2);
    EXPECT_DOUBLE_EQ(axisUpper(*w, 1), upper2);
    // With two curves, only y-axes 0 and 1 are in use. Axes 2 through 7 must all be switched off.
    for (int axis = 2; axis < 8; ++axis)
        EXPECT_FALSE(P::plot(*w)->axisEnabled(axis)) << axis;
    // Dots stay on.
    ASSERT_NE(moved->symbol(), nullptr);
    EXPECT_EQ(moved->symbol()->style(), QwtSymbol::Ellipse);

    // The files stay, the record is marked.
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/CHANNEL_1.0_0")));
    const GraphicConfig *config = P::config(*w);
    ASSERT_NE(config, nullptr);
    const int r = recordOfChannel(*config, 1);
    ASSERT_GE(r, 0);
    EXPECT_TRUE(config->channelDeleted(r));
    // The record count stays at 3, because "No" marks the record instead of dropping it. The add
    // dialog therefore can still offer it.
    EXPECT_EQ(config->recordCount(), 3);

    // Back through the add-channel dialog.
    C::showAddDialog(*w);
    AddChannelDialog *add = C::addDialog(*w);
    ASSERT_NE(add, nullptr);
    // Only the marked channel is offered, named as in the configuration.
    ASSERT_EQ(add->m_addChannelList->count(), 1);
    QListWidgetItem *item = add->m_addChannelList->item(0);
    EXPECT_EQ(item->text(), config->channelName(r));
    // The item is selected with a real click on the list's viewport, which is what enables the
    // Apply button.
    QTest::mouseClick(add->m_addChannelList->viewport(), Qt::LeftButton, {},
                      add->m_addChannelList->visualItemRect(item).center());
    ASSERT_TRUE(add->m_addChannelApplyButton->isEnabled());
    add->m_addChannelApplyButton->click();
    settle();
    ASSERT_EQ(P::curveCount(*w), 3);
    EXPECT_EQ(P::channels(*w), (QList<int>{0, 1, 3}));
    // Nothing left to add.
    Answerer answerer;
    C::showAddDialog(*w);
    EXPECT_EQ(answerer.seen, QStringList{tr("Tk:Evrin-Viewer:ADD_CHANNEL_ALL_SHOWN")});
}

namespace {

// The recording's index cannot be replaced (a disk error at its rename): a
// deletion that started removes nothing.
class FailingIndexRename : public platform::FileWriteCalls
{
public:
    // The index path is kept encoded as bytes, so it can be compared with the raw target of each
    // rename. The object installs itself as the file-write hook for its own lifetime, and the
    // destructor clears the hook again.
    explicit FailingIndexRename(const QString &folder) : m_index(QFile::encodeName(folder + "/Record.dat"))
    {
        platform::setFileWriteCalls(this);
    }
    ~FailingIndexRename() override { platform::setFileWriteCalls(nullptr); }
    int rename(const char *from, const char *to) override
    {
        // Only a rename onto Record.dat fails, with EIO. Every other rename goes through the base
        // calls, so the deletion gets as far as replacing the index.
        if (m_index == to) {
            errno = EIO;
            return -1;
        }
        return FileWriteCalls::rename(from, to);
    }

private:
    QByteArray m_index;
};

} // namespace

// Yes to deleting a curve's files of a recording that cannot be changed: the
// refusal comes before anything leaves, naming the other process or the
// folder's reason, and the curve stays. A deletion that started and deleted
// nothing brings the curve back.
TEST_F(CurvesTest, ACurveStaysWhenNothingOfItsChannelWasDeleted)
{
    const QString record = makeRecording(QStringLiteral("rec"), {{0, 500}, {1, 500}, {3, 500}});
    const QString folder = QFileInfo(record).absolutePath();
    auto w = openShown(record);
    ASSERT_EQ(P::curveCount(*w), 3);
    // The bytes of channel 1's files and of the index are kept, so that each refused or failed
    // case can be checked as leaving both untouched.
    const QByteArray channel1 = filesOf(folder, QStringLiteral("CHANNEL_1"));
    const QByteArray index = testutil::readFile(record);
    // The command name of this process, read from /proc/self/comm, is what the expected "held by"
    // message is built with, together with the holder's pid.
    const QString command = QString::fromLocal8Bit(testutil::readFile(QStringLiteral("/proc/self/comm"))).trimmed();
    // This checks that the curve, the files, the index and the record's unmarked state all look as
    // they did when the test started.
    const auto expectKept = [&] {
        EXPECT_EQ(P::channels(*w), (QList<int>{0, 1, 3}));
        EXPECT_EQ(filesOf(folder, QStringLiteral("CHANNEL_1")), channel1);
        EXPECT_EQ(testutil::readFile(record), index);
        const GraphicConfig *config = P::config(*w);
        ASSERT_NE(config, nullptr);
        const int r = recordOfChannel(*config, 1);
        ASSERT_GE(r, 0);
        EXPECT_FALSE(config->channelDeleted(r));
    };
    const QString question = tr("Tk:Evrin-Viewer:DELETE_CURVE_INFO_1");
    {
        SCOPED_TRACE("held by another process");
        testutil::LockHoldingProcess other(folder);
        ASSERT_TRUE(other.locked());
        C::checkedAxes(*w) = {1};
        Answerer answerer(QMessageBox::Yes);
        MainWindowProbe::ui(*w)->actionDeleteCurves->trigger();
        // Yes is answered to the question. The second box is the refusal, with the busy line and
        // the holder line joined by one newline. Nothing is deleted.
        EXPECT_EQ(answerer.seen, (QStringList{question, tr("Tk:Evrin-Viewer:RECORDING_BUSY") + "\n"
                                                            + tr("Tk:Evrin-Viewer:RECORDING_HELD_BY")
                                                                  .arg(command, QString::number(other.pid()))}));
        expectKept();
    }
    {
        SCOPED_TRACE("read-only medium");
        testutil::RefusingFolder readOnly(folder, EROFS);
        C::checkedAxes(*w) = {1};
        Answerer answerer(QMessageBox::Yes);
        MainWindowProbe::ui(*w)->actionDeleteCurves->trigger();
        EXPECT_EQ(answerer.seen, (QStringList{question, tr("Tk:Evrin-Viewer:RECORDING_NOT_WRITABLE") + "\n\n" + folder
                                                            + ": Read-only file system"}));
        expectKept();
    }
    {
        SCOPED_TRACE("started, nothing deleted");
        FailingIndexRename failing(folder);
        C::checkedAxes(*w) = {1};
        Answerer answerer(QMessageBox::Yes);
        MainWindowProbe::ui(*w)->actionDeleteCurves->trigger();
        // The deletion runs as a job, so the test waits up to 60 s. It waits for both the error
        // box and the curve being back in the plot, because the curve leaves the plot while the
        // job runs.
        ASSERT_TRUE(waitFor([&] { return answerer.seen.size() == 2 && P::curveCount(*w) == 3; }, 60000))
            << answerer.seen.join('\n').toStdString();
        EXPECT_EQ(answerer.seen, (QStringList{question, tr("Tk:Evrin-Viewer:FILE_UPDATE_DAT_ERROR")}));
        expectKept();
    }
    // Once it can, the deletion goes through and the record with it.
    C::checkedAxes(*w) = {1};
    Answerer answerer(QMessageBox::Yes);
    MainWindowProbe::ui(*w)->actionDeleteCurves->trigger();
    // With no lock, no refusal and no failing rename, the job finishes (its handler is gone), the
    // curve and its files are gone, and so is the record itself.
    ASSERT_TRUE(waitFor([&] { return DeletionProbe::handler(*w) == nullptr && P::curveCount(*w) == 2; }, 60000));
    EXPECT_EQ(P::channels(*w), (QList<int>{0, 3}));
    EXPECT_TRUE(filesOf(folder, QStringLiteral("CHANNEL_1")).isEmpty());
    EXPECT_EQ(recordOfChannel(*P::config(*w), 1), -1);
    EXPECT_EQ(answerer.seen, QStringList{question});
}

TEST_F(CurvesTest, GraphicSettingsApplyAndStoreAPredefinitionWithTheExactFileText)
{
    const QString record = makeRecording(QStringLiteral("rec"), {{0, 300}, {1, 300}});
    auto w = openShown(record);
    ASSERT_EQ(P::curveCount(*w), 2);
    // The predefinitions file is read before the dialog opens, so the appended set can be compared
    // against its exact bytes.
    const QString predefinitions = w->plotView()->curveSettings()->store()->path();
    const QByteArray before = testutil::readFile(predefinitions);

    Answerer answerer;
    answerer.names << QStringLiteral("Set A");
    // A zero timer runs once the dialog's own event loop has started inside the trigger below. All
    // edits and clicks on the dialog happen from there.
    QTimer::singleShot(0, [&] {
        GraphicSettingsDialog *d = C::settings(*w);
        ASSERT_NE(d, nullptr);
        // The newline in the typed name ends up as a space, as the later checks on the plot title
        // and the configuration show.
        d->m_graphicNameEdit->setText(QStringLiteral("Battery\ntest"));
        d->m_graphicChannelNameEdit->setText(QStringLiteral("U"));
        d->m_graphicMinEdit->setText(QStringLiteral("-5"));
        d->m_graphicMaxEdit->setText(QStringLiteral("5"));
        // The colour chooser is replaced by a function that returns a fixed colour, so the colour
        // button does not open a dialog.
        d->setColorChooser([] { return QColor(QStringLiteral("#ff0000")); });
        d->m_graphicColorButton->click();
        // This switches the dialog to the second channel. The edits that follow belong to channel
        // 1, while channel 0 keeps U, -5..5 and red.
        d->on_channelConfigListClicked(d->m_graphicChannelList->item(1));
        d->m_graphicChannelNameEdit->setText(QStringLiteral("I"));
        d->m_graphicMinEdit->setText(QStringLiteral("0"));
        d->m_graphicMaxEdit->setText(QStringLiteral("10"));
        d->setColorChooser([] { return QColor(QStringLiteral("#00ff00")); });
        d->m_graphicColorButton->click();
        // Apply and save asks for a name through an input dialog, and the Answerer supplies "Set
        // A" to it. Apply is then disabled because nothing is left unapplied.
        d->m_graphicConfigApplyAndSaveButton->click();
        EXPECT_FALSE(d->m_graphicConfigApplyButton->isEnabled());
        EXPECT_EQ(d->m_predefinitionList->item(d->m_predefinitionList->count() - 1)->text(), QStringLiteral("Set A"));
        d->m_graphicConfigCloseButton->click();
    });
    MainWindowProbe::ui(*w)->actionGraphicConfig->trigger();

    // The exact text is checked: a [name] line, four CRLF lines per channel with bounds to six
    // decimals, and a blank line at the end.
    EXPECT_EQ(testutil::readFile(predefinitions),
              before + "[Set A]\r\n"
                       "ChanName=U\r\nChanColor=#ff0000\r\nChanMin=-5.000000\r\nChanMax=5.000000\r\n"
                       "ChanName=I\r\nChanColor=#00ff00\r\nChanMin=0.000000\r\nChanMax=10.000000\r\n"
                       "\r\n");
    // The plot and the graphic configuration took the settings.
    EXPECT_EQ(P::plot(*w)->title().text(), QStringLiteral("Battery test"));
    // The unit V is not typed in the dialog, but it appears after the new channel name.
    EXPECT_EQ(P::plot(*w)->axisTitle(0).text(), QStringLiteral("U [V]"));
    EXPECT_EQ(P::curves(*w).at(1)->pen().color(), QColor(QStringLiteral("#00ff00")));
    EXPECT_DOUBLE_EQ(axisLower(*w, 0), -5.0);
    EXPECT_DOUBLE_EQ(axisUpper(*w, 1), 10.0);
    const GraphicConfig *config = P::config(*w);
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->graphicName(), QStringLiteral("Battery test"));
    const QByteArray configText = config->toBytes();
    EXPECT_TRUE(configText.contains("GraphicName=Battery test\r\n")) << configText.constData();
    EXPECT_TRUE(configText.contains("ChannelColor=#ff0000\r\nChanIndex=0\r\n")) << configText.constData();
    EXPECT_TRUE(configText.contains("ChannelName=U\r\nyMin=-5.000000\r\nyMax=5.000000\r\n")) << configText.constData();

    // The stored set is in the tool button's menu; applying it after other
    // ranges brings them back, names untouched.
    P::plot(*w)->setAxisScale(0, 100, 200);
    P::plot(*w)->setAxisScale(1, 100, 200);
    QMenu *menu = MainWindowProbe::predefinitionButton(*w)->menu();
    ASSERT_NE(menu, nullptr);
    QAction *setA = menu->actions().constLast();
    ASSERT_EQ(setA->text(), QStringLiteral("Set A"));
    // The stored channel name is changed before the set is applied. The set must restore the
    // ranges but keep this name.
    w->openRecording()->setStoredChannelName(0, QStringLiteral("kept"));
    setA->trigger();
    P::plot(*w)->updateAxes();
    EXPECT_DOUBLE_EQ(axisLower(*w, 0), -5.0);
    EXPECT_DOUBLE_EQ(axisUpper(*w, 1), 10.0);
    // The set just applied becomes the tool button's default action.
    EXPECT_EQ(menu->defaultAction(), setA);
    EXPECT_EQ(config->channelName(recordOfChannel(*config, 0)), QStringLiteral("kept"));
    EXPECT_TRUE(answerer.seen.isEmpty());
}

// Another window saves curve sets while this one runs: the dialog offers
// them when it opens, the list and the menu learn the later ones with this
// window's save, and neither window's save drops the other's sets.
TEST_F(CurvesTest, CurveSetsAnotherWindowSavesAreOfferedAndKept)
{
    const QString record = makeRecording(QStringLiteral("rec"), {{0, 300}, {1, 300}});
    auto w = openShown(record);
    const QString path = w->plotView()->curveSettings()->store()->path();
    ChannelPredefinitions other(path);
    const auto storeInOther = [&](const QString &name) {
        other.addGroup(name);
        other.addChannel(QStringLiteral("U"), QStringLiteral("#0000ff"), 0, 1);
        other.addChannel(QStringLiteral("I"), QStringLiteral("#0000ff"), 0, 1);
        return other.save();
    };
    ASSERT_TRUE(storeInOther(QStringLiteral("Other")));

    const auto listed = [](QListWidget *list) {
        QStringList names;
        for (int i = 0; i < list->count(); ++i)
            names << list->item(i)->text();
        return names;
    };
    Answerer answerer;
    answerer.names << QStringLiteral("Set A");
    QStringList atOpen;
    QStringList afterSave;
    QStringList afterDelete;
    QTimer::singleShot(0, [&] {
        GraphicSettingsDialog *d = C::settings(*w);
        ASSERT_NE(d, nullptr);
        atOpen = listed(d->m_predefinitionList);
        // "Late" is saved after this dialog already listed its sets. It must show up only through
        // this window's own save below.
        ASSERT_TRUE(storeInOther(QStringLiteral("Late")));
        d->m_graphicMaxEdit->setText(QStringLiteral("7"));
        d->m_graphicConfigApplyAndSaveButton->click();
        afterSave = listed(d->m_predefinitionList);
        // The row of "Other" is made current and removed with the Delete key.
        d->m_predefinitionList->setCurrentRow(afterSave.indexOf(QStringLiteral("Other")));
        QTest::keyClick(d->m_predefinitionList, Qt::Key_Delete);
        afterDelete = listed(d->m_predefinitionList);
        d->m_graphicConfigCloseButton->click();
    });
    MainWindowProbe::ui(*w)->actionGraphicConfig->trigger();

    // These are the sets that existed before "Other", e.g. any defaults in the file. The lists
    // below are compared as these followed by the named sets.
    const QStringList before = atOpen.mid(0, atOpen.size() - 1);
    EXPECT_EQ(atOpen.value(atOpen.size() - 1), QStringLiteral("Other"));
    EXPECT_EQ(afterSave, before + QStringList({"Other", "Late", "Set A"}));
    EXPECT_EQ(afterDelete, before + QStringList({"Late", "Set A"}));
    QStringList menu;
    for (QAction *a : MainWindowProbe::predefinitionButton(*w)->menu()->actions())
        menu << a->text();
    // The menu's first action is skipped. The rest must match the dialog's list after the
    // deletion.
    EXPECT_EQ(menu.mid(1), afterDelete);

    // The other window's next save keeps this one's set and its deletion.
    ASSERT_TRUE(storeInOther(QStringLiteral("Third")));
    QStringList file;
    for (int g = 0; g < other.groupCount(); ++g)
        file << other.groupName(g);
    EXPECT_EQ(file, before + QStringList({"Late", "Set A", "Third"}));
    EXPECT_TRUE(answerer.seen.isEmpty()) << answerer.seen.join(QLatin1Char('\n')).toStdString();
}

TEST_F(CurvesTest, ClosingWithUnappliedEditsAsksAndNoAppliesThem)
{
    const QString record = makeRecording(QStringLiteral("rec"), {{0, 300}});
    auto w = openShown(record);
    // "No" is the answer to the unsaved-edits question, and the expectation is that the typed
    // maximum of 42 is still applied.
    Answerer answerer(QMessageBox::No);
    QTimer::singleShot(0, [&] {
        GraphicSettingsDialog *d = C::settings(*w);
        ASSERT_NE(d, nullptr);
        d->m_graphicMaxEdit->setText(QStringLiteral("42"));
        d->m_graphicConfigCloseButton->click();
    });
    MainWindowProbe::ui(*w)->actionGraphicConfig->trigger();
    EXPECT_EQ(answerer.seen, QStringList{tr("Tk:Evrin-Viewer:GRAPHIC_CONFIG_NOT_SAVED")});
    EXPECT_DOUBLE_EQ(axisUpper(*w, 0), 42.0);
}

// A bound the field cannot read is refused by name and changes nothing, not
// the axis, not the stored view, not the predefinitions (it was read as 0).
TEST_F(CurvesTest, ABoundTheFieldCannotReadIsRefusedAndChangesNothing)
{
    const QString record = makeRecording(QStringLiteral("rec"), {{0, 300}});
    auto w = openShown(record);
    const QString predefinitions = w->plotView()->curveSettings()->store()->path();
    const QByteArray before = testutil::readFile(predefinitions);
    const double upper = axisUpper(*w, 0);
    const double stored = P::config(*w)->channelYMax(0);
    Answerer answerer;
    // The queued name must still be there at the end. This shows that apply-and-save stopped
    // before asking for a set name.
    answerer.names << QStringLiteral("Never asked");
    QTimer::singleShot(0, [&] {
        GraphicSettingsDialog *d = C::settings(*w);
        ASSERT_NE(d, nullptr);
        // A comma as the decimal separator cannot be read here. Both apply-and-save and apply must
        // refuse it with one box each.
        d->m_graphicMaxEdit->setText(QStringLiteral("9000,5")); // German, in an English window
        d->m_graphicConfigApplyAndSaveButton->click();
        d->m_graphicConfigApplyButton->click();
        // Apply stays enabled after the refusal, because the edit is still pending.
        EXPECT_TRUE(d->m_graphicConfigApplyButton->isEnabled());
        EXPECT_DOUBLE_EQ(axisUpper(*w, 0), upper);
        EXPECT_DOUBLE_EQ(P::config(*w)->channelYMax(0), stored);
        // "9,000.5" with a grouping comma is read as 9000.5, and applying it changes both the axis
        // and the stored maximum.
        d->m_graphicMaxEdit->setText(QStringLiteral("9,000.5"));
        d->m_graphicConfigApplyButton->click();
        d->m_graphicConfigCloseButton->click();
    });
    MainWindowProbe::ui(*w)->actionGraphicConfig->trigger();
    // The refusal quotes the field's label and the exact typed text, and shows the expected number
    // format.
    const QString refusal = QStringLiteral("Max: \"9000,5\" is not a number. Please write numbers as in 1,234.5.");
    EXPECT_EQ(answerer.seen, QStringList({refusal, refusal}));
    EXPECT_EQ(answerer.names, QStringList{QStringLiteral("Never asked")});
    EXPECT_EQ(testutil::readFile(predefinitions), before);
    EXPECT_DOUBLE_EQ(axisUpper(*w, 0), 9000.5);
    EXPECT_DOUBLE_EQ(P::config(*w)->channelYMax(0), 9000.5);
}

TEST_F(CurvesTest, PolarityThroughTheLegendMenuInvertsTheFilesOfThatChannelOnlyAndTwiceRestoresThem)
{
    const QString record = makeRecording(QStringLiteral("rec"), {{3, 200}, {30, 200}});
    const QString folder = QFileInfo(record).absolutePath();
    // Channels 3 and 30 are used so that snapshots of CHANNEL_3 cannot accidentally include
    // CHANNEL_30's files.
    const QByteArray three = filesOf(folder, QStringLiteral("CHANNEL_3"));
    const QByteArray thirty = filesOf(folder, QStringLiteral("CHANNEL_30"));
    ASSERT_FALSE(three.isEmpty());
    auto w = openShown(record);
    ASSERT_EQ(P::curveCount(*w), 2);
    const QPointF first = P::curves(*w).at(0)->sample(0);
    P::plot(*w)->updateAxes();
    const double lower = axisLower(*w, 0), upper = axisUpper(*w, 0);
    const double otherLower = axisLower(*w, 1), otherUpper = axisUpper(*w, 1);
    ASSERT_LT(lower, upper);

    // Run 1 inverts channel 3's files, and run 2 inverts them back. The bytes must then equal the
    // first snapshot.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        // Yes to the files question has the worker rewrite the channel's files and reopen the
        // curve from them.
        Answerer answerer(QMessageBox::Yes);
        // Tick channel 3's polarity box and close the menu without an entry.
        QTimer::singleShot(50, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            ASSERT_EQ(C::polarityBoxes(*w).size(), 2);
            C::polarityBoxes(*w).at(0)->setChecked(true);
            menu->close();
        });
        rightClick(*w, legendPoint(*w));
        // The test waits until the polarity worker is gone and at least one box was seen. The last
        // box is expected to be the completion message.
        ASSERT_TRUE(waitFor([&] { return C::polarityWorker(*w) == nullptr && !answerer.seen.isEmpty(); }));
        settle();
        EXPECT_EQ(answerer.seen.first(), tr("Tk:Evrin-Viewer:INVERT_CHANNEL_FILES_QUESTION"));
        EXPECT_EQ(answerer.seen.last(), tr("Tk:Evrin-Viewer:CHANGIN_POLARITY_ERROR_OK"));
        // Files and view agree: the reopened curve shows the rewritten values.
        ASSERT_EQ(P::curveCount(*w), 2);
        const QPointF now = P::curves(*w).at(0)->sample(0);
        EXPECT_DOUBLE_EQ(now.x(), first.x());
        EXPECT_DOUBLE_EQ(now.y(), run == 1 ? -first.y() : first.y());
        EXPECT_EQ(P::inverted(*w).value(0), 0);   // the files carry the sign, not the flag
        // The axis turned with the values, so the curve stays where it was drawn.
        P::plot(*w)->updateAxes();
        // The axis is mirrored with the values: a range of 2..5 would become -5..-2 on run 1 and
        // return to 2..5 on run 2. Axis 1 and channel 30's files must not change.
        EXPECT_DOUBLE_EQ(axisLower(*w, 0), run == 1 ? -upper : lower);
        EXPECT_DOUBLE_EQ(axisUpper(*w, 0), run == 1 ? -lower : upper);
        EXPECT_DOUBLE_EQ(axisLower(*w, 1), otherLower);
        EXPECT_DOUBLE_EQ(axisUpper(*w, 1), otherUpper);
        EXPECT_EQ(filesOf(folder, QStringLiteral("CHANNEL_30")), thirty);
        if (run == 1)
            EXPECT_NE(filesOf(folder, QStringLiteral("CHANNEL_3")), three);
    }
    EXPECT_EQ(filesOf(folder, QStringLiteral("CHANNEL_3")), three);
}

TEST_F(CurvesTest, NoInvertsOnlyTheShownCurveAndRescalesItsAxis)
{
    const QString record = makeRecording(QStringLiteral("rec"), {{3, 200}, {4, 200}});
    const QString folder = QFileInfo(record).absolutePath();
    const QByteArray files = filesOf(folder, QStringLiteral("CHANNEL_4"));
    auto w = openShown(record);
    // "No" leaves the files as they are. Only the shown curve of channel 4 is negated and flagged
    // as inverted.
    Answerer answerer(QMessageBox::No);
    QTimer::singleShot(50, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        C::polarityBoxes(*w).at(1)->setChecked(true);
        menu->close();
    });
    rightClick(*w, legendPoint(*w));
    settle();
    EXPECT_EQ(answerer.seen, QStringList{tr("Tk:Evrin-Viewer:INVERT_CHANNEL_FILES_QUESTION")});
    EXPECT_EQ(P::inverted(*w).value(1), 1);
    EXPECT_DOUBLE_EQ(P::curves(*w).at(1)->sample(0).y(), -4.0);
    P::plot(*w)->updateAxes();
    // Axis 1 ends at -8..-4, i.e. the mirror of 4..8. The first sample of 4 is shown as -4.
    EXPECT_DOUBLE_EQ(axisLower(*w, 1), -8.0);
    EXPECT_DOUBLE_EQ(axisUpper(*w, 1), -4.0);
    EXPECT_EQ(filesOf(folder, QStringLiteral("CHANNEL_4")), files);
}

TEST_F(CurvesTest, TypedXRangeIsCheckedAndLoadsABoundedLevel)
{
    // 300000 samples over 3000 s: level 0 in five parts, shown at its overview level.
    const QString record = makeRecording(QStringLiteral("rec"), {{0, 300000}});
    auto w = openShown(record);
    ASSERT_EQ(P::curveCount(*w), 1);
    // This switches the x-axis to seconds before the range is typed as numbers of seconds. The
    // overview level and the range it shows are kept for the unchanged checks.
    MainWindowProbe::ui(*w)->actionChangeXScale->trigger();
    settle();
    ASSERT_TRUE(P::inSeconds(*w));
    const int overview = P::levels(*w).at(0);
    ASSERT_GT(overview, 0);
    const double lower = axisLower(*w, 20);
    const double upper = axisUpper(*w, 20);

    // Through the x-axis menu.
    clickMenuEntry(C::xAxisAction(*w));
    const QRect xAxis = P::plot(*w)->axisWidget(20)->geometry();
    rightClick(*w, QPoint(xAxis.center().x(), xAxis.top() + 5));
    // A QPointer is used because a good apply may close and delete the dialog. The check after
    // that apply accepts a null pointer.
    QPointer<XAxisConfigDialog> d = C::xDialog(*w);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->isVisible());
    ASSERT_NE(d->m_xStartEdit, nullptr);

    // A field that is no number, or beyond its range, is named; a range that does not fit is said so.
    struct Bad { const char *start, *end, *division; const char *field; };
    const Bad bad[] = {{"abc", "10", "0", "Tk:Evrin-Viewer:START_TIME"},
                       {"", "10", "0", "Tk:Evrin-Viewer:START_TIME"},
                       {"20", "10", "0", nullptr},
                       {"10", "20", "-5", "Tk:Evrin-Viewer:DIVISION_TIME"},
                       {"5000", "6000", "0", nullptr},
                       {"-900", "-100", "0", nullptr}};
    for (const Bad &b : bad) {
        Answerer answerer;
        d->m_xStartEdit->setText(QLatin1String(b.start));
        d->m_xEndEdit->setText(QLatin1String(b.end));
        d->m_xDivisionEdit->setText(QLatin1String(b.division));
        d->m_applyButton->click();
        // Exactly one box per case. The dialog stays open, and the range and level stay as they
        // were.
        ASSERT_EQ(answerer.seen.size(), 1) << b.start << " " << b.end;
        if (b.field)
            EXPECT_TRUE(answerer.seen.first().startsWith(numberfield::nameOfLabel(tr(b.field)) + QStringLiteral(": ")))
                << answerer.seen.first().toStdString();
        else
            EXPECT_EQ(answerer.seen.first(), tr("Tk:Evrin-Viewer:X_AXIS_CONFIG_ERROR")) << b.start << " " << b.end;
        EXPECT_TRUE(d->isVisible());
        EXPECT_DOUBLE_EQ(axisLower(*w, 20), lower);
        EXPECT_DOUBLE_EQ(axisUpper(*w, 20), upper);
        EXPECT_EQ(P::levels(*w).at(0), overview);
    }

    // Ten seconds inside: level 0, a thousand samples, ticks every 2 s.
    d->m_xStartEdit->setText(QStringLiteral("100"));
    d->m_xEndEdit->setText(QStringLiteral("110"));
    d->m_xDivisionEdit->setText(QStringLiteral("2000"));
    d->m_applyButton->click();
    settle();
    EXPECT_TRUE(!d || !d->isVisible());   // closed after a good apply
    EXPECT_EQ(P::levels(*w).at(0), 0);
    // 131072 is the upper bound on a curve's sample count that the test holds for each level
    // shown.
    EXPECT_LE(P::curves(*w).at(0)->dataSize(), 131072u);
    EXPECT_DOUBLE_EQ(axisLower(*w, 20), 100.0);
    EXPECT_DOUBLE_EQ(axisUpper(*w, 20), 110.0);
    const QList<double> ticks = P::plot(*w)->axisScaleDiv(20)->ticks(QwtScaleDiv::MajorTick);
    EXPECT_EQ(ticks, (QList<double>{100, 102, 104, 106, 108, 110}));
    // A good apply leaves one entry in the zoom history.
    EXPECT_EQ(P::historyStarts(*w).size(), 1);

    // Far wider than the recording, with a zoom history: the typed range is
    // cut to the recording and shown, never a whole level 0.
    C::showXDialog(*w);
    d = C::xDialog(*w);
    ASSERT_NE(d, nullptr);
    d->m_xStartEdit->setText(QStringLiteral("-9000000000"));
    d->m_xEndEdit->setText(QStringLiteral("9000000000"));
    // A division far too small for the range is refused with the smallest
    // the axis can show, and nothing changes; that one is then taken.
    const double shownLower = axisLower(*w, 20), shownUpper = axisUpper(*w, 20);
    // The tick limit comes from the x-axis canvas length in pixels. A division that would lay more
    // ticks than this over the range is refused.
    const long long limit =
        divisionTickLimit(int(std::abs(P::plot(*w)->canvasMap(20).pDist())));
    ASSERT_GT(limit, 10);
    // The range is the recording's span (0 .. 2999.99 s); 600 ms would lay 5000 ticks.
    const double span = 2999.99;
    const QString smallest = numberfield::significant(smallestDivisionMs(0.0, span, limit), 6);
    // 0.001 ms, 1.5 ms and 600 ms are all below the smallest allowed division, e.g. 600 ms over
    // 2999.99 s would be 5000 ticks. Each gives one box naming the field, the typed value, the
    // span and the smallest division.
    for (const double tiny : {0.001, 1.5, 600.0}) {
        SCOPED_TRACE(tiny);
        d->m_xDivisionEdit->setText(numberfield::significant(tiny, 6));
        Answerer answerer;
        d->m_applyButton->click();
        settle();
        ASSERT_EQ(answerer.seen.size(), 1);
        EXPECT_EQ(answerer.seen.first(),
                  tr("Tk:Evrin-Viewer:X_AXIS_DIVISION_TOO_SMALL")
                      .arg(numberfield::nameOfLabel(tr("Tk:Evrin-Viewer:DIVISION_TIME")), numberfield::significant(tiny, 6),
                           numberfield::significant(span, 6), smallest));
        EXPECT_TRUE(d->isVisible());
        EXPECT_DOUBLE_EQ(axisLower(*w, 20), shownLower);
        EXPECT_DOUBLE_EQ(axisUpper(*w, 20), shownUpper);
    }
    // The smallest division suggested in the refusal is accepted. The range is cut to the
    // recording and shown above level 0.
    d->m_xDivisionEdit->setText(smallest);
    d->m_applyButton->click();
    settle();
    EXPECT_GT(P::levels(*w).at(0), 0);
    EXPECT_LE(P::curves(*w).at(0)->dataSize(), 131072u);
    EXPECT_NEAR(axisLower(*w, 20), 0.0, 0.01);
    EXPECT_NEAR(axisUpper(*w, 20), 2999.99, 0.5);
    const QList<double> laid = P::plot(*w)->axisScaleDiv(20)->ticks(QwtScaleDiv::MajorTick);
    // limit intervals give at most limit + 1 ticks. The spacing of the first two, in ms, must
    // equal the smallest division.
    EXPECT_LE(laid.size(), limit + 1);
    ASSERT_GE(laid.size(), 2);
    EXPECT_NEAR((laid.at(1) - laid.at(0)) * 1000.0, smallestDivisionMs(0.0, span, limit), 1e-6)
        << "the division typed is the one laid";
}

TEST_F(CurvesTest, ReloadFromTheLegendMenuStartsAfreshAndKeepsTheDots)
{
    const QString record = makeRecording(QStringLiteral("rec"), {{0, 300}, {1, 300}});
    const QString folder = QFileInfo(record).absolutePath();
    auto w = openShown(record);
    // Channel 0 is removed with "No", so it is only marked deleted. Storing the view then writes
    // that mark into Config.ini.
    C::checkedAxes(*w) = {0};
    {
        Answerer answerer(QMessageBox::No);
        MainWindowProbe::ui(*w)->actionDeleteCurves->trigger();
    }
    ASSERT_EQ(P::curveCount(*w), 1);
    MainWindowProbe::ui(*w)->actionShowDots->setChecked(true);
    QString error;
    ASSERT_TRUE(w->openRecording()->storeView(&error)) << error.toStdString();
    ASSERT_TRUE(QFileInfo::exists(folder + QStringLiteral("/Config.ini")));

    // The reload entry is clicked from the legend's menu. Reloading discards the stored view, so
    // channel 0's mark is gone and dots stay on.
    clickMenuEntry(C::reloadAction(*w));
    rightClick(*w, legendPoint(*w));
    settle();
    // Deletion marks are gone with the old "Config.ini": both channels again.
    ASSERT_EQ(P::curveCount(*w), 2);
    EXPECT_EQ(P::channels(*w), (QList<int>{0, 1}));
    EXPECT_TRUE(P::showDots(*w));
    EXPECT_TRUE(MainWindowProbe::ui(*w)->actionShowDots->isChecked());
    ASSERT_NE(P::curves(*w).at(1)->symbol(), nullptr);
    EXPECT_EQ(P::curves(*w).at(1)->symbol()->style(), QwtSymbol::Ellipse);
    EXPECT_FALSE(P::config(*w)->channelDeleted(0));
}

// Another job holds the folder: "Reload all channels" leaves the stored view
// where it is, says who holds the recording and shows what it showed.
TEST_F(CurvesTest, ReloadInAHeldFolderKeepsTheStoredViewAndSaysSo)
{
    const QString record = makeRecording(QStringLiteral("rec"), {{0, 300}, {1, 300}});
    const QString config = QFileInfo(record).absolutePath() + QStringLiteral("/Config.ini");
    auto w = openShown(record);
    C::checkedAxes(*w) = {0};
    {
        Answerer answerer(QMessageBox::No);
        MainWindowProbe::ui(*w)->actionDeleteCurves->trigger();
    }
    ASSERT_EQ(P::curveCount(*w), 1);
    QString error;
    ASSERT_TRUE(w->openRecording()->storeView(&error)) << error.toStdString();
    const QByteArray stored = testutil::readFile(config);
    ASSERT_FALSE(stored.isEmpty());

    {
        // Another process locks the recording's folder for this block only.
        testutil::LockHoldingProcess holder(QFileInfo(config).absolutePath());
        ASSERT_TRUE(holder.locked());
        // MessageBoxCloser comes from the fixture. Its first text seen must contain the holder's
        // pid.
        MessageBoxCloser closer;
        clickMenuEntry(C::reloadAction(*w));
        rightClick(*w, legendPoint(*w));
        ASSERT_TRUE(waitFor([&] { return !closer.seen.isEmpty(); }));
        EXPECT_TRUE(closer.seen.at(0).contains(QString::number(holder.pid()))) << closer.seen.at(0).toStdString();
        // While the folder is held, Config.ini keeps its exact bytes and the plot still shows one
        // curve.
        EXPECT_EQ(testutil::readFile(config), stored);
        EXPECT_EQ(P::curveCount(*w), 1);
    }
    // Let go: the reload takes the stored view away and shows both channels.
    clickMenuEntry(C::reloadAction(*w));
    rightClick(*w, legendPoint(*w));
    settle();
    EXPECT_FALSE(QFileInfo::exists(config));
    EXPECT_EQ(P::channels(*w), (QList<int>{0, 1}));
}

TEST_F(CurvesTest, CalculatedCurvesLeaveAndTheFileCurvesFitTheirAxes)
{
    const QString record = makeRecording(QStringLiteral("rec"), {{0, 300}, {1, 300}});
    auto w = openShown(record);
    ASSERT_EQ(P::curveCount(*w), 2);
    const QStringList titles = P::titles(*w);
    // Inserting at 1 pushes channel 1's curve from axis 1 to axis 2, so the checks after removal
    // show it back on axis 1.
    C::insertCalculated(*w, 1, QStringLiteral("Power"), 7.0);
    ASSERT_EQ(P::curveCount(*w), 3);

    // Only the temporary curve goes. Both file curves stay, the magnifiers go back to two, axis 2
    // is switched off, and the name appended for it is gone.
    C::removeFlagged(*w);
    ASSERT_EQ(P::curveCount(*w), 2);
    EXPECT_EQ(P::channels(*w), (QList<int>{0, 1}));
    EXPECT_TRUE(C::fileChannelNames(*w).isEmpty());
    EXPECT_EQ(C::magnifierCount(*w), 2);
    EXPECT_FALSE(P::plot(*w)->axisEnabled(2));
    EXPECT_EQ(P::curves(*w).at(1)->yAxis(), 1);
    // Axis 1 spans channel 1's samples (1 .. 5), titled from the index.
    EXPECT_DOUBLE_EQ(axisLower(*w, 1), 1.0);
    EXPECT_DOUBLE_EQ(axisUpper(*w, 1), 5.0);
    EXPECT_EQ(P::plot(*w)->axisTitle(1).text(), titles.at(1));
    // A name that no curve has gives an empty string.
    EXPECT_EQ(w->plotView()->lookupChannelAttribute(QStringLiteral("nobody")), QString());

    // The x-scale switch drops a flat calculated curve first.
    C::insertCalculated(*w, 0, QStringLiteral("Mean"), 3.0);
    MainWindowProbe::ui(*w)->actionChangeXScale->trigger();
    settle();
    EXPECT_EQ(P::curveCount(*w), 2);
    EXPECT_EQ(P::channels(*w), (QList<int>{0, 1}));
    EXPECT_TRUE(P::inSeconds(*w));
}

TEST_F(CurvesTest, ACalculatedCurveWithoutAChannelNumberOnlyLeavesThePlot)
{
    const QString record = makeRecording(QStringLiteral("rec"), {{0, 300}});
    auto w = openShown(record);
    // In a one-curve plot, position 1 puts "Power" on axis 1, which is the axis checked next.
    C::insertCalculated(*w, 1, QStringLiteral("Power"), 7.0);
    C::checkedAxes(*w) = {1};
    Answerer answerer(QMessageBox::Yes);
    // Yes is ready, but no box is expected. A curve without a channel number leaves the plot
    // without the files question.
    MainWindowProbe::ui(*w)->actionDeleteCurves->trigger();
    // Registered, but without a channel number: it only leaves the plot.
    EXPECT_TRUE(answerer.seen.isEmpty());
    EXPECT_EQ(P::curveCount(*w), 1);
    EXPECT_FALSE(C::fileChannelNames(*w).contains(QStringLiteral("Power")));
}

// The date axis from 09:05:00 to 09:14:00 in steps of 10 s: a start on a
// multiple of the step is a tick of its own, 55 in all, and only the first,
// the middle and the last carry a date and time; the labels are counted on
// the division the axis holds.
TEST_F(CurvesTest, TypedDivisionLabelsOnlyFirstMiddleAndLastTick)
{
    const QString record = makeRecording(QStringLiteral("rec"), {{0, 60000}});
    auto w = openShown(record);
    ASSERT_FALSE(P::inSeconds(*w));
    // startSecond is the offset from the recording's base time, and ticks is the expected tick
    // count from there to base + 540 s.
    struct Case { int startSecond; int ticks; };
    // 09:05:00 lies on a multiple of 10 s, 09:05:03 does not.
    for (const Case c : {Case{0, 55}, Case{3, 54}}) {
        SCOPED_TRACE(c.startSecond);
        C::showXDialog(*w);
        QPointer<XAxisConfigDialog> d = C::xDialog(*w);
        ASSERT_NE(d, nullptr);
        ASSERT_NE(d->m_xStartDateEdit, nullptr);
        // The end is 540 s after the base in both cases. From 0, ticks at 0, 10, …, 540 make 55.
        // From 3, the count is 54.
        const QDateTime start = QDateTime::fromSecsSinceEpoch(qint64(WrittenRecording::kBase) + c.startSecond);
        const QDateTime end = QDateTime::fromSecsSinceEpoch(qint64(WrittenRecording::kBase) + 540);
        d->m_xStartDateEdit->setDate(start.date());
        d->m_xStartTimeEdit->setTime(start.time());
        d->m_xEndDateEdit->setDate(end.date());
        d->m_xEndTimeEdit->setTime(end.time());
        // 10000 ms is the 10 s division.
        d->m_xDivisionEdit->setText(QStringLiteral("10000"));
        d->m_applyButton->click();
        settle();
        const QList<double> ticks = P::plot(*w)->axisScaleDiv(20)->ticks(QwtScaleDiv::MajorTick);
        ASSERT_EQ(ticks.size(), c.ticks);
        // Grabbing the axis widget draws it, so the labels are asked for after a drawing pass as
        // on screen.
        P::plot(*w)->axisWidget(20)->grab(); // drawn as on the screen
        QList<int> labelled;
        for (int i = 0; i < ticks.size(); ++i)
            if (!P::plot(*w)->axisScaleDraw(20)->label(ticks[i]).text().isEmpty())
                labelled << i;
        // Labelled indices: for 55 ticks 0, 27 and 54; for 54 ticks 0, 26 and 53, with the middle
        // one at (ticks - 1) / 2.
        EXPECT_EQ(labelled, (QList<int>{0, (c.ticks - 1) / 2, c.ticks - 1}));
    }
}

TEST_F(CurvesTest, TheFilesQuestionIsTitledAfterTheCommandAndTheLongNameAxisShowsItsStart)
{
    const QString record = makeRecording(QStringLiteral("rec"), {{0, 300}, {1, 300}});
    auto w = openShown(record);
    ASSERT_EQ(P::curveCount(*w), 2);

    // The window system adds the program's name to a title: the title
    // itself is the command's, not the program's name again.
    C::checkedAxes(*w) = {0};
    {
        MessageBoxCloser boxes;
        MainWindowProbe::ui(*w)->actionDeleteCurves->trigger();
        // The recorded entry joins the box's title and text with " | ". The title must be the
        // command's text.
        EXPECT_EQ(boxes.seen, QStringList{tr("Tk:Evrin-Viewer:MENU_VIS_DELETE") + " | "
                                          + tr("Tk:Evrin-Viewer:DELETE_CURVE_INFO_1")});
    }
    ASSERT_EQ(P::curveCount(*w), 1);

    // A curve named with 300 characters: its axis shows the name's start and
    // end and the unit, the whole title in the tooltip; the legend likewise.
    const QString name = QStringLiteral("Begin_") + QString(288, QLatin1Char('n')) + QStringLiteral("_End");
    // A calculated curve with two points one second apart and unit W goes on axis 1, since one
    // curve is left.
    w->plotView()->addCalculatedCurve({WrittenRecording::kBase, WrittenRecording::kBase + 1}, {1.0, 2.0},
                                      QStringLiteral("W"), name);
    settle();
    ASSERT_EQ(P::curveCount(*w), 2);
    const QString axis = P::plot(*w)->axisTitle(1).text();
    EXPECT_TRUE(axis.startsWith(QStringLiteral("Begin_"))) << axis.toStdString();
    EXPECT_TRUE(axis.endsWith(QStringLiteral("_End [W]"))) << axis.toStdString();
    // The axis title is shortened below 60 characters but keeps the start, the end and " [W]". The
    // tooltip carries the full title split by toolTipLines.
    EXPECT_LT(axis.size(), 60);
    EXPECT_EQ(P::plot(*w)->axisWidget(1)->toolTip(), evplot::toolTipLines(name + QStringLiteral(" [W]")));
    auto *legend = qobject_cast<QwtLegend *>(P::plot(*w)->legend());
    ASSERT_NE(legend, nullptr);
    // The legend widget is looked up through a QVariant holding the curve as a plot item pointer.
    QWidget *entry = legend->legendWidget(QVariant::fromValue(static_cast<evplot::QwtPlotItem *>(P::curves(*w).at(1))));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->toolTip(), evplot::toolTipLines(name));
}

// A curve inverted in memory is shown inverted again when the recording
// reopens because a calculation wrote channels into it, until an import
// starts; any other reopening shows the files' sign.
TEST_F(CurvesTest, AnInversionInMemoryOutlivesOnlyTheReopeningAfterChannelsWereAdded)
{
    const QString record = makeRecording(QStringLiteral("rec"), {{3, 200}, {4, 200}});
    const RecordingFolder recording = RecordingFolder::ofIndexFile(record);
    struct Case
    {
        const char *what;
        std::function<void(MainWindow &)> reopen;
        bool kept;
    };
    // Each case reopens the recording in its own way. kept says whether the in-memory inversion of
    // curve 1 must survive the reopening.
    const Case cases[] = {
        {"a derived-channel job wrote them",
         [&](MainWindow &w) {
             // A derived-channel job start (true) followed by its "added channels finished" signal
             // keeps the inversion.
             emit w.importFlow()->importJobStarted(true);
             emit w.importFlow()->addedChannelsFinished(recording, true, {});
         },
         true},
        {"the functions wrote them", [&](MainWindow &w) { w.openRecording()->commitAddedChannels(recording, true); },
         true},
        {"a derived-channel job started",
         [&](MainWindow &w) {
             emit w.importFlow()->importJobStarted(true);
             w.plotView()->openRecordInPlot(record);
         },
         true},
        {"an import started after channels were added",
         [&](MainWindow &w) {
             // Channels committed first, then an import start (false), loses the inversion on the
             // next open.
             w.openRecording()->commitAddedChannels(recording, true);
             emit w.importFlow()->importJobStarted(false);
             w.plotView()->openRecordInPlot(record);
         },
         false},
        {"opened again", [&](MainWindow &w) { w.plotView()->openRecordInPlot(record); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh window, so no flag from a previous case carries over.
        auto w = openShown(record);
        ASSERT_EQ(P::curveCount(*w), 2);
        C::invertInMemory(*w, 1);
        ASSERT_EQ(P::inverted(*w).value(1), 1);
        c.reopen(*w);
        settle();
        ASSERT_EQ(P::curveCount(*w), 2);
        EXPECT_EQ(P::inverted(*w).value(1), c.kept ? 1 : 0);
        // Curve 1's first sample is -4 when the inversion was kept and 4 otherwise. Curve 0 is
        // never inverted.
        EXPECT_DOUBLE_EQ(P::curves(*w).at(1)->sample(0).y(), c.kept ? -4.0 : 4.0);
        EXPECT_EQ(P::inverted(*w).value(0), 0);
    }
}

// The inversion takes the refusal path every job that changes a recording
// takes, before its question: a held folder names its holder, a read-only one
// says so in an error box; nothing is asked, inverted or written.
TEST_F(CurvesTest, PolarityIsRefusedBeforeItsQuestionWhereTheRecordingCannotBeChanged)
{
    const QString record = makeRecording(QStringLiteral("rec"), {{3, 200}, {4, 200}});
    const QString folder = QFileInfo(record).absolutePath();
    const QByteArray files = filesOf(folder, QStringLiteral("CHANNEL_3"));
    auto w = openShown(record);
    const QString command = QString::fromLocal8Bit(testutil::readFile(QStringLiteral("/proc/self/comm"))).trimmed();
    // This ticks the first curve's polarity box in the legend menu 50 ms after the right-click,
    // then closes the menu without choosing an entry.
    const auto tickFirstBox = [&] {
        QTimer::singleShot(50, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            C::polarityBoxes(*w).at(0)->setChecked(true);
            menu->close();
        });
        rightClick(*w, legendPoint(*w));
        settle();
    };
    {
        SCOPED_TRACE("held by another process");
        testutil::LockHoldingProcess other(folder);
        ASSERT_TRUE(other.locked());
        Answerer answerer(QMessageBox::Yes);
        tickFirstBox();
        // Only the refusal is seen. The files question never appears, because the check comes
        // before it.
        EXPECT_EQ(answerer.seen, (QStringList{tr("Tk:Evrin-Viewer:RECORDING_BUSY") + "\n"
                                              + tr("Tk:Evrin-Viewer:RECORDING_HELD_BY")
                                                    .arg(command, QString::number(other.pid()))}));
    }
    {
        SCOPED_TRACE("read-only medium");
        testutil::RefusingFolder readOnly(folder, EROFS);
        Answerer answerer(QMessageBox::Yes);
        tickFirstBox();
        EXPECT_EQ(answerer.seen, (QStringList{tr("Tk:Evrin-Viewer:RECORDING_NOT_WRITABLE") + "\n\n" + folder
                                              + ": Read-only file system"}));
    }
    EXPECT_EQ(C::polarityWorker(*w), nullptr);
    EXPECT_EQ(P::inverted(*w).value(0), 0);
    EXPECT_EQ(filesOf(folder, QStringLiteral("CHANNEL_3")), files);
    // No worker was started, nothing is flagged, channel 3's files are unchanged, and no entry
    // named .evrin-* is left in the folder, hidden ones included.
    EXPECT_TRUE(QDir(folder).entryList({QStringLiteral(".evrin-*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
}
