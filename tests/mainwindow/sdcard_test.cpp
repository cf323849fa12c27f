#include "import_fixture.h"

#include "core/translation.h"
#include "module/preparesdcard.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

struct SdCardProbe
{
    static ModuleTools &tools(MainWindow &w) { return *w.moduleTools(); }
    static void setUp(MainWindow &w, qint64 stepBytes)
    {
        tools(w).m_sdStepBytes = stepBytes;
        tools(w).m_sdVolumeRetryPauseMs = 0;
    }
    static void setImageFolder(MainWindow &w, const QString &folder) { tools(w).m_sdImageFolder = folder; }
    static QString &selected(MainWindow &w) { return tools(w).m_context.explorer->selectedPath; }
    static int &evrinRecSelected(MainWindow &w) { return tools(w).m_evrinRecSelected; }
    static PrepareSDCard *worker(MainWindow &w) { return tools(w).m_prepareSDCard.get(); }
    static QString drive(MainWindow &w) { return tools(w).m_sdCardDrivePath; }
    static bool busyWithProgress(MainWindow &w) { return !tools(w).m_sdProgressBar.isNull(); }
};

namespace {

// Plays the device dialog: records what it shows, then presses Ok first with
// okFirst, checks the model wanted (0: none) and presses Ok, or closes it.
class DeviceDialogDriver : public QObject
{
public:
    explicit DeviceDialogDriver(int wanted, bool okFirst = false) : m_wanted(wanted), m_okFirst(okFirst)
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { step(); });
        m_timer.start(5);
    }
    int shown = 0;
    int preselected = -2;
    QStringList layout; // "text@row,column"
    QSize size;
    bool stayedOpenAfterEmptyOk = false;

private:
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
            if (m_okFirst) {
                ok->click();
                stayedOpenAfterEmptyOk = d->isVisible();
            }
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

} // namespace

class SdCardTest : public ImportTest
{
protected:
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
    void setCapacity(qint64 mib) { drives.totals.insert(root, mib << 20); }

