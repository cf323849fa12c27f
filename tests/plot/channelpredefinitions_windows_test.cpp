// Two windows (two stores) on one file of curve sets: a save writes only the
// sets its window added or deleted since it read the file, so no window drops
// a set another one saved, and a save that runs inside another's waits for it.
#include "plot/channelpredefinitions.h"

#include "common/diskfaults.h"
#include "common/testutil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include <sys/stat.h>

namespace {

// Starting file of every case: sets Kept and Shared with one channel each, which setsOf gives as
// Kept:U and Shared:start.
const QByteArray kStart = "[Kept]\r\nChanName=U\r\nChanColor=#ff0000\r\nChanMin=0.000000\r\nChanMax=1.000000\r\n\r\n"
                          "[Shared]\r\nChanName=start\r\nChanColor=#00ff00\r\nChanMin=0.000000\r\nChanMax=1.000000\r\n\r\n";

// Add stores a new set whose channel is named after the window, Delete removes a set by name, Save
// and Reload act on one window's store, and RemoveFile deletes the file by hand.
enum class Op { Add, Delete, Save, Reload, RemoveFile };

// set is read only by Add and Delete; the other steps leave it null.
struct Step
{
    char who;   // 'A', 'B', or 'H' for a hand removal of the file
    Op op;
    const char *set = nullptr;
};

// One scenario, run against two fresh stores on the same starting file.
struct Case
{
    const char *name;
    // Run in order; a failing ASSERT inside the test's loop ends the whole test, not just this
    // case.
    std::vector<Step> steps;
    // Every set of the file as "name:first channel", in file order.
    QStringList expected;
};

// Gives each set as name:first channel, or name: for a set without channels, so a whole store
// compares with one list.
QStringList setsOf(const ChannelPredefinitions &store)
{
    QStringList sets;
    for (int g = 0; g < store.groupCount(); ++g)
        sets << store.groupName(g) + QLatin1Char(':') + (store.channelCount(g) ? store.channelName(g, 0) : QString());
    return sets;
}

// Each test starts from kStart in a fresh temporary folder; stores here are built from the file's
// path.
class PredefinitionWindows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        ASSERT_TRUE(testutil::writeFile(path(), kStart));
    }
    // The file sits directly in the temporary folder, not under Ini, because the one-argument
    // constructor is given the path itself.
    QString path() const { return tmp.filePath(QStringLiteral("Predefinitions.ini")); }
    // Reads through a fresh store, so the result is what is on disk, not what any window holds.
    QStringList fileSets() const { return setsOf(ChannelPredefinitions(path())); }

    QTemporaryDir tmp;
};

} // namespace

