// Every changing call of the store against a disk that fails each kind of
// call in turn: each one either says it failed and leaves the folder as it
// was, or, once its change took effect (past the rename, the unlink), says
// the change was made with the disk's error and leaves it made.
#include "common/diskfaults.h"
#include "common/testutil.h"
#include "store/exportset.h"
#include "store/filestore.h"
#include "store/renameorder.h"
#include "store/storeentries.h"
#include "recordingtestutil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <unistd.h>

using namespace recording;
using testutil::DiskCall;

namespace {

using Snapshot = QMap<QString, QByteArray>;

// Brings the three ways the store reports a change into one shape: a store::Change, a bool with an
// error, or a row's own mapping. The loop below can then judge every row by the same three
// outcomes.
struct Outcome
{
    // Starts as NotMade, so a run that never assigns an outcome counts as a change not made and
    // must then leave the folder untouched.
    store::Change::Outcome outcome = store::Change::NotMade;
    QString error;
};

Outcome fromChange(const store::Change &c)
{
    return {c.outcome, c.error};
}

// A call that only returns a bool can say Made or NotMade and nothing in between. Rows built on it
// therefore never report MadeNotDurable, which is why their pastNoReturn is false. The error is
// kept only on failure.
Outcome fromBool(bool ok, const QString &error)
{
    return {ok ? store::Change::Made : store::Change::NotMade, ok ? QString() : error};
}

struct Row
{
    const char *name;
    // Past its point of no return a failed sync leaves it made: the row must
    // say so at least once.
    bool pastNoReturn;
    // setUp fills an empty folder with what the call needs. run performs the call once in that
    // folder and reports how it ended.
    std::function<void(const QString &folder)> setUp;
    std::function<Outcome(const QString &folder)> run;
    // Removes what it left aside once the change is durable: that removal,
    // and the folder's sync after it, may fail unnoticed (the next
    // settlement removes it).
    bool leftoversAfter = false;
};

QString at(const QString &folder, const char *name)
{
    return QDir(folder).filePath(QString::fromLatin1(name));
}

// Writes the bytes under the given name inside the folder.
void put(const QString &folder, const char *name, const QByteArray &bytes)
{
    testutil::writeFile(at(folder, name), bytes);
}

// kOld and kNew differ in content and length, so a snapshot tells an untouched file apart from a
// changed, cut or appended one.
const QByteArray kOld = "[Record]\r\nCH1=CHANNEL_1\r\n";
const QByteArray kNew = QByteArray("[Record]\r\nCH1=CHANNEL_1\r\nCH2=CHANNEL_2\r\n").repeated(40);

std::vector<Row> rows()
{
    // record gives rows that change or remove Record.dat an old copy to work on. nothing leaves
    // the folder empty for rows whose call creates its file.
    auto record = [](const QString &f) { put(f, "Record.dat", kOld); };
    auto nothing = [](const QString &) {};
    return {
        {"createTemporary_renameIntoPlace", true, record,
         [](const QString &f) {
             QString temp, error;
             const int fd = store::createTemporary(at(f, "Record.dat"), &temp, &error);
             // A negative descriptor means no temporary was made, so there is nothing to remove.
             if (fd < 0)
                 return fromBool(false, error);
             if (!store::writeAll(fd, kNew.constData(), size_t(kNew.size()))
                 || !store::syncWritten(fd, temp, &error)) {
                 // A failed write may leave error empty. A placeholder keeps the NotMade case true
                 // to the test's rule that a failure always carries an error.
                 if (error.isEmpty())
                     error = QStringLiteral("write");
                 ::close(fd);
                 // Removes the temporary so a failure before the rename leaves the folder exactly
                 // as setUp made it.
                 store::removeEntry(temp);
                 return fromBool(false, error);
             }
             const store::Change c = store::renameIntoPlace(temp, at(f, "Record.dat"), &error);
             ::close(fd);
             // Only a rename that did not take effect leaves the temporary under its own name.
             // Once made, the temporary has become Record.dat and must stay.
             if (!c.made())
                 store::removeEntry(temp);
             return fromChange(c);
         }},
        {"removeEntry", false, record,
         [](const QString &f) {
             QString error;
             return fromBool(store::removeEntry(at(f, "Record.dat"), &error), error);
         }},
        {"removeOwn", true, record, [](const QString &f) { return fromChange(store::removeOwn(at(f, "Record.dat"))); }},
        {"replaceWhole", true, record,
         [](const QString &f) { return fromChange(store::replaceWhole(at(f, "Record.dat"), kNew)); }},
        {"replaceWhole_new", true, nothing,
         [](const QString &f) { return fromChange(store::replaceWhole(at(f, "Record.dat"), kNew)); }},
        {"replaceUsersFile", true, [](const QString &f) { put(f, "x.asc", kOld); },
         [](const QString &f) { return fromChange(store::replaceUsersFile(at(f, "x.asc"), kNew)); }},
        {"appendWhole", true, [](const QString &f) { put(f, "Dict.lib", kOld); },
         [](const QString &f) { return fromChange(store::appendWhole(at(f, "Dict.lib"), kNew)); }},
        {"appendWhole_new", true, nothing,
         [](const QString &f) { return fromChange(store::appendWhole(at(f, "Dict.lib"), kNew)); }},
        {"appendWhole_other_names", true,
         [](const QString &f) {
             put(f, "Dict.lib", kOld);
             // A second hard name for Dict.lib. The row checks that an append still ends with the
             // expected folder when the file is shared. ASSERT_EQ may stand here because the
             // lambda returns void.
             ASSERT_EQ(::link(QFile::encodeName(at(f, "Dict.lib")).constData(),
                              QFile::encodeName(at(f, "backup.lib")).constData()),
                       0);
         },
         [](const QString &f) { return fromChange(store::appendWhole(at(f, "Dict.lib"), kNew)); }},
        {"separateForAppend", false,
         [](const QString &f) {
             put(f, "Dict.lib", kOld);
             ASSERT_EQ(::link(QFile::encodeName(at(f, "Dict.lib")).constData(),
                              QFile::encodeName(at(f, "backup.lib")).constData()),
                       0);
         },
         [](const QString &f) {
             QString error;
             const int fd = store::separateForAppend(at(f, "Dict.lib"), &error);
             if (fd >= 0)
                 ::close(fd);
             return fromBool(fd >= 0, error);
         }},
        {"moveAside", true, [](const QString &f) { put(f, "Config.ini", kOld); },
         [](const QString &f) {
             QString error;
             const QString name = store::moveAside(at(f, "Config.ini"), QStringLiteral(".damaged"), &error);
             // An empty name means nothing was moved. A name together with an error means the move
             // happened but its sync failed.
             if (name.isEmpty())
                 return Outcome{store::Change::NotMade, error};
             return Outcome{error.isEmpty() ? store::Change::Made : store::Change::MadeNotDurable, error};
         }},
        {"cutBack", true, [](const QString &f) { put(f, "Dict.lib", kOld + kNew); },
         [](const QString &f) {
             bool synced = false;
             QString error;
             // Cuts Dict.lib back to kOld's length. A true result with synced false means the cut
             // was made but not put on the disk.
             if (!store::cutBack(at(f, "Dict.lib"), kOld.size(), &synced, &error))
                 return Outcome{store::Change::NotMade, error};
             return Outcome{synced ? store::Change::Made : store::Change::MadeNotDurable, error};
         }},
        {"FolderRenames", true, [](const QString &f) { put(f, "CHANNEL_9.0_0", kOld); },
         [](const QString &f) {
             store::FolderRenames renames(f);
             QString error;
             // A failed rename changed nothing. A rename that worked but whose sync failed is made
             // yet not durable.
             if (!renames.rename(QStringLiteral("CHANNEL_9.0_0"), QStringLiteral("CHANNEL_3.0_0"), &error))
                 return Outcome{store::Change::NotMade, error};
             return Outcome{renames.sync(&error) ? store::Change::Made : store::Change::MadeNotDurable, error};
         }},
        {"NewFile_publish", true, record,
         [](const QString &f) {
             store::NewFile out(at(f, "Record.dat"), store::NewFile::Replacing);
             if (out.open() && out.write(kNew) && out.publish())
                 return Outcome{store::Change::Made, QString()};
             // inPlace tells whether publish got past the step that put the new file under
             // Record.dat. A failure after that step is reported as made with the error.
             return Outcome{out.inPlace() ? store::Change::MadeNotDurable : store::Change::NotMade,
                            out.errorString()};
         }},
        // The part files of the import and the derived jobs.
        {"writeFresh_part_file", false, nothing,
         [](const QString &f) {
             QString error;
             return fromBool(store::writeFresh(at(f, "CHANNEL_1.0_0"), kNew.constData(), size_t(kNew.size()), &error),
                             error);
         }},
        {"appendToExisting_journal", false, [](const QString &f) { put(f, ".evrin-polarity", kOld); },
         [](const QString &f) {
             QString error;
             return fromBool(store::appendToExisting(at(f, ".evrin-polarity"), kNew, &error), error);
         }},
        {"makeOwnFolder", false, nothing,
         [](const QString &f) {
             QString error;
             return fromBool(store::makeOwnFolder(at(f, ".evrin-import-abcdef"), &error), error);
         }},
        // How another window notices that an inversion changed the recording.
        {"markModified", false, record,
         [](const QString &f) {
             QString error;
             return fromBool(store::markModified(at(f, "Record.dat"), &error), error);
         }},
        // An export's two files, one over an earlier file (given its mode),
        // put in place together; what a stop leaves the next export settles.
        {"ExportSet_commit", true, [](const QString &f) { put(f, "trace.asc", kOld); },
         [](const QString &f) {
             // got lives outside the inner block so the ExportSet is destroyed before settleFolder
             // runs. What the set leaves on a stop is then settled as the next export would settle
             // it.
             Outcome got;
             {
                 store::ExportSet set;
                 const int asc = set.add(at(f, "trace.asc"), store::ExportSet::OwnName);
                 // The second file is added only if the first was, and written only if both were
                 // added. Any earlier failure reaches the switch as NotCommitted.
                 const int dbc = asc < 0 ? -1 : set.add(at(f, "trace.dbc"), store::ExportSet::UsersName);
                 const bool written = dbc >= 0 && set.write(asc, kNew.constData(), kNew.size())
                                   && set.write(dbc, kOld.constData(), kOld.size());
                 switch (written ? set.commit() : store::ExportSet::NotCommitted) {
                 case store::ExportSet::Committed: got = {store::Change::Made, QString()}; break;
                 case store::ExportSet::CommittedNotDurable:
                     got = {store::Change::MadeNotDurable, set.errorString()};
                     break;
                 case store::ExportSet::NotCommitted: got = {store::Change::NotMade, set.errorString()}; break;
                 // An unsettled set counts as not made. Its error gets a prefix so the message
                 // shows which case was hit.
                 case store::ExportSet::Unsettled:
                     got = {store::Change::NotMade, QStringLiteral("left unsettled: ") + set.errorString()};
                     break;
                 }
             }
             // Runs even after a commit, so the snapshot always shows the settled folder.
             store::ExportSet::settleFolder(f);
             return got;
         },
         true},
        {"removeEmptyFolder", false, [](const QString &f) { QDir(f).mkdir(QStringLiteral(".evrin-swap-abcdef")); },
         [](const QString &f) {
             QString error;
             return fromBool(store::removeEmptyFolder(at(f, ".evrin-swap-abcdef"), &error), error);
         }},
    };
}

// Rebuilds the rec subfolder from nothing for every run. The folder path stays the same across
// runs, and the snapshot returned is the state the run must leave on a NotMade.
Snapshot fresh(const Row &row, QTemporaryDir &dir)
{
    const QString folder = dir.filePath(QStringLiteral("rec"));
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    row.setUp(folder);
    return rectest::snapshot(folder);
}

TEST(StoreFaults, EveryCallFailingInTurnIsToldTruly)
{
    for (const Row &row : rows()) {
        // What the change gives on a sound disk.
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("rec"));
        // A sound run must be Made. Its snapshot is the only state allowed after any later run
        // that reports the change as made.
        fresh(row, dir);
        const Outcome sound = row.run(folder);
        ASSERT_EQ(sound.outcome, store::Change::Made) << row.name << ": " << sound.error.toStdString();
        const Snapshot changed = rectest::snapshot(folder);
        int failures = 0, madeNotDurable = 0;

        for (DiskCall kind : testutil::diskCalls()) {
            // Fails the k-th call of this kind. For a row that makes two calls of one kind, k = 0
            // and k = 1 hit, and k = 2 hits nothing and ends that kind. At most 50 calls of a kind
            // are tried.
            for (int k = 0; k < 50; ++k) {
                const Snapshot before = fresh(row, dir);
                Outcome got;
                bool hit = false;
                {
                    // The fault is scoped to the run, so the snapshot after it reads the folder
                    // with a sound disk.
                    testutil::FailingCall failing(kind, k);
                    got = row.run(folder);
                    hit = failing.hit();
                }
                const std::string what = std::string(row.name) + " with " + testutil::callName(kind) + " #"
                                         + std::to_string(k) + " failing: " + got.error.toStdString();
                // A run that met no fault made all its calls of this kind, so it must succeed like
                // the sound run.
                if (!hit) {
                    EXPECT_EQ(got.outcome, store::Change::Made) << what;
                    break;
                }
                const Snapshot after = rectest::snapshot(folder);
                ++failures;
                madeNotDurable += got.outcome == store::Change::MadeNotDurable ? 1 : 0;
                // Each outcome has its own rule. NotMade must name an error and restore the
                // earlier folder. MadeNotDurable must name an error and leave the whole change.
                // Made must leave the whole change.
                switch (got.outcome) {
                case store::Change::NotMade:
                    EXPECT_FALSE(got.error.isEmpty()) << what;
                    EXPECT_EQ(after, before) << what;
                    break;
                case store::Change::MadeNotDurable:
                    EXPECT_FALSE(got.error.isEmpty()) << what;
                    EXPECT_EQ(after, changed) << what;
                    break;
                case store::Change::Made:
                    // Only a call the change may do without (a leftover's
                    // removal, a lock) fails unnoticed, and the change is whole.
                    EXPECT_EQ(after, changed) << what;
                    // Only a lock or a link failure is allowed to go unnoticed in any row. An
                    // unlink or a folder sync may go unnoticed only in rows that remove leftovers
                    // after the change is durable.
                    EXPECT_TRUE(kind == DiskCall::Lock || kind == DiskCall::Link
                                || (row.leftoversAfter && (kind == DiskCall::Unlink || kind == DiskCall::FolderSync)))
                        << what;
                    break;
                }
            }
        }
        // Every row must meet at least one fault. Rows past a point of no return must report
        // MadeNotDurable at least once; the others never may.
        EXPECT_GT(failures, 0) << row.name;
        if (row.pastNoReturn)
            EXPECT_GT(madeNotDurable, 0) << row.name;
        else
            EXPECT_EQ(madeNotDurable, 0) << row.name;
    }
}