    std::unique_ptr<MainWindow> cardWindow(qint64 stepBytes = 4096)
    {
        auto w = startWindow();
        SdCardProbe::setUp(*w, stepBytes);
        return w;
    }
    // Runs events until the preparation has ended and its signals are handled.
    static bool waitForPreparation(MainWindow &w, int ms = 120000)
    {
        QElapsedTimer t;
        t.start();
        while (!SdCardProbe::worker(w) || !SdCardProbe::worker(w)->isFinished() || SdCardProbe::busyWithProgress(w)) {
            if (t.elapsed() > ms)
                return false;
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        QApplication::processEvents();
        return true;
    }
    QStringList cardFiles() const
    {
        QStringList files = QDir(root).entryList(QDir::Files | QDir::Hidden);
        files.sort();
        return files;
    }
    QStringList questions() const
    {
        QStringList out;
        for (const auto &q : ui.of(QStringLiteral("question")))
            out.append(q.text.section(QLatin1Char('\n'), 0, 0));
        return out;
    }
    void writeCardConfig(const QByteArray &bytes, const QString &name = QStringLiteral("EvRec.cnf"))
    {
        ASSERT_TRUE(testutil::writeFile(root + QLatin1Char('/') + name, bytes));
    }
    static QByteArray templateBytes(int type)
    {
        const configfile::Image t = configfile::configTemplate(type);
        return QByteArray(reinterpret_cast<const char *>(t.data()), 256);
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
    bool askYesNo(QWidget *p, const QString &title, const QString &text) override
    {
        if (text == tk("Tk:Evrin-Viewer:SD_CARD_QUESTION_3"))
            QFile::remove(file);
        return ScriptedImportUi::askYesNo(p, title, text);
    }
};

TEST_F(SdCardTest, EveryRefusalOfTheCommandHasItsMessageAndLeavesTheCard)
{
    // Keys: the texts are known only once a window has read its language.
    const char *q2 = "Tk:Evrin-Viewer:SD_CARD_QUESTION_2";
    const char *q3 = "Tk:Evrin-Viewer:SD_CARD_QUESTION_3";
    const char *qf = "Tk:Evrin-Viewer:SD_CARD_FORMAT_QUESTION";
    enum Setup { Plain, NoSelection, FixedFolder, VanishingConfig, Refuse, Fat32, NotMounted, NoCapacity, Busy };
    struct Case
    {
        const char *name;
        Setup setup;
        QList<bool> answers;
        QList<const char *> asked;
        const char *message; // empty: none
        bool formatted;
    };
    const Case cases[] = {
        {"no selection", NoSelection, {}, {}, "Tk:Evrin-Viewer:SD_CARD_CRITICAL_ERROR_1", false},
        {"not removable", FixedFolder, {}, {}, "Tk:Evrin-Viewer:SD_CARD_CRITICAL_ERROR_2", false},
        {"not confirmed", Plain, {false}, {q2}, "", false},
        {"configuration to keep unreadable", VanishingConfig, {true, false}, {q2, q3},
         "Tk:Evrin-Viewer:SD_CARD_CRITICAL_ERROR_3", false},
        {"format not confirmed", Plain, {true, false}, {q2, qf}, "Tk:Evrin-Viewer:SD_CARD_CRITICAL_ERROR_4", false},
        {"format refused", Refuse, {true, true}, {q2, qf}, "Tk:Evrin-Viewer:SD_CARD_CRITICAL_ERROR_4", false},
        {"formatted FAT32", Fat32, {true, true}, {q2, qf}, "Tk:Evrin-Viewer:SD_CARD_NOT_VERIFIED", true},
        {"formatted, not mounted again", NotMounted, {true, true}, {q2, qf},
         "Tk:Evrin-Viewer:SD_CARD_NOT_MOUNTED_AGAIN", true},
        {"capacity 0", NoCapacity, {true, true}, {q2, qf}, "Tk:Evrin-Viewer:SD_CARD_CRITICAL_ERROR_5", true},
        {"another job runs", Busy, {}, {}, "Tk:Evrin-Viewer:SD_CARD_BUSY", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VanishingConfigUi vanishing;
        vanishing.file = root + QStringLiteral("/EvRec.cnf");
        ScriptedImportUi &script = c.setup == VanishingConfig ? vanishing : ui;
        formatter.formatted.clear();
        formatter.refuse = c.setup == Refuse;
        formatter.notMountedAgain = c.setup == NotMounted;
        formatter.images.clear();
        if (c.setup != Fat32)
            formatter.images.insert(root, image);
        formatter.volume = {true, QStringLiteral("EVREC"), QStringLiteral("FAT32"), 20 * 1048576};
        drives.totals.clear();
        if (c.setup != NoCapacity)
            setCapacity(1900);
        ASSERT_TRUE(testutil::writeFile(root + QStringLiteral("/OLD.LOG"), "recorded"));
        QFile::remove(root + QStringLiteral("/EvRec.cnf"));
        if (c.setup == VanishingConfig)
            writeCardConfig(templateBytes(4));
        QTemporaryDir fixed;

        auto w = cardWindow();
        w->importFlow()->setImportUi(&script);
        script.shown.clear();
        script.answers = c.answers;
        if (c.setup != NoSelection)
            SdCardProbe::selected(*w) = c.setup == FixedFolder ? fixed.path() : root + QStringLiteral("/EvRec.cnf");
        QThread busy;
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
        if (*c.message) {
            ASSERT_EQ(messages.size(), 1);
            EXPECT_TRUE(messages[0].text.startsWith(tk(c.message))) << messages[0].text.toStdString();
            EXPECT_EQ(messages[0].title, tk("Tk:Evrin-Viewer:SD_CARD_PREPARE"));
            EXPECT_EQ(messages[0].start, QLatin1String(c.setup == Busy ? "information" : "critical"));
        } else {
            EXPECT_TRUE(messages.isEmpty());
        }
        EXPECT_EQ(formatter.formatted.size(), c.formatted ? 1 : 0);
        if (!c.formatted)
            EXPECT_EQ(testutil::readFile(root + QStringLiteral("/OLD.LOG")), QByteArray("recorded")) << "card untouched";
        EXPECT_EQ(SdCardProbe::worker(*w), nullptr);
        if (c.setup == Busy) {
            busy.quit();
            busy.wait();
        }
        w->importFlow()->setImportUi(&ui);
    }
}

TEST_F(SdCardTest, FormatRefusalNamesTheReason)
{
    formatter.refuse = true;
    formatter.refusal = QStringLiteral("the medium holds the system mount /boot");
    auto w = cardWindow();
    ui.answers = {true, true};
    SdCardProbe::selected(*w) = root;
    MainWindowProbe::ui(*w)->actionPrepareSD->trigger();
    const auto messages = ui.of(QStringLiteral("message"));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].text.endsWith(formatter.refusal)) << messages[0].text.toStdString();
}

TEST_F(SdCardTest, DeviceDialogPreselectsTheLastModelAndWantsOne)
{
    auto w = cardWindow();
    SdCardProbe::evrinRecSelected(*w) = 6;
    ui.answers = {true, true};
    SdCardProbe::selected(*w) = root;
    DeviceDialogDriver driver(8);
    MainWindowProbe::ui(*w)->actionPrepareSD->trigger();
    ASSERT_TRUE(waitForPreparation(*w));

    EXPECT_EQ(driver.shown, 1);
    EXPECT_EQ(driver.preselected, 6);
    EXPECT_EQ(driver.size, QSize(450, 200));
    const QStringList expectedLayout = {
        "Evrin-Rec Standard@1,0",       "Evrin-Rec Rev. B V 2.03 0x00010A04@2,0", "Evrin-Rec 2 - 0x00010A07@3,0",
        "Evrin-Rec 2/3 - 0x00010A09@4,0", "Evrin-Rec Advanced@1,1",                 "Evrin-Rec 2 - 0x00010A06@2,1",
        "Evrin-Rec 2 - 0x00010A08@3,1", "Evrin-Rec 3 - 0x00010A0A@4,1",           "Evrin-Rec 3 - 0x00010A0B@5,0",
        "Evrin-Rec 4@5,1"};
    EXPECT_EQ(driver.layout, expectedLayout);
    EXPECT_EQ(SdCardProbe::evrinRecSelected(*w), 8);
    EXPECT_EQ(cardFiles(), (QStringList{"EvRec.cnf", "EvRec.log"}));
    EXPECT_EQ(testutil::readFile(root + QStringLiteral("/EvRec.cnf")), templateBytes(8));
    EXPECT_EQ(QFileInfo(root + QStringLiteral("/EvRec.log")).size(), 1806 * 4096);
    EXPECT_EQ(SdCardProbe::drive(*w), root);
    EXPECT_TRUE(ui.of(QStringLiteral("message")).isEmpty());
    // The shared documents folder keeps the image for the next card.
    EXPECT_EQ(QFileInfo(logFolder() + QStringLiteral("/EvRec.log")).size(), 1806 * 4096);
}

TEST_F(SdCardTest, DeviceDialogWithoutAModelRefusesOk)
{
    auto w = cardWindow();
    SdCardProbe::evrinRecSelected(*w) = 3; // no box has it
    ui.answers = {true, true};
    SdCardProbe::selected(*w) = root;
    DeviceDialogDriver driver(11, true);
    MainWindowProbe::ui(*w)->actionPrepareSD->trigger();
    ASSERT_TRUE(waitForPreparation(*w));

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
    ui.answers = {true, true};
    SdCardProbe::selected(*w) = root;
    DeviceDialogDriver driver(0);
    MainWindowProbe::ui(*w)->actionPrepareSD->trigger();
    EXPECT_EQ(driver.shown, 1);
    EXPECT_EQ(SdCardProbe::worker(*w), nullptr);
    EXPECT_TRUE(cardFiles().isEmpty()) << "formatted, nothing written";
}

TEST_F(SdCardTest, KeptConfigurationGoesBackOntoTheCard)
{
    QByteArray own = templateBytes(7);
    own.replace(170, 9, "Bench 12A");
    writeCardConfig(own, QStringLiteral("EVREC.CNF")); // as another system spells it
    auto w = cardWindow();
    ui.answers = {true, false, true}; // format; keep (No replaces nothing); format now
    SdCardProbe::selected(*w) = root;
    DeviceDialogDriver driver(1);
    MainWindowProbe::ui(*w)->actionPrepareSD->trigger();
    ASSERT_TRUE(waitForPreparation(*w));
    EXPECT_EQ(driver.shown, 0);
    EXPECT_EQ(testutil::readFile(root + QStringLiteral("/EvRec.cnf")), own);
    EXPECT_EQ(cardFiles(), (QStringList{"EvRec.cnf", "EvRec.log"}));
}

TEST_F(SdCardTest, ReplacingTheConfigurationOpensTheDeviceDialog)
{
    writeCardConfig(templateBytes(7));
    auto w = cardWindow();
    ui.answers = {true, true, true};
    SdCardProbe::selected(*w) = root;
    DeviceDialogDriver driver(6);
    MainWindowProbe::ui(*w)->actionPrepareSD->trigger();
    ASSERT_TRUE(waitForPreparation(*w));
    EXPECT_EQ(driver.shown, 1);
    EXPECT_EQ(testutil::readFile(root + QStringLiteral("/EvRec.cnf")), templateBytes(6));
}

TEST_F(SdCardTest, BlockCardIsNotAskedAboutItsConfigurationAndReusesTheImage)
{
    setCapacity(7600);
    auto w = cardWindow();
    SdCardProbe::selected(*w) = root;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ui.shown.clear();
        ui.answers = {true, true};
        DeviceDialogDriver driver(10);
        MainWindowProbe::ui(*w)->actionPrepareSD->trigger();
        ASSERT_TRUE(waitForPreparation(*w));
        EXPECT_EQ(questions(), (QStringList{tk("Tk:Evrin-Viewer:SD_CARD_QUESTION_2"),
                                            tk("Tk:Evrin-Viewer:SD_CARD_FORMAT_QUESTION")}));
        EXPECT_EQ(cardFiles(), (QStringList{"EVRBLK.cnf", "EVRBLK00.log", "EVRBLK01.log", "EVRBLK02.log"}));
        EXPECT_EQ(SdCardProbe::worker(*w)->result().imageReused, run == 1);
        EXPECT_EQ(QFileInfo(root + QStringLiteral("/EVRBLK02.log")).size(), 2407 * 4096);
    }
}

