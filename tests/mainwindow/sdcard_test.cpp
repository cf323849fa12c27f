/*
 * Drives Prepare SD Card end to end against a fake drive list and a fake card formatter backed by
 * an image file: refusals and questions before the format, the device model dialog, the card
 * window's texts during the format and the write, aborts at each stage, and what is left on the
 * card. SdCardProbe reads and sets ModuleTools members directly; DeviceDialogDriver answers the
 * model dialog from a timer; GatedFormatter blocks the format on semaphores so a test can act
 * while it is held. A run triggers the action, then waitForCardEnd pumps events until the card
 * window shows an ending and no card job runs; texts are compared through their translation keys.
 */
#include "import_fixture.h"

#include "core/translation.h"
#include "app/mainwindow_explorerorder.h"
#include "module/cardwindow.h"
#include "module/preparesdcard.h"
#include "common/pathnamecases.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>

struct SdCardProbe
{
    static ModuleTools &tools(MainWindow &w) { return *w.moduleTools(); }
    // stepBytes is the size of each write step of the log file; the volume retry pause is set to 0
    // so the tests do not wait between retries.
    static void setUp(MainWindow &w, qint64 stepBytes)
    {
        tools(w).m_sdStepBytes = stepBytes;
        tools(w).m_sdVolumeRetryPauseMs = 0;
    }
    static void setImageFolder(MainWindow &w, const QString &folder) { tools(w).m_sdImageFolder = folder; }
    // A reference, so a test sets the path the command acts on as if the explorer had selected it.
    static QString &selected(MainWindow &w) { return tools(w).m_context.explorer->selectedPath; }
    static int &evrinRecSelected(MainWindow &w) { return tools(w).m_evrinRecSelected; }
    static PrepareSDCard *worker(MainWindow &w) { return tools(w).m_prepareSDCard.get(); }
    static QString drive(MainWindow &w) { return tools(w).m_sdCardDrivePath; }
    static CardWindow *cardWindow(MainWindow &w) { return tools(w).m_cardWindow.data(); }
    static CardFormatJob *formatJob(MainWindow &w) { return tools(w).m_cardFormat.get(); }
};

namespace {

// Plays the device dialog: records what it shows, then presses Ok first with
// okFirst, checks the model wanted (0: none) and presses Ok, or closes it.
class DeviceDialogDriver : public QObject
{
public:
    // The timer polls every 5 ms, which keeps the driver working while the dialog's own modal
    // event loop runs.
    explicit DeviceDialogDriver(int wanted, bool okFirst = false) : m_wanted(wanted), m_okFirst(okFirst)
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { step(); });
        m_timer.start(5);
    }
    // How many distinct device dialogs were handled.
    int shown = 0;
    // -2 until a dialog was seen, -3 if it had no check boxes, otherwise the group's checked id
    // (-1 when none is checked).
    int preselected = -2;
    QStringList layout; // "text@row,column"
    QSize size;
    QStringList cut; // texts shown narrower than they need
    bool stayedOpenAfterEmptyOk = false;

private:
    // Looks for the visible dialog with the device title; one already handled (m_last) is left
    // alone, so each dialog is worked once although the timer keeps firing.
    void step()
    {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            auto *d = qobject_cast<QDialog *>(top);
            if (!d || !d->isVisible() || d->windowTitle() != tk("Tk:Evrin-Viewer:DEVICE_SELECTION_DLG_TITLE"))
                continue;
            if (d == m_last)
                return;
            m_last = d;
            ++shown;
            size = d->size();
            // Shown after its layout has placed it, as a user sees it.
            d->adjustSize();
            QApplication::processEvents();
            for (QWidget *child : d->findChildren<QWidget *>()) {
                const bool text = qobject_cast<QLabel *>(child) || qobject_cast<QAbstractButton *>(child);
                if (text && child->width() < child->sizeHint().width())
                    cut.append(QStringLiteral("%1: %2 < %3")
                                   .arg(child->property("text").toString())
                                   .arg(child->width())
                                   .arg(child->sizeHint().width()));
            }
            // Each box's grid cell is recorded as "text@row,column", in the order the boxes are
            // found.
            auto *grid = qobject_cast<QGridLayout *>(d->layout());
            const QList<QCheckBox *> boxes = d->findChildren<QCheckBox *>();
            QButtonGroup *group = boxes.isEmpty() ? nullptr : boxes.first()->group();
            preselected = group ? group->checkedId() : -3;
            layout.clear();
            for (QCheckBox *b : boxes) {
                int row, column, rs, cs;
                grid->getItemPosition(grid->indexOf(b), &row, &column, &rs, &cs);
                layout.append(QStringLiteral("%1@%2,%3").arg(b->text()).arg(row).arg(column));
            }
            QPushButton *ok = d->findChild<QPushButton *>();
            // Pressing Ok before any choice shows whether the dialog refuses to close with no
            // model chosen.
            if (m_okFirst) {
                ok->click();
                stayedOpenAfterEmptyOk = d->isVisible();
            }
            // 0 closes the dialog as a user would; otherwise the box whose id equals the wanted
            // model is checked and Ok pressed.
            if (m_wanted == 0) {
                d->reject();
                return;
            }
            group->button(m_wanted)->setChecked(true);
            ok->click();
            return;
        }
    }
    int m_wanted;
    bool m_okFirst;
    QPointer<QDialog> m_last;
    QTimer m_timer;
};

// Holds the format until the test lets it go, so that the window can be
// looked at and its button pressed while the card is formatted: before
// anything was done to the card (gate), or once the format works on it
// (gateTouching). A card not mounted again can take its folder with it, as
// the automounter does.
class GatedFormatter : public platform::FakeCardFormatter
{
public:
    // Holds the format as it is entered, before anything is done to the card.
    bool gate = false;
    // Holds inside the touch callback, only after the caller's mayTouch allowed touching the card.
    bool gateTouching = false;
    // After a failed format, removes the root folder.
    bool folderGoes = false;
    // hold() releases entered and then blocks on release: a test waits on entered and lets the
    // format go with release.release().
    QSemaphore entered, release;

    // Wraps the base format, passing its own touch callback in place of mayTouch.
    bool format(const QString &root, const QString &label, QString *newRoot, QString *error,
                bool *cardFormatted = nullptr, const std::function<bool()> &mayTouch = {}) override
    {
        if (gate)
            hold();
        // A refusal by the caller's mayTouch returns false before any hold, so a format told not
        // to touch is never held here.
        const auto touch = [&] {
            if (mayTouch && !mayTouch())
                return false;
            if (gateTouching)
                hold();
            return true;
        };
        const bool ok = FakeCardFormatter::format(root, label, newRoot, error, cardFormatted, touch);
        // Only a failed format with folderGoes set removes the card's folder.
        if (!ok && folderGoes)
            QDir(root).removeRecursively();
        return ok;
    }

private:
    void hold()
    {
        entered.release();
        release.acquire();
    }
};

// How a preparation of the two-run table ends.
enum class CardRun { Ready, AbortedUntouched, AbortedWriting, ModelClosed };

