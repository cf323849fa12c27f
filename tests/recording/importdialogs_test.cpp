// The import progress dialog and the overlap question, without a main window.
#include "recording/import/clogobj.h"
#include "recording/ui/importprogressdialog.h"
#include "recording/ui/overlapdialog.h"

#include "core/translation.h"

#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include "common/testutil.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

QString timeText(const char *h, const char *m, const char *s)
{
    return QLatin1String(h) + ' ' + tk("Tk:Evrin-Viewer:HOUR") + ' ' + QLatin1String(m) + ' '
           + tk("Tk:Evrin-Viewer:MIN") + ' ' + QLatin1String(s) + ' ' + tk("Tk:Evrin-Viewer:SEC");
}

} // namespace

TEST(ImportProgressDialog, RemainingTimeIsSplitIntoTwoDigitFields)
{
    struct Case { qint64 ms; const char *h, *m, *s; };
    const Case cases[] = {{10000, "00", "00", "10"}, {187999, "00", "03", "07"}, {3600000 * 12 + 61000, "12", "01", "01"},
                          {-5, "00", "00", "00"}, {3600000LL * 123, "123", "00", "00"}};
    for (const Case &c : cases)
        EXPECT_EQ(ImportProgressDialog::remainingTimeText(c.ms), timeText(c.h, c.m, c.s)) << c.ms;
}

TEST(ImportProgressDialog, LogProgressShowsSizeRateAndTimeLeft)
{
    ImportProgressDialog d;
    EXPECT_EQ(d.sizeLabel()->text(), QStringLiteral("0 MB .:. 0 MB/s"));
    EXPECT_EQ(d.timeLabel()->text(), tk("Tk:Evrin-Viewer:CALCULATING"));
    EXPECT_EQ(d.windowFlags() & (Qt::FramelessWindowHint | Qt::WindowCloseButtonHint), Qt::FramelessWindowHint);

    // 10 of 14 MB read, 2500 ms per MB.
    d.showLogProgress(14, 2500, 3, 10, 14);
    EXPECT_EQ(d.timeLabel()->text(), timeText("00", "00", "10"));
    EXPECT_EQ(d.sizeLabel()->text(), QStringLiteral("10 MB .:. 3 MB/s"));
    EXPECT_EQ(d.progressBar()->maximum(), 14);
    EXPECT_EQ(d.progressBar()->value(), 10);
}

