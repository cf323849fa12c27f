// The CAN commands' system dialogs, answered as a user answers them.
#include "can/canui.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

// The trace export's name typed without a suffix comes back with the one the
// dialog was given, so that the export takes it.
TEST(CanUi, ASaveNameTypedWithoutSuffixGetsTheDefaultOne)
{
    QTemporaryDir dir;
    struct Case
    {
        const char *typed;
        const char *chosen;
    } cases[] = {{"plain", "plain.asc"}, {"trace.asc", "trace.asc"}, {"run.dbc", "run.dbc"}};
    for (const Case &c : cases) {
        bool typed = false;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *dialog = qobject_cast<QFileDialog *>(w);
                auto *edit = dialog ? dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
                if (edit && dialog->isVisible() && !typed) {
                    typed = true;
                    edit->clear();
                    QTest::keyClicks(edit, QLatin1String(c.typed));
                    QTest::keyClick(edit, Qt::Key_Return);
                }
            }
        });
        timer.start(20);
        DialogCanUi ui;
        const QString chosen = ui.saveFile(nullptr, QStringLiteral("Export"), dir.path() + QStringLiteral("/"),
                                           QStringLiteral("ASC files (*.asc);;DBC files (*.dbc)"),
                                           QStringLiteral("asc"));
        EXPECT_TRUE(typed) << c.typed;
        EXPECT_EQ(chosen, dir.path() + QLatin1Char('/') + QLatin1String(c.chosen)) << c.typed;
    }
}