// "RECORD.DAT" freed and "Record.dat" taken are one name on a card: the
// folder is synced between the two renames, or a card that wrote the second
// alone would have replaced the index.
TEST(StoreFaults, NameFreedInOtherCaseIsSyncedBeforeItIsTaken)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    put(folder, "RECORD.DAT", kOld);
    put(folder, "new", kNew);
    struct Case
    {
        const char *name;
        std::function<bool()> take;
    };
    const std::vector<Case> cases = {
        {"FolderRenames",
         [&] {
             store::FolderRenames renames(folder);
             return renames.rename(QStringLiteral("RECORD.DAT"), QStringLiteral("old"))
                 && renames.rename(QStringLiteral("new"), QStringLiteral("Record.dat")) && renames.sync();
         }},
        {"moveEntry_then_renameIntoPlace",
         [&] {
             return store::moveEntry(at(folder, "RECORD.DAT"), at(folder, "old"))
                 && store::renameIntoPlace(at(folder, "new"), at(folder, "Record.dat")).made();
         }},
        {"moveEntry_then_replaceWhole",
         [&] {
             return store::moveEntry(at(folder, "RECORD.DAT"), at(folder, "old"))
                 && store::replaceWhole(at(folder, "Record.dat"), kNew).made();
         }},
    };
    for (const Case &c : cases) {
        // Each case starts afresh, because the previous case already moved RECORD.DAT and new.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        put(folder, "RECORD.DAT", kOld);
        put(folder, "new", kNew);
        // The count is far beyond the creations a case makes, so nothing is expected to fail. The
        // object serves only for its log of calls.
        testutil::FailingCall watch(DiskCall::Create, 1 << 30);
        ASSERT_TRUE(c.take()) << c.name;
        const std::vector<std::string> log = watch.log();
        // "rename old" is RECORD.DAT freeing its name, and "rename Record.dat" is new taking the
        // same name in other case.
        const auto freed = std::find(log.begin(), log.end(), "rename old");
        const auto taken = std::find(log.begin(), log.end(), "rename Record.dat");
        ASSERT_NE(freed, log.end()) << c.name;
        ASSERT_NE(taken, log.end()) << c.name;
        // std::find returns taken when no folder_sync lies between the two renames, so this fails
        // exactly when the sync is missing.
        EXPECT_NE(std::find(freed, taken, "folder_sync"), taken) << c.name;
    }
}

