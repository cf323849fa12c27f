/*
 * Checks that CanTools keeps one DBC signal list per read into an import slot, plus a separate
 * online list. Each read of the same file adds a freshly parsed list rather than sharing signals.
 * A file that cannot be read shows a critical box and leaves every list as it was.
 */
#include "help_probe.h"

#include "can/cantools.h"

#include <QMessageBox>

namespace {

const char kDbc[] = "BO_ 1793 Battery: 8 Logger\n"
                    " SG_ Voltage : 0|32@1- (1E-005,0) [0|0] \"V\" Gateway\n"
                    "\n";

} // namespace

TEST_F(MainWindowTest, DbcFilesForTheImportAndOnlineLists)
{
    auto w = start();
    CanTools &can = *w->canTools();
    const QString good = base.filePath("battery.dbc");
    ASSERT_TRUE(testutil::writeFile(good, kDbc));

    can.readDbcFile(0, good);
    can.readDbcFile(0, good); // twice: two independent lists
    can.readDbcFile(1, good);
    ASSERT_EQ(can.importAscDbcSignals(0).size(), 2);
    ASSERT_EQ(can.importAscDbcSignals(1).size(), 1);
    EXPECT_EQ(can.importAscDbcSignals(0)[1].first()->name, "Voltage");
    // The signal pointers differ, so the second read parsed the file again instead of reusing the
    // first list's signals.
    EXPECT_NE(can.importAscDbcSignals(0)[0].first(), can.importAscDbcSignals(0)[1].first());

    can.readOnlineDbcFile(good);
    ASSERT_EQ(can.onLineDbcSignals().size(), 1);
    // Kept so that the failed online read can be shown to leave this exact signal object in place,
    // not an equal copy.
    const DbcSignalPtr held = can.onLineDbcSignals().first();

    // An unreadable file: the box, and every list as it was.
    MessageBoxAnswerer boxes(QMessageBox::Ok);
    const QString missing = base.filePath("missing.dbc");
    can.readDbcFile(0, missing);
    can.readOnlineDbcFile(missing);
    // Both failing calls show the same text, so the box appears twice with identical entries: the
    // slot read first, then the online read.
    const QString shown = "Error | The DBC file could not be read: " + missing;
    EXPECT_EQ(boxes.seen, (QStringList{shown, shown}));
    EXPECT_EQ(boxes.icons.value(0), QMessageBox::Critical);
    EXPECT_EQ(can.importAscDbcSignals(0).size(), 2);
    ASSERT_EQ(can.onLineDbcSignals().size(), 1);
    EXPECT_EQ(can.onLineDbcSignals().first(), held);
}
