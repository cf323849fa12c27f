#include "help_probe.h"

#include <QMessageBox>

namespace {

const char kDbc[] = "BO_ 1793 Battery: 8 Logger\n"
                    " SG_ Voltage : 0|32@1- (1E-005,0) [0|0] \"V\" Gateway\n"
                    "\n";

} // namespace

TEST_F(MainWindowTest, DbcFilesForTheImportAndOnlineLists)
{
    auto w = start();
    const QString good = base.filePath("battery.dbc");
    ASSERT_TRUE(testutil::writeFile(good, kDbc));

    w->readDbcFile(0, good);
    w->readDbcFile(0, good); // twice: two independent lists
    w->readDbcFile(1, good);
    ASSERT_EQ(w->importAscDbcSignals(0).size(), 2);
    ASSERT_EQ(w->importAscDbcSignals(1).size(), 1);
    EXPECT_EQ(w->importAscDbcSignals(0)[1].first()->name, "Voltage");
    EXPECT_NE(w->importAscDbcSignals(0)[0].first(), w->importAscDbcSignals(0)[1].first());

    w->readOnlineDbcFile(good);
    ASSERT_EQ(w->onLineDbcSignals().size(), 1);
    const DbcSignalPtr held = w->onLineDbcSignals().first();

    // An unreadable file: the box, and every list as it was.
    MessageBoxAnswerer boxes(QMessageBox::Ok);
    const QString missing = base.filePath("missing.dbc");
    w->readDbcFile(0, missing);
    w->readOnlineDbcFile(missing);
    const QString shown = "Error | The DBC file could not be read: " + missing;
    EXPECT_EQ(boxes.seen, (QStringList{shown, shown}));
    EXPECT_EQ(boxes.icons.value(0), QMessageBox::Critical);
    EXPECT_EQ(w->importAscDbcSignals(0).size(), 2);
    ASSERT_EQ(w->onLineDbcSignals().size(), 1);
    EXPECT_EQ(w->onLineDbcSignals().first(), held);
}