TEST_F(PredefinitionWindows, NoSaveDropsASetAnotherWindowSaved)
{
    const QStringList start{"Kept:U", "Shared:start"};
    // Worked example, the fourth case: A deletes Shared and saves, leaving Kept; B still holds
    // Shared from its first read but never changed it, so its save adds only SetB and the file
    // ends as Kept:U, SetB:B. Where both windows store the same name, the later save's version
    // replaces the earlier one.
    const Case cases[] = {
        {"A adds, B adds, A saves first",
         {{'A', Op::Add, "SetA"}, {'B', Op::Add, "SetB"}, {'A', Op::Save}, {'B', Op::Save}},
         start + QStringList{"SetA:A", "SetB:B"}},
        {"A adds, B adds, B saves first",
         {{'A', Op::Add, "SetA"}, {'B', Op::Add, "SetB"}, {'B', Op::Save}, {'A', Op::Save}},
         start + QStringList{"SetB:B", "SetA:A"}},
        {"each saves in turn, A twice",
         {{'A', Op::Add, "SetA"}, {'A', Op::Save}, {'B', Op::Add, "SetB"}, {'B', Op::Save}, {'A', Op::Add, "SetC"},
          {'A', Op::Save}},
         start + QStringList{"SetA:A", "SetB:B", "SetC:A"}},
        {"A deletes a set B kept, B adds later",
         {{'A', Op::Delete, "Shared"}, {'A', Op::Save}, {'B', Op::Add, "SetB"}, {'B', Op::Save}},
         {"Kept:U", "SetB:B"}},
        {"both delete the same set",
         {{'A', Op::Delete, "Shared"}, {'B', Op::Delete, "Shared"}, {'A', Op::Save}, {'B', Op::Save}},
         {"Kept:U"}},
        {"B deletes a set A saved, once B has read it",
         {{'A', Op::Add, "SetA"}, {'A', Op::Save}, {'B', Op::Reload}, {'B', Op::Delete, "SetA"}, {'B', Op::Save},
          {'A', Op::Add, "SetC"}, {'A', Op::Save}},
         start + QStringList{"SetC:A"}},
        // A set changed is deleted and stored again under its name.
        {"B changes a set, A saves something else",
         {{'B', Op::Delete, "Shared"}, {'B', Op::Add, "Shared"}, {'B', Op::Save}, {'A', Op::Add, "SetA"},
          {'A', Op::Save}},
         {"Kept:U", "Shared:B", "SetA:A"}},
        {"both store the same name: the last save wins, A last",
         {{'A', Op::Add, "Same"}, {'B', Op::Add, "Same"}, {'B', Op::Save}, {'A', Op::Save}},
         start + QStringList{"Same:A"}},
        {"both store the same name: the last save wins, B last",
         {{'A', Op::Add, "Same"}, {'B', Op::Add, "Same"}, {'A', Op::Save}, {'B', Op::Save}},
         start + QStringList{"Same:B"}},
        {"both change the same set, in its place",
         {{'A', Op::Delete, "Kept"}, {'A', Op::Add, "Kept"}, {'B', Op::Delete, "Kept"}, {'B', Op::Add, "Kept"},
          {'A', Op::Save}, {'B', Op::Save}},
         {"Kept:B", "Shared:start"}},
        {"A deletes a set B changed, A last",
         {{'B', Op::Delete, "Shared"}, {'B', Op::Add, "Shared"}, {'A', Op::Delete, "Shared"}, {'B', Op::Save},
          {'A', Op::Save}},
         {"Kept:U"}},
        {"A deletes a set B changed, B last",
         {{'B', Op::Delete, "Shared"}, {'B', Op::Add, "Shared"}, {'A', Op::Delete, "Shared"}, {'A', Op::Save},
          {'B', Op::Save}},
         {"Kept:U", "Shared:B"}},
        {"a set added and deleted again is no change",
         {{'B', Op::Delete, "Shared"}, {'B', Op::Save}, {'A', Op::Add, "SetA"}, {'A', Op::Delete, "SetA"},
          {'A', Op::Save}},
         {"Kept:U"}},
        {"the file removed meanwhile is written as last read",
         {{'A', Op::Add, "SetA"}, {'H', Op::RemoveFile}, {'A', Op::Save}},
         start + QStringList{"SetA:A"}},
    };
    // Each case rewrites the file and builds two new stores, so no case sees another's leftovers.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testutil::writeFile(path(), kStart));
        ChannelPredefinitions a(path());
        ChannelPredefinitions b(path());
        for (const Step &s : c.steps) {
            // RemoveFile acts on the disk, not on a store, so it never reaches the switch; its
            // label there is never taken.
            if (s.op == Op::RemoveFile) {
                ASSERT_TRUE(QFile::remove(path()));
                continue;
            }
            // Any who other than 'A' picks b; 'H' only comes with RemoveFile, which has already
            // continued.
            ChannelPredefinitions &store = s.who == 'A' ? a : b;
            const QString who = QString(QLatin1Char(s.who));
            switch (s.op) {
            case Op::Add:
                store.addGroup(QLatin1String(s.set));
                // The channel is named after the window, which is how an expected entry such as
                // Same:B tells whose version the file holds.
                store.addChannel(who, QStringLiteral("#000000"), -1.0, 1.0);
                break;
            case Op::Delete:
                // Checked first because indexOfGroup gives -1 for an unknown name.
                ASSERT_TRUE(store.hasGroup(QLatin1String(s.set))) << s.set;
                store.removeGroup(store.indexOfGroup(QLatin1String(s.set)));
                break;
            case Op::Save:
                ASSERT_TRUE(store.save()) << store.errorString().toStdString();
                // The window offers what the file holds now, others' sets too.
                EXPECT_EQ(setsOf(store), fileSets()) << who.toStdString();
                break;
            case Op::Reload:
                ASSERT_TRUE(store.reload());
                break;
            case Op::RemoveFile:
                break;
            }
        }
        // The final file is read fresh after every step has run.
        EXPECT_EQ(fileSets(), c.expected);
    }
}

