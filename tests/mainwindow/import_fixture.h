#pragma once

#include "common/rawlogfile.h"
#include "import_probe.h"
#include "mainwindow_fixture.h"

#include "platform/cardformatter.h"
#include "platform/drives.h"
#include "recording/import/clogobj.h"
#include "recording/ui/importprogressdialog.h"
#include "recording/ui/importui.h"
#include "recording/ui/overlapdialog.h"
#include "recording/format/rawlogwriter.h"

#include <QElapsedTimer>
#include <QDateEdit>
#include <QGroupBox>
#include <QPushButton>
#include <QTreeView>

#include <functional>

// Answers the import's choices from lists and keeps what it was shown.
class ScriptedImportUi : public ImportUi
{
public:
    QStringList files;   // one per file dialog; empty string = cancel
    QStringList folders; // one per folder dialog
    QList<bool> answers; // one per yes/no question

    struct Shown
    {
        QString what; // "file", "folder", "question", "message"
        QString title;
        QString start; // start path, or the message kind
        QString text;  // filters, accept text or message text
    };
    QList<Shown> shown;

    QString chooseFile(QWidget *, const QString &title, const QString &start, const QStringList &filters) override
    {
        shown.append({QStringLiteral("file"), title, start, filters.join(QStringLiteral(";;"))});
        return files.isEmpty() ? QString() : files.takeFirst();
    }
    QString chooseFolder(QWidget *, const QString &title, const QString &start, const QString &acceptText,
                         bool) override
    {
        shown.append({QStringLiteral("folder"), title, start, acceptText});
        return folders.isEmpty() ? QString() : folders.takeFirst();
    }
    bool askYesNo(QWidget *, const QString &title, const QString &text) override
    {
        shown.append({QStringLiteral("question"), title, QString(), text});
        return answers.isEmpty() ? false : answers.takeFirst();
    }
    void message(QWidget *, MessageKind kind, const QString &title, const QString &text) override
    {
        static const char *const kinds[] = {"information", "warning", "critical"};
        shown.append({QStringLiteral("message"), title, QLatin1String(kinds[kind]), text});
    }

    QStringList whats() const
    {
        QStringList out;
        for (const Shown &s : shown)
            out.append(s.what);
        return out;
    }
    QList<Shown> of(const QString &what) const
    {
        QList<Shown> out;
        for (const Shown &s : shown)
            if (s.what == what)
                out.append(s);
        return out;
    }
};

// Clicks an answer in every overlap question that comes up.
class OverlapAnswerer : public QObject
{
public:
    explicit OverlapAnswerer(std::function<OverlapDialog::Answer(OverlapDialog *)> choose)
        : m_choose(std::move(choose))
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *d = qobject_cast<OverlapDialog *>(w);
                if (d && d->isVisible() && d->answer() == OverlapDialog::NoAnswer) {
                    questions.append(d->lastText());
                    d->button(m_choose(d))->click();
                }
            }
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *p = qobject_cast<ImportProgressDialog *>(w);
                if (p && p->isVisible())
                    progressSeen = true;
            }
        });
        m_timer.start(5);
    }
    QStringList questions;
    bool progressSeen = false;

private:
    std::function<OverlapDialog::Answer(OverlapDialog *)> m_choose;
    QTimer m_timer;
};

class ImportTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        platform::setDriveInfo(&drives);
        formatter.volume = {true, QStringLiteral("EVREC"), QStringLiteral("FAT"), 64 * 1048576};
        platform::setCardFormatter(&formatter);
    }
    void TearDown() override
    {
        platform::setCardFormatter(nullptr);
        platform::setDriveInfo(nullptr);
        MainWindowTest::TearDown();
    }

    std::unique_ptr<MainWindow> startWindow()
    {
        auto w = start();
        EXPECT_FALSE(w->startupFailed());
        w->importFlow()->setImportUi(&ui);
        MainWindowImportProbe::setFinishPause(*w, 0);
        return w;
    }

    // What the file and the folder dialog of the next import give.
    void chooseInput(const QString &file, const QString &folder)
    {
        ui.files = QStringList{file};
        ui.folders = QStringList{folder};
    }

    // Runs events until the import worker is gone; false on a time-out.
    static bool waitForImportEnd(MainWindow &w, int ms = 120000)
    {
        QElapsedTimer t;
        t.start();
        while (MainWindowImportProbe::worker(w) || w.runningWorkers().isBusy()) {
            if (t.elapsed() > ms)
                return false;
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        QApplication::processEvents();
        return true;
    }

    // A log whose clock is set back by five minutes after its first sample
    // (the question then names 9:5:10 and 9:0:1). With steps > 1 the clock
    // goes back that often.
    static void writeSteppedBackLog(const QString &path, int steps = 1)
    {
        recording::RawLogWriter w;
        w.time(2013, 7, 4, 9, 5, 0);
        w.scale(0, 1, 1000, "A");
        w.sample(0, 1, 0, 10 * 32768);
        for (int i = 0; i < steps; ++i) {
            w.time(2013, 7, 4, 9, 0, 0);
            w.sample(0, 2 + i, 0, 32768);
        }
        ASSERT_TRUE(testutil::saveRawLog(w, path));
    }

    QString messages() const
    {
        QStringList out;
        for (const auto &m : ui.of(QStringLiteral("message")))
            out.append(m.start + QStringLiteral(" | ") + m.title + QStringLiteral(" | ") + m.text);
        return out.join(QLatin1Char('\n'));
    }

    ScriptedImportUi ui;
    platform::FakeDriveInfo drives;
    // The card is formatted only in this stand-in; without a size it goes no further.
    platform::FakeCardFormatter formatter;
};