// What a user saw of one preparation: the window while the card was worked
// on ("text | button", a button that cannot be pressed in brackets), and at
// its end.
struct SeenRun
{
    // Each distinct window state ("text | button") seen while progress moved.
    QStringList working;
    bool closedWhileWorking = false; // by the window manager's close box
    QString ending;
    QString button;
    bool visible = false;
    Qt::WindowFlags flags;
};

// The window's text and its button, the button in brackets when disabled: a working text with
// "[Abort]" means Abort cannot be pressed.
QString windowState(const CardWindow &window)
{
    const QString button = window.buttonText();
    return window.text() + QStringLiteral(" | ")
           + (window.button()->isEnabled() ? button : QLatin1Char('[') + button + QLatin1Char(']'));
}

} // namespace

class SdCardTest : public ImportTest
{
protected:
    // A 20 MiB image file stands for the card; root is the only removable mount point, reports
    // 1900 MiB, and the formatter maps it to the image.
    void SetUp() override
    {
        ImportTest::SetUp();
        ASSERT_TRUE(card.isValid() && scratch.isValid());
        root = card.path();
        image = scratch.filePath(QStringLiteral("card.img"));
        QFile f(image);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.resize(20 * 1048576));
        drives.mountPoints = {QStringLiteral("/"), root};
        drives.removableRoots = {root};
        setCapacity(1900);
        formatter.images.insert(root, image);
    }
    // MiB to bytes: 1900 << 20 is 1,992,294,400.
    void setCapacity(qint64 mib) { drives.totals.insert(root, mib << 20); }

    // 4096-byte steps by default; the abort-while-writing cases use 256 KiB steps on a 3000 MiB
    // card.
    std::unique_ptr<MainWindow> cardWindow(qint64 stepBytes = 4096)
    {
        auto w = startWindow();
        SdCardProbe::setUp(*w, stepBytes);
        return w;
    }
    // Runs events until the card's window shows how the run ended and no
    // card job runs.
    static bool waitForCardEnd(MainWindow &w, int ms = 120000)
    {
        // Busy while there is no card window, its ending is not shown, or the worker or format job
        // has not finished; gives up with false after ms (120 s by default).
        QElapsedTimer t;
        t.start();
        const auto running = [&w] {
            CardWindow *window = SdCardProbe::cardWindow(w);
            return !window || !window->ended() || (SdCardProbe::worker(w) && !SdCardProbe::worker(w)->isFinished())
                   || (SdCardProbe::formatJob(w) && !SdCardProbe::formatJob(w)->isFinished());
        };
        while (running()) {
            if (t.elapsed() > ms)
                return false;
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        // One last pass delivers what the end of the run posted.
        QApplication::processEvents();
        return true;
    }
    // The ending the card's window shows; empty without one.
    static QString ending(MainWindow &w)
    {
        CardWindow *window = SdCardProbe::cardWindow(w);
        // Empty when there is no card window or it has not ended yet.
        return window && window->ended() ? window->text() : QString();
    }
    QStringList cardFiles() const
    {
        // Hidden files count too; the list is sorted so it compares with the expected names.
        QStringList files = QDir(root).entryList(QDir::Files | QDir::Hidden);
        files.sort();
        return files;
    }
    QStringList questions() const
    {
        QStringList out;
        // Only a question's first line is kept: the format question has the drive on its second
        // line.
        for (const auto &q : ui.of(QStringLiteral("question")))
            out.append(q.text.section(QLatin1Char('\n'), 0, 0));
        return out;
    }
    void writeCardConfig(const QByteArray &bytes, const QString &name = QStringLiteral("EvRec.cnf"))
    {
        ASSERT_TRUE(testutil::writeFile(root + QLatin1Char('/') + name, bytes));
    }
    // The first 256 bytes of the configuration template for a model, the size EvRec.cnf has on a
    // prepared card.
    static QByteArray templateBytes(int type)
    {
        const configfile::Image t = configfile::configTemplate(type);
        return QByteArray(reinterpret_cast<const char *>(t.data()), 256);
    }

    // The card as a user brings it: a file of its own, no file system made yet.
    void bringCard()
    {
        // The folder is recreated holding only OLD.LOG, and the image is truncated to a fresh 20
        // MiB, so no FAT volume is left from an earlier run.
        QDir(root).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(root));
        ASSERT_TRUE(testutil::writeFile(root + QStringLiteral("/OLD.LOG"), "recorded"));
        QFile f(image);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.resize(20 * 1048576));
    }
    // A volume label of EVREC in the image shows that a format ran.
    bool cardHasFileSystem() const { return platform::readFatVolume(image).label == QLatin1String("EVREC"); }

    // One Prepare SD Card as a user goes through it, ending as `how` says:
    // the window is looked at, and Abort pressed, at the first step of the
    // write that it shows, or while the format waits to touch the card.
    SeenRun prepareAndWatch(MainWindow &w, GatedFormatter &gated, CardRun how)
    {
        SeenRun seen;
        ui.shown.clear();
        // Yes to the format question only; a card without EvRec.cnf is asked nothing else.
        ui.answers = {true};
        SdCardProbe::selected(w) = root;
        // Only the untouched abort holds the format at its start.
        gated.gate = how == CardRun::AbortedUntouched;
        // Model 2 is chosen, or the dialog is closed when the case ends at the model.
        DeviceDialogDriver driver(how == CardRun::ModelClosed ? 0 : 2);
        MainWindowProbe::ui(w)->actionPrepareSD->trigger();
        CardWindow *window = SdCardProbe::cardWindow(w);
        if (!window) {
            ADD_FAILURE() << "no card window: " << messages().toStdString();
            return seen;
        }
        seen.flags = window->windowFlags();
        auto *bar = window->findChild<QProgressBar *>();
        // At the first positive progress value of a running, unaborted job: record the window's
        // state, try to close it, and for AbortedWriting press Abort; once an abort is requested,
        // later values are ignored, so Abort is pressed once.
        const auto watch = QObject::connect(bar, &QProgressBar::valueChanged, window, [&seen, how, window](int value) {
            if (value <= 0 || window->ended() || window->abortRequested())
                return;
            if (!seen.working.contains(windowState(*window)))
                seen.working.append(windowState(*window));
            window->close();
            seen.closedWhileWorking = seen.closedWhileWorking || !window->isVisible();
            if (how == CardRun::AbortedWriting)
                window->button()->click();
        });
        // The format is held at its start: the test records the window, tries closing it, presses
        // Abort, and only then releases the format so the job finds the abort.
        if (how == CardRun::AbortedUntouched) {
            bool in = false;
            testutil::waitUntil([&] { return in = in || gated.entered.tryAcquire(); });
            EXPECT_TRUE(in) << "the format never began";
            seen.working.append(windowState(*window));
            window->close();
            seen.closedWhileWorking = !window->isVisible();
            window->button()->click();
            if (in)
                gated.release.release();
        }
        EXPECT_TRUE(waitForCardEnd(w));
        // The ending is read only if the same window is still there; otherwise seen keeps its
        // empty fields and the case's expectations fail.
        if (SdCardProbe::cardWindow(w) == window) {
            QObject::disconnect(watch);
            seen.ending = ending(w);
            seen.button = window->buttonText() + (window->button()->isEnabled() ? "" : " (disabled)");
            seen.visible = window->isVisible();
        }
        return seen;
    }

    // First or second preparation in one run of the program (the second after
    // one that made the card ready) × every way a user ends it: the window
    // while the card is worked on and at the end, the card's files, and
    // whether its file system was made.
    void checkPreparationsOfARun(bool second)
    {
        // Keys: the texts are known only once a window has read its language.
        struct Case
        {
            const char *name;
            CardRun how;
            const char *working; // the text shown beside Abort while the card is worked on
            QList<const char *> ending;
            QString listed; // after the last line's key
            QStringList files;
            bool fileSystemMade;
        };
        const char *writing = "Tk:Evrin-Viewer:SD_CARD_SAVE_PROGRESS_LABEL";
        const char *aborted = "Tk:Evrin-Viewer:SD_CARD_ABORTED";
        const char *formattedLost = "Tk:Evrin-Viewer:SD_CARD_FORMATTED_LOST";
        const char *holds = "Tk:Evrin-Viewer:SD_CARD_HOLDS";
        // listed is appended to the text of the last ending key, on the same line, such as the
        // holds text followed by " OLD.LOG (8 B)".
        const Case cases[] = {
            {"ready", CardRun::Ready, writing, {"Tk:Evrin-Viewer:SD_CARD_READY", holds},
             " EvRec.cnf (256 B), EvRec.log (7 MiB)", {"EvRec.cnf", "EvRec.log"}, true},
            {"aborted before the card was touched", CardRun::AbortedUntouched, "Tk:Evrin-Viewer:SD_CARD_FORMATTING",
             {aborted, "Tk:Evrin-Viewer:SD_CARD_UNTOUCHED", holds}, " OLD.LOG (8 B)", {"OLD.LOG"}, false},
            {"aborted during the write", CardRun::AbortedWriting, writing, {aborted, formattedLost, holds},
             " EvRec.cnf (256 B)", {"EvRec.cnf"}, true},
            {"model dialog closed", CardRun::ModelClosed, nullptr,
             {aborted, formattedLost, "Tk:Evrin-Viewer:SD_CARD_HOLDS_NOTHING"}, {}, {}, true},
        };
        // The gated formatter serves the whole loop and is swapped back for the fixture's
        // formatter when the loop ends.
        GatedFormatter gated;
        gated.images.insert(root, image);
        platform::setCardFormatter(&gated);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            auto w = cardWindow();
            // A second run first takes a fresh card through a full preparation to Ready, then
            // closes its window and flushes deferred deletes so no card window is left before the
            // case's own run.
            if (second) {
                bringCard();
                setCapacity(1900);
                SdCardProbe::setUp(*w, 4096);
                const SeenRun first = prepareAndWatch(*w, gated, CardRun::Ready);
                ASSERT_TRUE(first.ending.startsWith(tk("Tk:Evrin-Viewer:SD_CARD_READY"))) << first.ending.toStdString();
                SdCardProbe::cardWindow(*w)->button()->click();
                QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                ASSERT_EQ(SdCardProbe::cardWindow(*w), nullptr);
            }
            bringCard();
            // A write long enough to be aborted at its first step.
            const bool long_ = c.how == CardRun::AbortedWriting;
            setCapacity(long_ ? 3000 : 1900);
            SdCardProbe::setUp(*w, long_ ? 256 * 1024 : 4096);
            // Cleared so that the formats recorded by the first, preliminary run do not count
            // against this case.
            gated.formatted.clear();

            const SeenRun seen = prepareAndWatch(*w, gated, c.how);
            QStringList working, ending;
            if (c.working)
                working.append(tk(c.working) + QStringLiteral(" | ") + tk("Tk:Evrin-Viewer:BUTTON_ABORT"));
            for (const char *key : c.ending)
                ending.append(tk(key));
            // The file list follows the last key on its line.
            ending.last() += c.listed;
            EXPECT_EQ(seen.working, working);
            EXPECT_FALSE(seen.closedWhileWorking);
            EXPECT_EQ(seen.ending, ending.join(QLatin1Char('\n')));
            EXPECT_EQ(seen.button, tk("Tk:Evrin-Viewer:BUTTON_CLOSE"));
            EXPECT_TRUE(seen.visible);
            // A normal frame: a title bar to move it by, no close box.
            EXPECT_FALSE(seen.flags & Qt::FramelessWindowHint);
            EXPECT_TRUE(seen.flags & Qt::WindowTitleHint);
            EXPECT_FALSE(seen.flags & Qt::WindowCloseButtonHint);
            EXPECT_EQ(cardFiles(), c.files);
            EXPECT_EQ(cardHasFileSystem(), c.fileSystemMade);
            // The formatter recorded a format exactly when a file system was expected on the card.
            EXPECT_EQ(gated.formatted.isEmpty(), !c.fileSystemMade);
        }
        platform::setCardFormatter(&formatter);
    }

    QTemporaryDir card, scratch;
    QString root, image;
};

