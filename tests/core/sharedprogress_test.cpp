#include <QPointer>
#include <QProgressBar>
#include <QWidget>
#include <gtest/gtest.h>

#include "core/sharedprogress.h"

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