TEST_F(SdCardTest, ProgressDialogAbortsThePreparation)
{
    setCapacity(3000);
    auto w = cardWindow(256 * 1024);
    ui.answers = {true, true};
    SdCardProbe::selected(*w) = root;
    QStringList seen;
    QTimer clicker;
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            auto *d = qobject_cast<QDialog *>(top);
            if (!d || !d->isVisible() || !seen.isEmpty()
                || d->windowTitle() != tk("Tk:Evrin-Viewer:SD_CARD_SAVE_CREATE_FILE"))
                continue;
            seen << d->windowTitle() << d->findChild<QGroupBox *>()->title() << d->findChild<QLabel *>()->text()
                 << d->findChild<QPushButton *>()->text();
            d->findChild<QPushButton *>()->click();
        }
    });
    clicker.start(1);
    DeviceDialogDriver driver(2);
    MainWindowProbe::ui(*w)->actionPrepareSD->trigger();
    ASSERT_TRUE(waitForPreparation(*w));
    EXPECT_EQ(seen, (QStringList{tk("Tk:Evrin-Viewer:SD_CARD_SAVE_CREATE_FILE"),
                                 tk("Tk:Evrin-Viewer:SD_CARD_SAVE_DLG_TITLE"),
                                 tk("Tk:Evrin-Viewer:SD_CARD_SAVE_PROGRESS_LABEL"),
                                 tk("Tk:Evrin-Viewer:BUTTON_CLOSE")}));
    EXPECT_EQ(SdCardProbe::worker(*w)->result().status, sdcard::Result::Aborted);
    EXPECT_EQ(cardFiles(), QStringList{"EvRec.cnf"});
    EXPECT_TRUE(ui.of(QStringLiteral("message")).isEmpty());
}