// A window's own changes not yet saved stay on top of what another saved.
TEST_F(PredefinitionWindows, AReloadTakesInOtherSetsAndKeepsUnsavedChanges)
{
    ChannelPredefinitions a(path());
    ChannelPredefinitions b(path());
    // B adds SetB and deletes Kept, then saves, so the file becomes Shared:start, SetB:B.
    b.addGroup(QStringLiteral("SetB"));
    b.addChannel(QStringLiteral("B"), QStringLiteral("#000000"), 0, 1);
    b.removeGroup(b.indexOfGroup(QStringLiteral("Kept")));
    ASSERT_TRUE(b.save());

    a.addGroup(QStringLiteral("SetA"));
    a.addChannel(QStringLiteral("A"), QStringLiteral("#000000"), 0, 1);
    // A's changes stay unsaved: SetA added, Shared deleted.
    a.removeGroup(a.indexOfGroup(QStringLiteral("Shared")));
    // The reload takes the file as B left it and lays A's pending changes over it: Shared is
    // dropped again and SetA appended, while the file itself still holds Shared.
    ASSERT_TRUE(a.reload());
    EXPECT_EQ(setsOf(a), (QStringList{"SetB:B", "SetA:A"}));
    EXPECT_EQ(fileSets(), (QStringList{"Shared:start", "SetB:B"})) << "a reload wrote the file";
    // Only now does A write, and the file then matches what A showed after its reload.
    ASSERT_TRUE(a.save());
    EXPECT_EQ(fileSets(), (QStringList{"SetB:B", "SetA:A"}));
}

// Two windows saving at the same moment: B's save starts while A is about
// to rename its file. Without a lock B reads the file A is replacing, and
// A's rename then drops B's set.
TEST_F(PredefinitionWindows, ASaveInsideAnotherWaitsForItAndKeepsBothSets)
{
    ChannelPredefinitions a(path());
    ChannelPredefinitions b(path());
    // A adds SetA; B adds SetB and drops Kept. The expected file holds both sets, which needs B's
    // save to read the file only after A's rename.
    a.addGroup(QStringLiteral("SetA"));
    a.addChannel(QStringLiteral("A"), QStringLiteral("#000000"), 0, 1);
    b.addGroup(QStringLiteral("SetB"));
    b.addChannel(QStringLiteral("B"), QStringLiteral("#000000"), 0, 1);
    b.removeGroup(b.indexOfGroup(QStringLiteral("Kept")));
    bool innerOk = false;
    bool waited = false;
    {
        // The callback runs b.save() during A's save, as the comment above says; the block ends
        // the helper before its results are checked.
        testutil::SaveDuringRename during([&] { return b.save(); });
        ASSERT_TRUE(a.save()) << a.errorString().toStdString();
        innerOk = during.innerResult();
        waited = during.innerWaited();
    }
    EXPECT_TRUE(waited) << "the second save did not wait for the first";
    EXPECT_TRUE(innerOk) << b.errorString().toStdString();
    // Kept is gone by B's change, Shared stays, and SetA comes before SetB.
    EXPECT_EQ(fileSets(), (QStringList{"Shared:start", "SetA:A", "SetB:B"}));
    // B then shows the file as written, A's set included.
    EXPECT_EQ(setsOf(b), fileSets());
}

// Something in the file's place that cannot be read is never replaced by
// what the window holds, and a pipe does not block the window.
TEST_F(PredefinitionWindows, AFileThatCannotBeReadIsNotReplaced)
{
    // Each case puts something other than a regular file at the path after the store has read it.
    struct Case { const char *name; std::function<bool(const QString &)> make; };
    const Case cases[] = {
        {"folder", [](const QString &p) { return QDir().mkdir(p); }},
        {"pipe", [](const QString &p) { return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testutil::writeFile(path(), kStart));
        ChannelPredefinitions a(path());
        a.addGroup(QStringLiteral("SetA"));
        // The store read kStart before this, so it holds a pending SetA and a last-read state.
        ASSERT_TRUE(QFile::remove(path()));
        ASSERT_TRUE(c.make(path()));
        EXPECT_FALSE(a.save());
        // The message starts with the native form of the path and a colon.
        EXPECT_TRUE(a.errorString().startsWith(QDir::toNativeSeparators(path()) + QLatin1String(": ")))
            << a.errorString().toStdString();
        EXPECT_TRUE(a.errorString().contains(QLatin1String("could not be read"))) << a.errorString().toStdString();
        // Neither the folder nor the pipe was replaced by a regular file.
        EXPECT_FALSE(QFileInfo(path()).isFile());
        EXPECT_FALSE(a.reload());
        // A failed reload keeps the unsaved SetA.
        EXPECT_TRUE(a.hasGroup(QStringLiteral("SetA"))) << "the change waiting to be saved was lost";
        // Clears the path so the next case can write kStart again.
        ASSERT_TRUE(QDir(path()).removeRecursively() || QFile::remove(path()));
    }
}