// Drops the card's configuration while the keep question is up, as a card
// pulled out and put back without it would.
class VanishingConfigUi : public ScriptedImportUi
{
public:
    QString file;
    // Removes the configuration when the keep question is asked, then answers as scripted, so the
    // keep is attempted on a file that is gone.
    bool askYesNo(QWidget *p, const QString &title, const QString &text) override
    {
        if (text == tk("Tk:Evrin-Viewer:SD_CARD_QUESTION_3"))
            QFile::remove(file);
        return ScriptedImportUi::askYesNo(p, title, text);
    }
};

TEST_F(SdCardTest, EveryRefusalBeforeTheFormatHasItsMessageAndLeavesTheCard)
{
    // Keys: the texts are known only once a window has read its language.
    const char *q2 = "Tk:Evrin-Viewer:SD_CARD_QUESTION_2";
    const char *q3 = "Tk:Evrin-Viewer:SD_CARD_QUESTION_3";
    // NoSelection leaves the selection empty, FixedFolder selects a folder that is not a removable
    // root, VanishingConfig loses the configuration mid-question, Busy has another job running.
    enum Setup { Plain, NoSelection, FixedFolder, VanishingConfig, Busy };
    struct Case
    {
        const char *name;
        Setup setup;
        QList<bool> answers;
        QList<const char *> asked;
        const char *message; // empty: none
    };
    const Case cases[] = {
        {"no selection", NoSelection, {}, {}, "Tk:Evrin-Viewer:SD_CARD_CRITICAL_ERROR_1"},
        {"not removable", FixedFolder, {}, {}, "Tk:Evrin-Viewer:SD_CARD_CRITICAL_ERROR_2"},
        {"not confirmed", Plain, {false}, {q2}, ""},
        {"configuration to keep unreadable", VanishingConfig, {true, false}, {q2, q3},
         "Tk:Evrin-Viewer:SD_CARD_CRITICAL_ERROR_3"},
        {"another job runs", Busy, {}, {}, "Tk:Evrin-Viewer:SD_CARD_BUSY"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VanishingConfigUi vanishing;
        vanishing.file = root + QStringLiteral("/EvRec.cnf");
        // Only the vanishing case uses its own script; every other case answers through the
        // fixture's.
        ScriptedImportUi &script = c.setup == VanishingConfig ? vanishing : ui;
        formatter.formatted.clear();
        // Each case starts from a card with OLD.LOG and no configuration; only the vanishing case
        // has a model 4 configuration to be asked about.
        ASSERT_TRUE(testutil::writeFile(root + QStringLiteral("/OLD.LOG"), "recorded"));
        QFile::remove(root + QStringLiteral("/EvRec.cnf"));
        if (c.setup == VanishingConfig)
            writeCardConfig(templateBytes(4));
        QTemporaryDir fixed;

        auto w = cardWindow();
        w->importFlow()->setImportUi(&script);
        script.shown.clear();
        script.answers = c.answers;
        // The other cases select the configuration file on the card, a file inside the card's
        // folder.
        if (c.setup != NoSelection)
            SdCardProbe::selected(*w) = c.setup == FixedFolder ? fixed.path() : root + QStringLiteral("/EvRec.cnf");
        QThread busy;
        // A started thread registered with the window's running workers makes the command refuse
        // as busy.
        if (c.setup == Busy) {
            w->runningWorkers().add(&busy);
            busy.start();
        }

        MainWindowProbe::ui(*w)->actionPrepareSD->trigger();

        QStringList asked, expected;
        for (const auto &q : script.of(QStringLiteral("question")))
            asked.append(q.text.section(QLatin1Char('\n'), 0, 0));
        for (const char *key : c.asked)
            expected.append(tk(key));
        EXPECT_EQ(asked, expected);
        const auto messages = script.of(QStringLiteral("message"));
        // An empty message key means no message box is expected.
        if (*c.message) {
            ASSERT_EQ(messages.size(), 1);
            EXPECT_EQ(messages[0].text, tk(c.message));
            EXPECT_EQ(messages[0].title, tk("Tk:Evrin-Viewer:SD_CARD_PREPARE"));
            // Busy is reported as information, every other refusal as critical.
            EXPECT_EQ(messages[0].start, QLatin1String(c.setup == Busy ? "information" : "critical"));
        } else {
            EXPECT_TRUE(messages.isEmpty());
        }
        EXPECT_TRUE(formatter.formatted.isEmpty());
        EXPECT_EQ(testutil::readFile(root + QStringLiteral("/OLD.LOG")), QByteArray("recorded")) << "card untouched";
        EXPECT_EQ(SdCardProbe::formatJob(*w), nullptr);
        EXPECT_EQ(SdCardProbe::cardWindow(*w), nullptr);
        // The thread is stopped and joined before it goes out of scope, since Qt aborts on
        // destroying a running QThread.
        if (c.setup == Busy) {
            busy.quit();
            busy.wait();
        }
        // The fixture's script is put back for the next case and the test's end.
        w->importFlow()->setImportUi(&ui);
    }
}

TEST_F(SdCardTest, TheOneQuestionBeforeTheFormatNamesTheDrive)
{
    auto w = cardWindow();
    ui.answers = {false};
    SdCardProbe::selected(*w) = root;
    MainWindowProbe::ui(*w)->actionPrepareSD->trigger();
    const auto asked = ui.of(QStringLiteral("question"));
    ASSERT_EQ(asked.size(), 1);
    // The question's text is the key's text, a newline, then the card's folder.
    EXPECT_EQ(asked[0].text, tk("Tk:Evrin-Viewer:SD_CARD_QUESTION_2") + QLatin1Char('\n') + root);
}

// Every way a preparation ends, once the card's window is open, in every
// language: the window says whether the card is ready for the logger, why
// not, and what the card holds then, whole, and its button closes it. A test
// per language, so that the three run side by side.
class SdCardEnding : public SdCardTest, public testing::WithParamInterface<const char *>
{
};

TEST_P(SdCardEnding, TheWindowSaysHowThePreparationEndedAndWhatIsOnTheCard)
{
    const char *language = GetParam();
    enum Setup { Ready, ReadyKept, AbortFormatting, AbortTouching, AbortAtModel, AbortWriting, FormatRefused,
                 NotMountedGone, Unverified, NoCapacity, WritingFails };
    struct Case
    {
        const char *name;
        Setup setup;
        const char *headline; // the first line starts with it
        const char *verdict;  // ready, aborted or not ready
        const char *contents; // the last line starts with this key,
        QString listed;       // then lists these files
        QStringList files;
        const char *aftermath = nullptr; // a line of its own: what an abort left of the card
    };
    // 1806 steps of 4096 bytes make 7,397,376 bytes, shown as 7 MiB.
    const QString log7 = QStringLiteral("EvRec.log (7 MiB)"); // 1806 steps of 4096 bytes
    const char *holds = "Tk:Evrin-Viewer:SD_CARD_HOLDS";
    const char *ready = "Tk:Evrin-Viewer:SD_CARD_READY";
    const char *aborted = "Tk:Evrin-Viewer:SD_CARD_ABORTED";
    const char *notReady = "Tk:Evrin-Viewer:SD_CARD_NOT_READY";
    const char *empty = "Tk:Evrin-Viewer:SD_CARD_HOLDS_NOTHING";
    const QString cnf = QStringLiteral(" EvRec.cnf (256 B)");
    const char *untouched = "Tk:Evrin-Viewer:SD_CARD_UNTOUCHED";
    const char *formattedLost = "Tk:Evrin-Viewer:SD_CARD_FORMATTED_LOST";
    const Case cases[] = {
        {"ready", Ready, ready, ready, holds, cnf + ", " + log7, {"EvRec.cnf", "EvRec.log"}},
        {"ready, configuration kept", ReadyKept, ready, ready, holds, cnf + ", " + log7,
         {"EvRec.cnf", "EvRec.log"}},
        {"aborted before the card was touched", AbortFormatting, aborted, aborted, holds,
         QStringLiteral(" OLD.LOG (8 B)"), {"OLD.LOG"}, untouched},
        {"aborted as the format began", AbortTouching, aborted, aborted, empty, {}, {}, formattedLost},
        {"aborted at the model", AbortAtModel, aborted, aborted, empty, {}, {}, formattedLost},
        {"aborted while writing", AbortWriting, aborted, aborted, holds, cnf, {"EvRec.cnf"}, formattedLost},
        {"format refused", FormatRefused, "Tk:Evrin-Viewer:SD_CARD_CRITICAL_ERROR_4", notReady,
         holds, QStringLiteral(" OLD.LOG (8 B)"), {"OLD.LOG"}},
        {"formatted, not mounted again", NotMountedGone, "Tk:Evrin-Viewer:SD_CARD_NOT_MOUNTED_AGAIN", notReady,
         "Tk:Evrin-Viewer:SD_CARD_NOT_MOUNTED_NOW", {}, {}},
        {"formatted, another volume", Unverified, "Tk:Evrin-Viewer:SD_CARD_NOT_VERIFIED", notReady, empty, {}, {}},
        {"formatted, no capacity", NoCapacity, "Tk:Evrin-Viewer:SD_CARD_CRITICAL_ERROR_5", notReady, empty, {}, {}},
        {"writing fails", WritingFails, "Tk:Evrin-Viewer:SD_CARD_CRITICAL_ERROR_6", notReady,
         holds, cnf, {"EvRec.cnf"}},
    };
    GatedFormatter gated;
    platform::setCardFormatter(&gated);
    // A plain file named file lets WritingFails point the image folder at file/LogFile, a path
    // that cannot be made because its parent is a file.
    ASSERT_TRUE(testutil::writeFile(scratch.filePath(QStringLiteral("file")), "x"));
    // Where an automounter puts a card: below the top rows of the explorer.
    root = scratch.filePath(QStringLiteral("media/user/CARD"));
    drives.mountPoints = {QStringLiteral("/"), root};
    drives.removableRoots = {root};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(language);
        QDir(root).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(root));
        ASSERT_TRUE(testutil::writeFile(root + QStringLiteral("/OLD.LOG"), "recorded"));
        if (c.setup == ReadyKept)
            writeCardConfig(templateBytes(7));
        // Each formatter flag serves one case: gate for the abort before touching, gateTouching
        // for the abort as the format begins, refuse for the refused format, and notMountedAgain
        // with folderGoes for the card that is not mounted again.
        gated.gate = c.setup == AbortFormatting;
        gated.gateTouching = c.setup == AbortTouching;
        gated.refuse = c.setup == FormatRefused;
        gated.notMountedAgain = gated.folderGoes = c.setup == NotMountedGone;
        // Unverified is the only case with no image mapped for the card.
        gated.images.clear();
        if (c.setup != Unverified)
            gated.images.insert(root, image);
        gated.volume = {true, QStringLiteral("EVREC"), QStringLiteral("FAT32"), 20 * 1048576};
        // Cleared so that NoCapacity leaves no size for the card; AbortWriting gets 3000 MiB so
        // its write has many steps.
        drives.totals.clear();
        if (c.setup != NoCapacity)
            setCapacity(c.setup == AbortWriting ? 3000 : 1900);

        // The explorer shows the card selected, as after a click on it.
        writeIni(withSetting(withSetting(shippedIni(), "ExplorerPath", root.toUtf8().constData()), "Language",
                             language));
        auto w = cardWindow(c.setup == AbortWriting ? 256 * 1024 : 4096);
        ui.shown.clear();
        // ReadyKept answers Yes to the format and No to replacing the configuration, which keeps
        // it.
        ui.answers = c.setup == ReadyKept ? QList<bool>{true, false} : QList<bool>{true};
        if (c.setup == WritingFails)
            SdCardProbe::setImageFolder(*w, scratch.filePath(QStringLiteral("file/LogFile")));
        MainWindowProbe::ui(*w)->actionOpenExplorer->trigger();
        // The command acts on the explorer's current path, so the run waits until the explorer
        // shows the card and the ordering model lists it.
        testutil::waitUntil([&] { return MainWindowImportProbe::explorerCurrent(*w) == root; });
        ASSERT_EQ(MainWindowImportProbe::explorerCurrent(*w), root);
        auto *order = qobject_cast<ExplorerOrder *>(MainWindowProbe::explorerTree(*w)->model());
        ASSERT_TRUE(order && order->shownIndexOf(root).isValid());

        QStringList pressed; // window texts and button texts while the card is worked on
        QTimer presser;
        // Every millisecond during AbortWriting: once the window shows the write text, record the
        // text and button and press Abort; abortRequested then stops further presses, so one pair
        // is recorded.
        QObject::connect(&presser, &QTimer::timeout, [&] {
            CardWindow *window = SdCardProbe::cardWindow(*w);
            if (!window || window->ended() || window->abortRequested() || !window->isVisible())
                return;
            const bool writing = window->text() == tk("Tk:Evrin-Viewer:SD_CARD_SAVE_PROGRESS_LABEL");
            if (c.setup == AbortWriting && writing) {
                pressed << window->text() << window->buttonText();
                window->button()->click();
            }
        });
        presser.start(1);
        DeviceDialogDriver driver(c.setup == AbortAtModel ? 0 : 2);

        MainWindowProbe::ui(*w)->actionPrepareSD->trigger();
        ASSERT_NE(SdCardProbe::cardWindow(*w), nullptr) << messages().toStdString();
        if (c.setup == AbortFormatting) {
            // The window is drawn and answers while the format runs.
            bool in = false;
            testutil::waitUntil([&] { return in = in || gated.entered.tryAcquire(); });
            ASSERT_TRUE(in);
            CardWindow *window = SdCardProbe::cardWindow(*w);
            ASSERT_NE(window, nullptr);
            EXPECT_TRUE(window->isVisible());
            EXPECT_EQ(window->text(), tk("Tk:Evrin-Viewer:SD_CARD_FORMATTING"));
            EXPECT_EQ(window->buttonText(), tk("Tk:Evrin-Viewer:BUTTON_ABORT"));
            window->button()->click();
            // After one press the button is disabled, so Abort cannot be sent twice.
            EXPECT_FALSE(window->button()->isEnabled());
            gated.release.release();
        }
        if (c.setup == AbortTouching) {
            // Once the card is worked on, Abort is not offered.
            bool in = false;
            testutil::waitUntil([&] { return in = in || gated.entered.tryAcquire(); });
            ASSERT_TRUE(in);
            CardWindow *window = SdCardProbe::cardWindow(*w);
            ASSERT_NE(window, nullptr);
            const QString unstoppable = tk("Tk:Evrin-Viewer:SD_CARD_FORMATTING") + QLatin1Char('\n')
                                        + tk("Tk:Evrin-Viewer:SD_CARD_FORMAT_UNSTOPPABLE");
            testutil::waitUntil([&] { return window->text() == unstoppable; });
            EXPECT_EQ(window->text(), unstoppable);
            EXPECT_FALSE(window->button()->isEnabled());
            // A press that came in just before the button went: the format
            // goes on, and nothing follows it.
            w->moduleTools()->abortSDPressed();
            gated.release.release();
        }
        ASSERT_TRUE(waitForCardEnd(*w));
        presser.stop();

        if (c.setup == AbortWriting)
            EXPECT_EQ(pressed, (QStringList{tk("Tk:Evrin-Viewer:SD_CARD_SAVE_PROGRESS_LABEL"),
                                            tk("Tk:Evrin-Viewer:BUTTON_ABORT")}));
        // The ending's lines: the headline first, the aftermath second, the verdict on a line of
        // its own, the card's contents last.
        const QString text = ending(*w);
        const QStringList lines = text.split(QLatin1Char('\n'));
        EXPECT_TRUE(text.startsWith(tk(c.headline))) << text.toStdString();
        EXPECT_TRUE(lines.contains(tk(c.verdict))) << text.toStdString();
        if (c.aftermath)
            EXPECT_EQ(lines.value(1), tk(c.aftermath)) << text.toStdString();
        EXPECT_EQ(lines.last(), tk(c.contents) + c.listed);
        if (c.setup == FormatRefused)
            EXPECT_EQ(lines.value(1), gated.refusal) << "the system's reason";
        // The reason follows once, not the first line again.
        EXPECT_EQ(text.count(tk(c.headline)), 1) << text.toStdString();
        EXPECT_EQ(cardFiles(), c.files);
        EXPECT_TRUE(ui.of(QStringLiteral("message")).isEmpty()) << messages().toStdString();
        CardWindow *window = SdCardProbe::cardWindow(*w);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->buttonText(), tk("Tk:Evrin-Viewer:BUTTON_CLOSE"));
        // The whole text is shown: the window grew with it.
        QApplication::processEvents();
        // Each label must be at least as tall as its text needs at its width, and the button's
        // bottom edge must lie inside the window.
        for (QLabel *label : window->findChildren<QLabel *>())
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
        EXPECT_LE(window->button()->mapTo(window, QPoint(0, window->button()->height())).y(), window->height());
        // The explorer lists the card as it is now: a folder that went is gone from it.
        const QModelIndex parent = order->shownIndexOf(QFileInfo(root).path());
        QStringList rows;
        for (int r = 0; r < order->rowCount(parent); ++r)
            rows.append(order->filePath(order->index(r, 0, parent)));
        EXPECT_EQ(rows.contains(root), c.setup != NotMountedGone);
        // Close, then deferred deletes: the window pointer must then read null.
        window->button()->click();
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(SdCardProbe::cardWindow(*w), nullptr) << "Close closes it";
    }
    platform::setCardFormatter(&formatter);
}