TEST_F(SdCardTest, FailedWritingIsReported)
{
    auto w = cardWindow();
    ASSERT_TRUE(testutil::writeFile(scratch.filePath(QStringLiteral("file")), "x"));
    SdCardProbe::setImageFolder(*w, scratch.filePath(QStringLiteral("file/LogFile")));
    ui.answers = {true, true};
    SdCardProbe::selected(*w) = root;
    DeviceDialogDriver driver(1);
    MainWindowProbe::ui(*w)->actionPrepareSD->trigger();
    ASSERT_TRUE(waitForPreparation(*w));
    const auto messages = ui.of(QStringLiteral("message"));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].text.startsWith(tk("Tk:Evrin-Viewer:SD_CARD_CRITICAL_ERROR_6")));
    EXPECT_EQ(messages[0].start, QStringLiteral("critical"));
    EXPECT_EQ(cardFiles(), QStringList{"EvRec.cnf"});
}

TEST_F(SdCardTest, ImportAndPrepareKeepsTheCardsConfigurationWithoutAsking)
{
    QTemporaryDir dest;
    const QString log = root + QStringLiteral("/EVREC.LOG");
    writeSteppedBackLog(log);
    QByteArray own = templateBytes(9);
    own[200] = 'x';
    writeCardConfig(own);
    auto w = cardWindow();
    ui.shown.clear();
    chooseInput(log, dest.path());
    OverlapAnswerer answerer([](OverlapDialog *) { return OverlapDialog::Confirm; });
    DeviceDialogDriver driver(1);

    MainWindowProbe::ui(*w)->actionImportAndPrepare->trigger();
    ASSERT_TRUE(waitForImportEnd(*w));
    ASSERT_TRUE(waitForPreparation(*w));

    EXPECT_TRUE(questions().isEmpty());
    EXPECT_EQ(driver.shown, 0);
    EXPECT_EQ(formatter.formatted, QStringList{root});
    EXPECT_EQ(cardFiles(), (QStringList{"EvRec.cnf", "EvRec.log"}));
    EXPECT_EQ(testutil::readFile(root + QStringLiteral("/EvRec.cnf")), own);
    const auto messages = ui.of(QStringLiteral("message"));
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
    MainWindowImportProbe::importLogFilePath(*w) = root + QStringLiteral("/EVREC.LOG");
    MainWindowImportProbe::cardPrepareAfterImport(*w) = true;
    DeviceDialogDriver driver(12);
    w->moduleTools()->startAutomaticFormatting();
    ASSERT_TRUE(waitForPreparation(*w));
    EXPECT_EQ(driver.shown, 1);
    EXPECT_TRUE(questions().isEmpty());
    EXPECT_EQ(testutil::readFile(root + QStringLiteral("/EvRec.cnf")), templateBytes(12));
    EXPECT_EQ(SdCardProbe::selected(*w), root);
    EXPECT_FALSE(MainWindowImportProbe::cardPrepareAfterImport(*w));
}

