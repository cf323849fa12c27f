#include <QPointer>
#include <QProgressBar>
#include <QWidget>
#include <gtest/gtest.h>

#include "core/progressscope.h"
#include "core/sharedprogress.h"

#include <optional>

// A run makes its bar before its dialog; when the window goes first (closed
// during the run), the bar must go with it, and one in a dialog only once.
TEST(SharedProgress, ABarNoDialogTookGoesWithTheWindowAndADialogsBarOnlyWithTheDialog)
{
    QPointer<QProgressBar> lone;
    {
        QWidget window;
        auto *progress = new SharedProgress(&window);
        progress->bar = new QProgressBar;
        lone = progress->bar;
    }
    EXPECT_TRUE(lone.isNull());

    QPointer<QProgressBar> shown;
    QPointer<QDialog> dialog;
    {
        QWidget window;
        auto *progress = new SharedProgress(&window);
        progress->bar = new QProgressBar;
        progress->showCalcProgressDialog(QStringLiteral("text"), QStringLiteral("title"));
        shown = progress->bar;
        dialog = progress->dialog;
        ASSERT_FALSE(dialog.isNull());
        EXPECT_NE(shown->parent(), nullptr);
        delete progress; // the dialog, the window's child, keeps its bar
        EXPECT_FALSE(shown.isNull());
    }
    EXPECT_TRUE(dialog.isNull());
    EXPECT_TRUE(shown.isNull());
}

// A run's scope: a fresh bar from the start, and dialog and bar gone at its
// end, whether it ends by close() or by leaving (once: a later end does
// nothing), also when the window went first.
TEST(ProgressScope, FreshBarThenDialogAndBarGoneOnEveryEnd)
{
    QWidget window;
    auto *progress = new SharedProgress(&window);
    QPointer<QProgressBar> stale = new QProgressBar;
    progress->bar = stale;
    QPointer<QProgressBar> bar;
    QPointer<QDialog> dialog;
    {
        ProgressScope scope(progress);
        EXPECT_TRUE(stale.isNull());
        bar = progress->bar;
        ASSERT_FALSE(bar.isNull());
        EXPECT_EQ(bar->maximum(), 100);
        progress->showCalcProgressDialog(QStringLiteral("text"), QStringLiteral("title"));
        dialog = progress->dialog;
        ASSERT_FALSE(dialog.isNull());
        EXPECT_TRUE(dialog->isVisible());
    }
    EXPECT_TRUE(bar.isNull());
    ASSERT_FALSE(dialog.isNull()); // deleted later
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(progress->dialog.isNull());

    std::optional<ProgressScope> run;
    run.emplace(progress);
    bar = progress->bar;
    run->close();
    EXPECT_TRUE(bar.isNull());
    progress->bar = new QProgressBar; // the next run's, made by hand
    bar = progress->bar;
    run.reset();
    EXPECT_FALSE(bar.isNull()) << "a closed scope closed again";
    delete bar.data();

    auto *gone = new QWidget;
    run.emplace(new SharedProgress(gone));
    delete gone;
    run.reset(); // the progress went with its window: nothing to close
}