// A job that never syncs its folder does not make the list grow without end,
// and never forgets a freed name: at its limit the folders are synced.
TEST(StoreFaults, RenameListAtItsLimitSyncsInsteadOfForgetting)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    // pending() takes no folder, so it counts renames listed anywhere. The sync first and the
    // saved count keep entries left by other code out of this test's sums.
    ASSERT_TRUE(store::syncFolder(folder));
    const std::size_t earlier = store::renameorder::pending();
    // Leaves room for a handful of entries above what was already listed. Twenty moves must
    // therefore overflow it more than once.
    store::renameorder::setMostPending(earlier + 8);
    int syncs = 0;
    {
        testutil::FailingCall watch(DiskCall::Create, 1 << 30);
        for (int i = 0; i < 20; ++i) {
            const QString from = QDir(folder).filePath(QStringLiteral("a%1").arg(i));
            testutil::writeFile(from, "x");
            ASSERT_TRUE(store::moveEntry(from, QDir(folder).filePath(QStringLiteral("b%1").arg(i))));
            // The list is never allowed to reach its limit. Instead of dropping an entry, it syncs
            // the folders and empties.
            EXPECT_LT(store::renameorder::pending(), earlier + 8) << i;
        }
        const std::vector<std::string> log = watch.log();
        // Nothing in the loop syncs a folder, so every folder_sync logged came from the list being
        // full.
        syncs = int(std::count(log.begin(), log.end(), "folder_sync"));
    }
    // Sets the limit to 0 again before the final sync is checked, once the moves are done.
    store::renameorder::setMostPending(0);
    // Nobody asked for a sync: the list did, each time it was full.
    EXPECT_GE(syncs, 2);
    // Every rename listed is taken off once its folder is synced.
    ASSERT_TRUE(store::syncFolder(folder));
    // Only this folder's renames were added. One sync of it must take them all off, back to the
    // saved count.
    EXPECT_EQ(store::renameorder::pending(), earlier);
}

} // namespace