// Each language runs as a test of its own, named after its code.
INSTANTIATE_TEST_SUITE_P(Languages, SdCardEnding, testing::Values("ENG", "GER", "PTB"),
                         [](const testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

TEST_F(SdCardTest, FirstPreparationOfARunShowsItsWorkAndEndsAsTheUserDid)
{
    checkPreparationsOfARun(false);
}

TEST_F(SdCardTest, SecondPreparationOfARunShowsItsWorkAndEndsAsTheUserDid)
{
    checkPreparationsOfARun(true);
}

TEST_F(SdCardTest, DeviceDialogPreselectsTheLastModelAndWantsOne)
{
    auto w = cardWindow();
    // The model chosen last; the dialog must preselect it.
    SdCardProbe::evrinRecSelected(*w) = 6;
    ui.answers = {true};
    SdCardProbe::selected(*w) = root;
    DeviceDialogDriver driver(8);
    MainWindowProbe::ui(*w)->actionPrepareSD->trigger();
    ASSERT_TRUE(waitForCardEnd(*w));

    EXPECT_EQ(driver.shown, 1);
    EXPECT_EQ(driver.preselected, 6);
    EXPECT_TRUE(driver.cut.isEmpty()) << driver.cut.join(QLatin1Char('\n')).toStdString();
    // Ten boxes in rows 1 to 5 of two columns; rows 1 to 4 are listed column by column, then row
    // 5.
    const QStringList expectedLayout = {
        "Evrin-Rec Standard@1,0",       "Evrin-Rec Rev. B V 2.03 0x00010A04@2,0", "Evrin-Rec 2 - 0x00010A07@3,0",
        "Evrin-Rec 2/3 - 0x00010A09@4,0", "Evrin-Rec Advanced@1,1",                 "Evrin-Rec 2 - 0x00010A06@2,1",
        "Evrin-Rec 2 - 0x00010A08@3,1", "Evrin-Rec 3 - 0x00010A0A@4,1",           "Evrin-Rec 3 - 0x00010A0B@5,0",
        "Evrin-Rec 4@5,1"};
    EXPECT_EQ(driver.layout, expectedLayout);
    EXPECT_EQ(SdCardProbe::evrinRecSelected(*w), 8);
    EXPECT_EQ(cardFiles(), (QStringList{"EvRec.cnf", "EvRec.log"}));
    EXPECT_EQ(testutil::readFile(root + QStringLiteral("/EvRec.cnf")), templateBytes(8));
    // 1806 steps of 4096 bytes on the 1900 MiB card.
    EXPECT_EQ(QFileInfo(root + QStringLiteral("/EvRec.log")).size(), 1806 * 4096);
    EXPECT_EQ(SdCardProbe::drive(*w), root);
    EXPECT_TRUE(ui.of(QStringLiteral("message")).isEmpty());
    // The shared documents folder keeps the image for the next card.
    EXPECT_EQ(QFileInfo(logFolder() + QStringLiteral("/EvRec.log")).size(), 1806 * 4096);
}

TEST_F(SdCardTest, DeviceDialogShowsItsTextsWholeInEveryLanguage)
{
    for (const char *language : {"ENG", "GER", "PTB"}) {
        SCOPED_TRACE(language);
        writeIni(withSetting(shippedIni(), "Language", language));
        auto w = cardWindow();
        ui.shown.clear();
        ui.answers = {true};
        SdCardProbe::selected(*w) = root;
        // 0 closes the dialog, which is shown only for its texts in each language.
        DeviceDialogDriver driver(0);
        MainWindowProbe::ui(*w)->actionPrepareSD->trigger();
        ASSERT_TRUE(waitForCardEnd(*w));
        EXPECT_EQ(driver.shown, 1);
        EXPECT_TRUE(driver.cut.isEmpty()) << driver.cut.join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(SdCardTest, DeviceDialogWithoutAModelRefusesOk)
{
    auto w = cardWindow();
    // No box carries 3, so nothing is preselected and checkedId reads -1.
    SdCardProbe::evrinRecSelected(*w) = 3; // no box has it
    ui.answers = {true};
    SdCardProbe::selected(*w) = root;
    // Ok is pressed with nothing chosen, which must leave the dialog open with a critical message,
    // then model 11 is chosen.
    DeviceDialogDriver driver(11, true);
    MainWindowProbe::ui(*w)->actionPrepareSD->trigger();
    ASSERT_TRUE(waitForCardEnd(*w));

    EXPECT_EQ(driver.preselected, -1);
    EXPECT_TRUE(driver.stayedOpenAfterEmptyOk);
    const auto messages = ui.of(QStringLiteral("message"));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].text, tk("Tk:Evrin-Viewer:DEVICE_SELECTION_CRITICAL_ERROR"));
    EXPECT_EQ(messages[0].start, QStringLiteral("critical"));
    EXPECT_EQ(testutil::readFile(root + QStringLiteral("/EvRec.cnf")), templateBytes(11));
}

TEST_F(SdCardTest, ClosingTheDeviceDialogStartsNothing)
{
    auto w = cardWindow();
    ui.answers = {true};
    SdCardProbe::selected(*w) = root;
    DeviceDialogDriver driver(0);
    MainWindowProbe::ui(*w)->actionPrepareSD->trigger();
    ASSERT_TRUE(waitForCardEnd(*w));
    EXPECT_EQ(driver.shown, 1);
    EXPECT_EQ(SdCardProbe::worker(*w), nullptr);
    EXPECT_TRUE(cardFiles().isEmpty()) << "formatted, nothing written";
}

TEST_F(SdCardTest, KeptConfigurationGoesBackOntoTheCard)
{
    QByteArray own = templateBytes(7);
    // Nine bytes at offset 170 are overwritten, so the kept file differs from every template.
    own.replace(170, 9, "Bench 12A");
    writeCardConfig(own, QStringLiteral("EVREC.CNF")); // as another system spells it
    auto w = cardWindow();
    // Yes to the format, No to replacing the configuration: the card's own bytes go back and the
    // device dialog never opens.
    ui.answers = {true, false}; // format; keep (No replaces nothing)
    SdCardProbe::selected(*w) = root;
    DeviceDialogDriver driver(1);
    MainWindowProbe::ui(*w)->actionPrepareSD->trigger();
    ASSERT_TRUE(waitForCardEnd(*w));
    EXPECT_EQ(driver.shown, 0);
    EXPECT_EQ(testutil::readFile(root + QStringLiteral("/EvRec.cnf")), own);
    EXPECT_EQ(cardFiles(), (QStringList{"EvRec.cnf", "EvRec.log"}));
}

TEST_F(SdCardTest, ReplacingTheConfigurationOpensTheDeviceDialog)
{
    writeCardConfig(templateBytes(7));
    auto w = cardWindow();
    // Yes to the format and Yes to replacing, which opens the device dialog; model 6 is chosen.
    ui.answers = {true, true};
    SdCardProbe::selected(*w) = root;
    DeviceDialogDriver driver(6);
    MainWindowProbe::ui(*w)->actionPrepareSD->trigger();
    ASSERT_TRUE(waitForCardEnd(*w));
    EXPECT_EQ(driver.shown, 1);
    EXPECT_EQ(testutil::readFile(root + QStringLiteral("/EvRec.cnf")), templateBytes(6));
}

TEST_F(SdCardTest, BlockCardIsNotAskedAboutItsConfigurationAndReusesTheImage)
{
    // 7600 MiB gives the block layout: EVRBLK.cnf and three EVRBLK log files.
    setCapacity(7600);
    auto w = cardWindow();
    SdCardProbe::selected(*w) = root;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ui.shown.clear();
        ui.answers = {true};
        DeviceDialogDriver driver(10);
        MainWindowProbe::ui(*w)->actionPrepareSD->trigger();
        ASSERT_TRUE(waitForCardEnd(*w));
        EXPECT_EQ(questions(), QStringList{tk("Tk:Evrin-Viewer:SD_CARD_QUESTION_2")});
        EXPECT_EQ(cardFiles(), (QStringList{"EVRBLK.cnf", "EVRBLK00.log", "EVRBLK01.log", "EVRBLK02.log"}));
        // The first run builds the image and the second reuses it.
        EXPECT_EQ(SdCardProbe::worker(*w)->result().imageReused, run == 1);
        // 2407 steps of 4096 bytes: 9,859,072 bytes.
        EXPECT_EQ(QFileInfo(root + QStringLiteral("/EVRBLK02.log")).size(), 2407 * 4096);
    }
}

TEST_F(SdCardTest, ImportAndPrepareKeepsTheCardsConfigurationWithoutAsking)
{
    QTemporaryDir dest;
    const QString log = root + QStringLiteral("/EVREC.LOG");
    writeSteppedBackLog(log);
    QByteArray own = templateBytes(9);
    // One changed byte makes the configuration the card's own, not a template.
    own[200] = 'x';
    writeCardConfig(own);
    auto w = cardWindow();
    ui.shown.clear();
    chooseInput(log, dest.path());
    // The overlap dialog of the import is confirmed, letting the import finish and the preparation
    // follow.
    OverlapAnswerer answerer([](OverlapDialog *) { return OverlapDialog::Confirm; });
    DeviceDialogDriver driver(1);

    MainWindowProbe::ui(*w)->actionImportAndPrepare->trigger();
    ASSERT_TRUE(waitForImportEnd(*w));
    ASSERT_TRUE(waitForCardEnd(*w));

    // No question is asked and no device dialog shown: the card's configuration is kept as it was.
    EXPECT_TRUE(questions().isEmpty());
    EXPECT_EQ(driver.shown, 0);
    EXPECT_EQ(formatter.formatted, QStringList{root});
    EXPECT_EQ(cardFiles(), (QStringList{"EvRec.cnf", "EvRec.log"}));
    EXPECT_EQ(testutil::readFile(root + QStringLiteral("/EvRec.cnf")), own);
    const auto messages = ui.of(QStringLiteral("message"));
    // The one message is the import's information; the preparation adds none and clears both
    // flags.
    ASSERT_EQ(messages.size(), 1) << messages.last().text.toStdString();
    EXPECT_TRUE(messages[0].text.startsWith(tk("Tk:Evrin-Viewer:IMPORT_INFO_MSG")));
    EXPECT_EQ(SdCardProbe::selected(*w), root);
    EXPECT_FALSE(MainWindowImportProbe::prepareAfterImport(*w));
    EXPECT_FALSE(MainWindowImportProbe::cardPrepareAfterImport(*w));
    EXPECT_TRUE(QFile::exists(dest.path() + QStringLiteral("/Record.dat")));
}

TEST_F(SdCardTest, AutomaticPreparationWithoutAConfigurationAsksForTheModel)
{
    auto w = cardWindow();
    // No configuration is written to the card, so the automatic run must ask for a model (12).
    MainWindowImportProbe::importLogFilePath(*w) = root + QStringLiteral("/EVREC.LOG");
    MainWindowImportProbe::cardPrepareAfterImport(*w) = true;
    DeviceDialogDriver driver(12);
    w->moduleTools()->startAutomaticFormatting();
    ASSERT_TRUE(waitForCardEnd(*w));
    EXPECT_EQ(driver.shown, 1);
    EXPECT_TRUE(questions().isEmpty());
    EXPECT_EQ(testutil::readFile(root + QStringLiteral("/EvRec.cnf")), templateBytes(12));
    EXPECT_EQ(SdCardProbe::selected(*w), root);
    EXPECT_FALSE(MainWindowImportProbe::cardPrepareAfterImport(*w));
}

TEST_F(SdCardTest, AutomaticPreparationReportsAFailedFormat)
{
    // Without an image for the card the formatted volume cannot be matched to it, though the
    // formatter reports an EVREC FAT32 volume of 1900 MiB.
    formatter.images.clear();
    formatter.volume = {true, QStringLiteral("EVREC"), QStringLiteral("FAT32"), 1900LL << 20};
    auto w = cardWindow();
    MainWindowImportProbe::importLogFilePath(*w) = root + QStringLiteral("/EVREC.LOG");
    MainWindowImportProbe::cardPrepareAfterImport(*w) = true;
    w->moduleTools()->startAutomaticFormatting();
    ASSERT_TRUE(waitForCardEnd(*w));
    EXPECT_TRUE(ui.of(QStringLiteral("message")).isEmpty()) << messages().toStdString();
    // The failure is told in the card window, not in a message box, and no writer was created.
    EXPECT_TRUE(ending(*w).startsWith(tk("Tk:Evrin-Viewer:SD_CARD_NOT_VERIFIED"))) << ending(*w).toStdString();
    EXPECT_FALSE(MainWindowImportProbe::cardPrepareAfterImport(*w));
    EXPECT_EQ(SdCardProbe::worker(*w), nullptr);
}

TEST_F(SdCardTest, ClosingTheWindowStopsARunningPreparation)
{
    // 3000 MiB with 256 KiB steps makes a write long enough to be running when the window goes.
    setCapacity(3000);
    auto w = cardWindow(256 * 1024);
    writeCardConfig(templateBytes(1));
    // Yes to the format, No to replacing: the configuration is kept, so only EvRec.cnf is left
    // after the stopped write.
    ui.answers = {true, false};
    SdCardProbe::selected(*w) = root;
    MainWindowProbe::ui(*w)->actionPrepareSD->trigger();
    testutil::waitUntil([&] { return SdCardProbe::worker(*w) != nullptr; });
    ASSERT_NE(SdCardProbe::worker(*w), nullptr);
    w.reset(); // waits for the worker, which stops at once
    EXPECT_EQ(cardFiles(), QStringList{"EvRec.cnf"});
}

TEST_F(SdCardTest, ClosingTheWindowDuringTheFormatWaitsForItAndWritesNothing)
{
    // Closed before the format touched the card, it stops there; once the
    // format works on the card, it cannot be stopped halfway: the close waits.
    for (const bool touching : {false, true}) {
        SCOPED_TRACE(touching ? "while the card is formatted" : "before the card is touched");
        GatedFormatter gated;
        gated.gate = !touching;
        gated.gateTouching = touching;
        gated.images.insert(root, image);
        platform::setCardFormatter(&gated);
        writeCardConfig(templateBytes(1));
        auto w = cardWindow();
        ui.answers = {true, false};
        SdCardProbe::selected(*w) = root;
        MainWindowProbe::ui(*w)->actionPrepareSD->trigger();
        bool in = false;
        testutil::waitUntil([&] { return in = in || gated.entered.tryAcquire(); });
        ASSERT_TRUE(in);
        // The release is queued on a 50 ms timer before the window is reset, so the format is
        // still held when the close begins.
        QTimer::singleShot(50, [&] { gated.release.release(); });
        w.reset();
        // Held at its start, the format never ran and the configuration is still there; held while
        // touching, it finished and left the card empty.
        EXPECT_EQ(gated.formatted, touching ? QStringList{root} : QStringList{});
        EXPECT_EQ(cardFiles(), touching ? QStringList{} : QStringList{"EvRec.cnf"});
        platform::setCardFormatter(&formatter);
    }
}

TEST_F(SdCardTest, TheSelectionTheExplorerShowsAfterARestartIsTheCard)
{
    // The remembered folder is selected by the explorer itself, with no click.
    writeIni(withSetting(shippedIni(), "ExplorerPath", root.toUtf8().constData()));
    auto w = cardWindow();
    MainWindowProbe::ui(*w)->actionOpenExplorer->trigger();
    // As a user waits for the explorer to show the card selected.
    testutil::waitUntil([&] { return MainWindowImportProbe::explorerCurrent(*w) == root; });
    ASSERT_EQ(MainWindowImportProbe::explorerCurrent(*w), root);
    // No to the format: the one question is asked about the card the explorer selected, and
    // nothing is formatted.
    ui.answers = {false};
    MainWindowProbe::ui(*w)->actionPrepareSD->trigger();
    EXPECT_TRUE(ui.of(QStringLiteral("message")).isEmpty());
    EXPECT_EQ(questions(), QStringList{tk("Tk:Evrin-Viewer:SD_CARD_QUESTION_2")});
    EXPECT_TRUE(formatter.formatted.isEmpty());
}

TEST_F(SdCardTest, ACardOfExactly4096MiBIsFormattedFat32AndAccepted)
{
    // mkfs leaves the last sectors of the card out of the file system: the
    // check must judge by the card's size as the format did.
    QFile f(image);
    // 4096LL << 20 is 4,294,967,296 bytes.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite) && f.resize(4096LL << 20));
    f.close();
    QString at, error;
    EXPECT_EQ(sdcard::formatAndCheck(formatter, root, false, &at, &error, 0, 0), sdcard::Formatted)
        << error.toStdString();
    const platform::FatVolume v = formatter.volumeInfo(root);
    EXPECT_EQ(v.fileSystem, QStringLiteral("FAT32"));
    // The file system ends before the device does, while the device size stays 4096 MiB.
    EXPECT_LT(v.sizeBytes, 4096LL << 20);
    EXPECT_EQ(v.deviceBytes, 4096LL << 20);
}

// A card mounted at a folder named as users and archives name folders (an
// automounter names it after the card's label): the preparation formats and
// fills that one, and a folder beside it in the "?" form keeps every byte.
using SdCardInNamedFolder = pathcases::NamedFolderFixture<SdCardTest>;

TEST_P(SdCardInNamedFolder, TheCardMountedThereIsPrepared)
{
    // The card's folder is made under a name of the case in question, holding OLD.LOG.
    prepare([](const QString &folder, const QString &name) {
        ASSERT_TRUE(pathcases::makeFolder(folder + QLatin1Char('/') + name));
        ASSERT_TRUE(testutil::writeFile(folder + QLatin1Char('/') + name + QStringLiteral("/OLD.LOG"), "recorded"));
    });
    root = named() + QLatin1Char('/') + leaf();
    drives.mountPoints = {QStringLiteral("/"), root};
    drives.removableRoots = {root};
    drives.totals.clear();
    setCapacity(1900);
    formatter.images.clear();
    formatter.images.insert(root, image);
    auto w = cardWindow();
    // The image folder is kept beside the card, inside the same named folder.
    SdCardProbe::setImageFolder(*w, named() + QStringLiteral("/LogFile"));
    ui.answers = {true};
    SdCardProbe::selected(*w) = root;
    DeviceDialogDriver driver(1);
    MainWindowProbe::ui(*w)->actionPrepareSD->trigger();
    ASSERT_TRUE(waitForCardEnd(*w));
    EXPECT_TRUE(ending(*w).startsWith(tk("Tk:Evrin-Viewer:SD_CARD_READY"))) << ending(*w).toStdString();
    EXPECT_EQ(cardFiles(), (QStringList{"EvRec.cnf", "EvRec.log"}));
    // The configuration written is one template's 256 bytes.
    EXPECT_EQ(testutil::readFile(root + QStringLiteral("/EvRec.cnf")).size(), 256);
}

// One test per folder-name case, each named by caseName.
INSTANTIATE_TEST_SUITE_P(Folders, SdCardInNamedFolder, pathcases::allCases(), pathcases::caseName);