// While the input is read the upper bar only says the job runs (a count of
// reports showed 2 % near the end of a table); the lower bar has the MB.
// Closing the files, the derived channels and the end give it a share again.
TEST(ImportProgressDialog, UpperBarIsBusyWhileTheInputIsRead)
{
    const auto busy = [](const QProgressBar *bar) { return bar->minimum() == 0 && bar->maximum() == 0; };
    struct Case { const char *name; std::function<void(ImportProgressDialog &)> report; int maximum, value; };
    const Case cases[] = {
        {"raw log, half read", [](ImportProgressDialog &d) { d.showLogProgress(14, 0, 0, 7, 14); }, 14, 7},
        {"large table near its end", [](ImportProgressDialog &d) { d.showCsvProgress(490, 500, 0, 0); }, 500, 490},
        {"small table", [](ImportProgressDialog &d) { d.showCsvProgress(30, 50, 100, 2); }, 50, 30},
        {"table under a MB", [](ImportProgressDialog &d) { d.showCsvProgress(0, 0, 0, 0); }, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ImportProgressDialog d;
        // Many reports, as a long job sends: the bar stays busy throughout.
        for (int i = 0; i < 150; ++i) {
            c.report(d);
            ASSERT_TRUE(busy(d.activityBar())) << i;
        }
        EXPECT_EQ(d.progressBar()->maximum(), c.maximum);
        EXPECT_EQ(d.progressBar()->value(), c.value);

        // The end (or an abort) stops it full, whatever it showed.
        d.fillBars();
        EXPECT_FALSE(busy(d.activityBar()));
        EXPECT_EQ(d.activityBar()->value(), d.activityBar()->maximum());
        EXPECT_FALSE(busy(d.progressBar()));
        EXPECT_EQ(d.progressBar()->value(), d.progressBar()->maximum());
    }

    ImportProgressDialog d;
    d.showCsvProgress(31, 500, 0, 0);
    d.showFunctionProgress(3, 7);
    EXPECT_EQ(d.activityBar()->maximum(), 7);
    EXPECT_EQ(d.activityBar()->value(), 3);
    EXPECT_EQ(d.progressBar()->maximum(), 7);
    EXPECT_EQ(d.sizeLabel()->text(), QStringLiteral("-- MB .:. -- MB/s"));
    EXPECT_EQ(d.timeLabel()->text(), timeText("00", "00", "00"));
}

// The MB read of the input's MB, and the time left at the pace per MB; an
// input of less than a MB has a total of 0.
TEST(ImportProgressDialog, CsvProgressShowsTheMBReadOfAll)
{
    struct Case { int done, total, msPerMB, rate; const char *size; const char *h, *m, *s; };
    const Case cases[] = {{24, 183, 250, 4, "24 / 183 MB .:. 4 MB/s", "00", "00", "39"},
                          {183, 183, 250, 4, "183 / 183 MB .:. 4 MB/s", "00", "00", "00"},
                          {0, 0, 0, 0, "0 MB .:. 0 MB/s", "00", "00", "00"},
                          {1, 4000, 3000, 0, "1 / 4000 MB .:. 0 MB/s", "03", "19", "57"}};
    for (const Case &c : cases) {
        ImportProgressDialog d;
        d.showCsvProgress(c.done, c.total, c.msPerMB, c.rate);
        EXPECT_EQ(d.sizeLabel()->text(), QLatin1String(c.size));
        EXPECT_EQ(d.timeLabel()->text(), timeText(c.h, c.m, c.s)) << c.size;
        EXPECT_EQ(d.progressBar()->maximum(), c.total) << c.size;
        EXPECT_EQ(d.progressBar()->value(), c.done) << c.size;
    }
}

// Closing the channel files shows on the upper bar in percent after it was
// busy, whatever the input's size; the lower bar keeps the input read whole.
TEST(ImportProgressDialog, ClosingShowsAfterAnyInputSize)
{
    for (const int total : {0, 3, 50, 500}) {
        ImportProgressDialog d;
        // The MB count of a read just ended lags behind the input's size.
        d.showCsvProgress(total * 95 / 100, total, 10, 0);
        EXPECT_EQ(d.activityLabel()->text(), tk("Tk:Evrin-Viewer:CREATE_CHAN_FILES")) << total;
        d.showClosing(96, 100);
        EXPECT_EQ(d.activityLabel()->text(), tk("Tk:Evrin-Viewer:CLOSE_CHAN_FILE")) << total;
        EXPECT_EQ(d.activityBar()->maximum(), 100) << total;
        EXPECT_EQ(d.activityBar()->value(), 96) << total;
        // Reading is over: its bar is full and no rate of 0 MB/s is left.
        EXPECT_EQ(d.progressBar()->value(), d.progressBar()->maximum()) << total;
        EXPECT_GT(d.progressBar()->maximum(), 0) << total;
        EXPECT_FALSE(d.sizeLabel()->text().contains(QStringLiteral("MB/s"))) << d.sizeLabel()->text().toStdString();
        EXPECT_TRUE(d.sizeLabel()->text().endsWith(QStringLiteral(" MB"))) << d.sizeLabel()->text().toStdString();
        d.showClosing(100, 100);
        EXPECT_EQ(d.activityBar()->value(), 100) << total;
        EXPECT_EQ(d.progressBar()->value(), d.progressBar()->maximum()) << total;
    }
}

// The button stops the job: it says so in each language, not "Close".
TEST(ImportProgressDialog, AbortButtonSaysAbortInEveryLanguage)
{
    struct Restore
    {
        TranslationTable saved = TranslationDictionary;
        ~Restore() { TranslationDictionary = saved; }
    } restore;
    struct Case { const char *code; const char *text; };
    for (const Case c : {Case{"ENG", "Abort"}, Case{"GER", "Abbrechen"}, Case{"PTB", "Abortar"}}) {
        TranslationDictionary.clear();
        ASSERT_EQ(loadLanguageFile(QStringLiteral(EVRIN_DIST_DIR "/Lang/LANG_%1.txt").arg(QLatin1String(c.code))), 0);
        ImportProgressDialog d;
        EXPECT_EQ(d.abortButton()->text(), QLatin1String(c.text)) << c.code;
        EXPECT_NE(d.abortButton()->text(), tk("Tk:Evrin-Viewer:BUTTON_CLOSE")) << c.code;
    }
}

// The window is titled with the command that started the job, in each
// language, not "Importing File" for every job (a calculation included).
TEST(ImportProgressDialog, TitleNamesTheJobInEveryLanguage)
{
    struct Restore
    {
        TranslationTable saved = TranslationDictionary;
        ~Restore() { TranslationDictionary = saved; }
    } restore;
    struct Case { const char *code; int job; const char *title; };
    const Case cases[] = {
        {"ENG", CLogObj::RawLogJob, "Import Log File"},
        {"ENG", CLogObj::MeasurementFilesJob, "Import Log File"},
        {"ENG", CLogObj::CsvJob, "Import CSV File"},
        {"ENG", CLogObj::CanTraceJob, "Import ASC File"},
        {"ENG", CLogObj::DerivedChannelsJob, "Add Calculated Channels"},
        {"GER", CLogObj::RawLogJob, "Log-Datei importieren"},
        {"GER", CLogObj::CsvJob, "CSV-Datei importieren"},
        {"GER", CLogObj::DerivedChannelsJob, "Berechnete Kan\u00e4le hinzuf\u00fcgen"},
        {"PTB", CLogObj::CsvJob, "Importar arquivo CSV"},
        {"PTB", CLogObj::DerivedChannelsJob, "Adicionar canais calculados"},
    };
    for (const Case &c : cases) {
        TranslationDictionary.clear();
        ASSERT_EQ(loadLanguageFile(QStringLiteral(EVRIN_DIST_DIR "/Lang/LANG_%1.txt").arg(QLatin1String(c.code))), 0);
        ImportProgressDialog d;
        d.setJob(c.job);
        EXPECT_EQ(d.windowTitle(), QString::fromUtf8(c.title)) << c.code << ' ' << c.job;
    }
}

TEST(ImportProgressDialog, EscapeDoesNotEndItButTheJobsEndDoes)
{
    ImportProgressDialog d;
    QSignalSpy abort(&d, &ImportProgressDialog::abortClicked);
    bool stillOpenAfterEscape = false;
    QTimer::singleShot(0, &d, [&] {
        QTest::keyClick(&d, Qt::Key_Escape);
        stillOpenAfterEscape = d.isVisible();
        d.abortButton()->click();
        d.abortButton()->click();
        d.finish();
    });
    d.exec();
    EXPECT_TRUE(stillOpenAfterEscape);
    EXPECT_EQ(abort.size(), 2);
    EXPECT_EQ(d.activityBar(), nullptr) << "bars are deleted at the end";
    EXPECT_EQ(d.progressBar(), nullptr);
    d.showLogProgress(1, 1, 1, 1, 1); // late progress does no harm
}

// All under TZ=UTC: "2013-7-4 9:5:0" is 1372928700.
TEST(OverlapDialog, ApplyLabelFollowsTheChosenDateAndTimeButNeverGoesBack)
{
    QStringList errors;
    OverlapDialog d(QStringLiteral("2013-7-4 9:5:0"), QStringLiteral("2013-7-4 9:0:1"));
    d.reportError = [&](const QString &, const QString &text) { errors.append(text); };
    double s = 0;
    ASSERT_TRUE(OverlapDialog::secondsOf(d.applyText(), &s));
    EXPECT_EQ(s, 1372928700.0);
    EXPECT_FALSE(d.dateEdit()->isEnabled()) << "fields wait for the tick";

    d.newTimeGroup()->setChecked(true);
    d.dateEdit()->setDate(QDate(2013, 7, 5));
    EXPECT_EQ(d.applyText(), QStringLiteral("2013-7-5 9:5:0"));
    ASSERT_TRUE(OverlapDialog::secondsOf(d.applyText(), &s));
    EXPECT_EQ(s, 1373015100.0);

    d.dateEdit()->setDate(QDate(2013, 7, 3));
    EXPECT_EQ(d.applyText(), QStringLiteral("2013-7-5 9:5:0"));
    EXPECT_EQ(errors, QStringList{tk("Tk:Evrin-Viewer:OVERLAP_ERROR_ERROR_DATE")});

    d.errorCalendarSelectionChanged(QDate(2013, 7, 4));
    d.timeEdit()->setTime(QTime(9, 4, 59));
    EXPECT_EQ(errors.size(), 2);
    EXPECT_EQ(errors.last(), tk("Tk:Evrin-Viewer:OVERLAP_ERROR_ERROR_TIME"));
    d.timeEdit()->setTime(QTime(9, 5, 0)); // equal to the last one is fine
    EXPECT_EQ(d.applyText(), QStringLiteral("2013-7-4 9:5:0"));
    d.timeEdit()->setTime(QTime(13, 0, 7));
    EXPECT_EQ(d.applyText(), QStringLiteral("2013-7-4 13:0:7"));

    d.errorSelectionChecked(false); // unticked: back to the last time stamp
    EXPECT_EQ(d.applyText(), QStringLiteral("2013-7-4 9:5:0"));
}

TEST(OverlapDialog, OnlyAButtonAnswers)
{
    struct Case { OverlapDialog::Answer answer; const char *key; };
    const Case cases[] = {{OverlapDialog::ConfirmAll, "Tk:Evrin-Viewer:BUTTON_CONFIRM_ALL"},
                          {OverlapDialog::Confirm, "Tk:Evrin-Viewer:BUTTON_CONFIRM"},
                          {OverlapDialog::Skip, "Tk:Evrin-Viewer:BUTTON_SKIP"},
                          {OverlapDialog::Abort, "Tk:Evrin-Viewer:BUTTON_ABORT"}};
    for (const Case &c : cases) {
        OverlapDialog d(QStringLiteral("2013-7-4 9:5:0"), QStringLiteral("2013-7-4 9:0:1"));
        EXPECT_EQ(d.button(c.answer)->text(), tk(c.key));
        bool openAfterEscape = false;
        QTimer::singleShot(0, &d, [&] {
            QTest::keyClick(&d, Qt::Key_Escape);
            openAfterEscape = d.isVisible();
            d.button(c.answer)->click();
        });
        d.exec();
        EXPECT_TRUE(openAfterEscape);
        EXPECT_EQ(d.answer(), c.answer);
    }
}

TEST(OverlapDialog, TimeTextsAreReadAsLocalTime)
{
    // In summer Central European time is two hours ahead of UTC.
    struct Case { const char *tz; double seconds; };
    const Case cases[] = {{"UTC", 1372928700.0}, {"CET-1CEST,M3.5.0,M10.5.0/3", 1372928700.0 - 7200}};
    for (const Case &c : cases) {
        testutil::ScopedTimeZone zone(c.tz);
        double s = 0;
        EXPECT_FALSE(OverlapDialog::secondsOf(QStringLiteral("2013-13-4 9:5:0"), &s)) << c.tz;
        EXPECT_FALSE(OverlapDialog::secondsOf(QString(), &s)) << c.tz;
        ASSERT_TRUE(OverlapDialog::secondsOf(QStringLiteral("2013-07-04 09:05:00"), &s)) << c.tz;
        EXPECT_EQ(s, c.seconds) << c.tz;
        EXPECT_EQ(OverlapDialog::textOf(QDateTime::fromSecsSinceEpoch(qint64(c.seconds))),
                  QStringLiteral("2013-7-4 9:5:0"))
            << c.tz;
    }
}