TEST_F(SdCardTest, AutomaticPreparationReportsAFailedFormat)
{
    formatter.images.clear();
    formatter.volume = {true, QStringLiteral("EVREC"), QStringLiteral("FAT32"), 1900LL << 20};
    auto w = cardWindow();
    MainWindowImportProbe::importLogFilePath(*w) = root + QStringLiteral("/EVREC.LOG");
    MainWindowImportProbe::cardPrepareAfterImport(*w) = true;
    w->moduleTools()->startAutomaticFormatting();
    const auto messages = ui.of(QStringLiteral("message"));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].text.startsWith(tk("Tk:Evrin-Viewer:SD_CARD_NOT_VERIFIED")))
        << messages[0].text.toStdString();
    EXPECT_FALSE(MainWindowImportProbe::cardPrepareAfterImport(*w));
    EXPECT_EQ(SdCardProbe::worker(*w), nullptr);
}

TEST_F(SdCardTest, ClosingTheWindowStopsARunningPreparation)
{
    setCapacity(3000);
    auto w = cardWindow(256 * 1024);
    writeCardConfig(templateBytes(1));
    ui.answers = {true, false, true};
    SdCardProbe::selected(*w) = root;
    MainWindowProbe::ui(*w)->actionPrepareSD->trigger();
    ASSERT_NE(SdCardProbe::worker(*w), nullptr);
    w.reset(); // waits for the worker, which stops at once
    EXPECT_EQ(cardFiles(), QStringList{"EvRec.cnf"});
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
    ASSERT_TRUE(f.open(QIODevice::ReadWrite) && f.resize(4096LL << 20));
    f.close();
    QString at, error;
    EXPECT_EQ(sdcard::formatAndCheck(formatter, root, false, &at, &error, 0, 0), sdcard::Formatted)
        << error.toStdString();
    const platform::FatVolume v = formatter.volumeInfo(root);
    EXPECT_EQ(v.fileSystem, QStringLiteral("FAT32"));
    EXPECT_LT(v.sizeBytes, 4096LL << 20);
    EXPECT_EQ(v.deviceBytes, 4096LL << 20);
}
