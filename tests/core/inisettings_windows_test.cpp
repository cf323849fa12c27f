// Two windows (two stores) on one settings file, and hand edits of it while
// they run: a save writes only what its window changed since it read the
// value, so no change made by someone is ever reverted.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "core/inisettings.h"
#include "common/diskfaults.h"
#include "common/testutil.h"
#include "platform/paths.h"

using testutil::readFile;
using testutil::writeFile;

namespace {

const QByteArray kStart = "Language=ENG\r\nExplorerPath=C:\\\r\nk1=a\r\nk2=b\r\nNum=\r\nFlag=5\r\n";

// A window: its store, and the values its members took at start, written
// back at close the way the program's shut-down writes them.
struct Window
{
    Window(const QString &base, const QString &app) : ini(std::make_unique<IniSettings>(base, app))
    {
        explorer = ini->nativePathValue("ExplorerPath");
        for (const char *key : {"k1", "k2", "New"})
            texts[key] = ini->value(key);
        num = ini->pathValue("Num").toInt(nullptr, 10);
        flag = ini->pathValue("Flag").toInt(nullptr, 10) != 0;
        lacking = ini->pathValue("Lacking").toInt(nullptr, 10);
    }
    void writeBack()
    {
        ini->setPathValue("ExplorerPath", explorer);
        for (const auto &t : texts)
            ini->setValue(t.first, t.second);
        ini->setNumberValue("Num", num);
        ini->setSwitchValue("Flag", flag);
        ini->setNumberValue("Lacking", lacking);
    }

    std::unique_ptr<IniSettings> ini;
    QString explorer;
    std::map<QString, QString> texts;
    int num = 0;
    bool flag = false;
    int lacking = 0;
};

enum class Op { Set, Path, Number, Switch, Save, Close, Edit };

struct Step
{
    char who;   // 'A', 'B', or 'H' for a hand edit of the file
    Op op;
    const char *key = nullptr;
    const char *value = nullptr;   // Edit: nullptr removes the line
};

struct Case
{
    const char *name;
    std::vector<Step> steps;
    QByteArray expected;
};

// The file with "key=value" replaced (or added at the end; removed for a null value).
QByteArray edited(const QByteArray &file, const char *key, const char *value)
{
    QList<QByteArray> lines = file.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    bool found = false;
    for (int i = lines.size() - 1; i >= 0; --i) {
        if (!lines[i].startsWith(QByteArray(key) + '='))
            continue;
        found = true;
        if (value)
            lines[i] = QByteArray(key) + '=' + value + '\r';
        else
            lines.removeAt(i);
    }
    if (!found && value)
        lines.append(QByteArray(key) + '=' + value + '\r');
    return lines.join('\n') + '\n';
}

} // namespace

TEST(IniSettingsWindows, NoSaveRevertsAChangeMadeBySomeoneElse)
{
    const Case cases[] = {
        {"A changes k1, B k2, A saves first",
         {{'A', Op::Set, "k1", "A1"}, {'B', Op::Set, "k2", "B2"}, {'A', Op::Save}, {'B', Op::Save}},
         "Language=ENG\r\nExplorerPath=C:\\\r\nk1=A1\r\nk2=B2\r\nNum=\r\nFlag=5\r\n"},
        {"A changes k1, B k2, B saves first",
         {{'A', Op::Set, "k1", "A1"}, {'B', Op::Set, "k2", "B2"}, {'B', Op::Save}, {'A', Op::Save}},
         "Language=ENG\r\nExplorerPath=C:\\\r\nk1=A1\r\nk2=B2\r\nNum=\r\nFlag=5\r\n"},
        // B's close writes every value back as it read it; only the texts
        // nobody changed are put in the program's form.
        {"A saves its changes, B closes unchanged",
         {{'A', Op::Set, "k1", "A1"}, {'A', Op::Path, "ExplorerPath", "/srv/a"}, {'A', Op::Number, "Num", "7"},
          {'A', Op::Save}, {'B', Op::Close}},
         "Language=ENG\r\nExplorerPath=/srv/a\r\nk1=A1\r\nk2=b\r\nNum=7\r\nFlag=1\r\n"},
        {"B closes unchanged first, A saves later",
         {{'A', Op::Set, "k1", "A1"}, {'A', Op::Switch, "Flag", "0"}, {'B', Op::Close}, {'A', Op::Save}},
         "Language=ENG\r\nExplorerPath=C:\\\r\nk1=A1\r\nk2=b\r\nNum=0\r\nFlag=0\r\n"},
        // B saved once before (as the math tool does at close): its later
        // shut-down writes are still compared with what it read.
        {"B saves early, A saves changes, B closes unchanged",
         {{'B', Op::Save}, {'A', Op::Set, "k2", "A2"}, {'A', Op::Number, "Num", "3"}, {'A', Op::Switch, "Flag", "0"},
          {'A', Op::Path, "ExplorerPath", "/srv/a"}, {'A', Op::Save}, {'B', Op::Close}},
         "Language=ENG\r\nExplorerPath=/srv/a\r\nk1=a\r\nk2=A2\r\nNum=3\r\nFlag=0\r\n"},
        {"hand edit between read and close",
         {{'H', Op::Edit, "k2", "hand"}, {'H', Op::Edit, "ExplorerPath", "/srv/hand"}, {'H', Op::Edit, "Num", "4"},
          {'H', Op::Edit, "Flag", "0"}, {'A', Op::Close}},
         "Language=ENG\r\nExplorerPath=/srv/hand\r\nk1=a\r\nk2=hand\r\nNum=4\r\nFlag=0\r\n"},
        {"hand edit removes a key, then a close",
         {{'H', Op::Edit, "k2", nullptr}, {'B', Op::Save}, {'A', Op::Close}},
         "Language=ENG\r\nExplorerPath=C:\\\r\nk1=a\r\nNum=0\r\nFlag=1\r\n"},
        {"a change made after a hand edit of the same key is written",
         {{'H', Op::Edit, "k1", "hand"}, {'A', Op::Set, "k1", "A1"}, {'A', Op::Close}},
         "Language=ENG\r\nExplorerPath=C:\\\r\nk1=A1\r\nk2=b\r\nNum=0\r\nFlag=1\r\n"},
        // "New" and "Lacking" are absent: read as "" and 0, written back as
        // such they are no change and no line.
        {"a key the file lacks, added by A",
         {{'A', Op::Set, "New", "x"}, {'A', Op::Number, "Lacking", "2"}, {'A', Op::Save}, {'B', Op::Close}},
         "Language=ENG\r\nExplorerPath=C:\\\r\nk1=a\r\nk2=b\r\nNum=0\r\nFlag=1\r\nNew=x\r\nLacking=2\r\n"},
        {"a key the file lacks, never changed",
         {{'A', Op::Close}, {'B', Op::Close}},
         "Language=ENG\r\nExplorerPath=C:\\\r\nk1=a\r\nk2=b\r\nNum=0\r\nFlag=1\r\n"},
        {"a value set back to what was read is no change",
         {{'A', Op::Set, "k1", "z"}, {'A', Op::Set, "k1", "a"}, {'A', Op::Number, "Num", "9"},
          {'A', Op::Number, "Num", "0"}, {'A', Op::Path, "ExplorerPath", "/srv/z"},
          {'A', Op::Path, "ExplorerPath", "C:\\"}, {'B', Op::Set, "k1", "B1"}, {'B', Op::Number, "Num", "5"},
          {'B', Op::Path, "ExplorerPath", "/srv/b"}, {'B', Op::Save}, {'A', Op::Save}},
         "Language=ENG\r\nExplorerPath=/srv/b\r\nk1=B1\r\nk2=b\r\nNum=5\r\nFlag=5\r\n"},
        {"a value A saved, set again after B changed it, is no change",
         {{'A', Op::Set, "k1", "A1"}, {'A', Op::Save}, {'B', Op::Set, "k1", "B1"}, {'B', Op::Save},
          {'A', Op::Set, "k1", "A1"}, {'A', Op::Save}},
         "Language=ENG\r\nExplorerPath=C:\\\r\nk1=B1\r\nk2=b\r\nNum=\r\nFlag=5\r\n"},
        {"the value read, set again after A saved another, is a change",
         {{'A', Op::Set, "k1", "A1"}, {'A', Op::Save}, {'A', Op::Set, "k1", "a"}, {'A', Op::Save}},
         "Language=ENG\r\nExplorerPath=C:\\\r\nk1=a\r\nk2=b\r\nNum=\r\nFlag=5\r\n"},
        // The program's form is written only over the text read: a "5" that
        // B changed to "0" stays "0" though A reads both as the same switch.
        {"a tidied text never overwrites another window's value",
         {{'B', Op::Switch, "Flag", "0"}, {'B', Op::Number, "Num", "6"}, {'B', Op::Save}, {'A', Op::Close},
          {'H', Op::Edit, "Num", ""}, {'B', Op::Close}},
         "Language=ENG\r\nExplorerPath=C:\\\r\nk1=a\r\nk2=b\r\nNum=\r\nFlag=0\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(QDir().mkpath(dir.path() + "/Ini"));
        const QString file = dir.path() + "/Ini/EvrinViewer.ini";
        ASSERT_TRUE(writeFile(file, kStart));
        Window a(QString(), dir.path());
        Window b(QString(), dir.path());
        for (const Step &s : c.steps) {
            if (s.who == 'H') {
                ASSERT_TRUE(writeFile(file, edited(readFile(file), s.key, s.value)));
                continue;
            }
            Window &w = s.who == 'A' ? a : b;
            // The window's member follows what it sets, as the program's do.
            switch (s.op) {
            case Op::Set:
                w.ini->setValue(s.key, s.value);
                if (w.texts.count(s.key))
                    w.texts[s.key] = s.value;
                break;
            case Op::Path:
                w.explorer = platform::nativePath(s.value);
                w.ini->setPathValue(s.key, w.explorer);
                break;
            case Op::Number:
                (QByteArray(s.key) == "Num" ? w.num : w.lacking) = QByteArray(s.value).toInt();
                w.ini->setNumberValue(s.key, QByteArray(s.value).toInt());
                break;
            case Op::Switch:
                w.flag = QByteArray(s.value) != "0";
                w.ini->setSwitchValue(s.key, w.flag);
                break;
            case Op::Save: ASSERT_TRUE(w.ini->save()) << w.ini->errorString().toStdString(); break;
            case Op::Close:
                w.writeBack();
                ASSERT_TRUE(w.ini->save()) << w.ini->errorString().toStdString();
                break;
            case Op::Edit: break;
            }
        }
        EXPECT_EQ(readFile(file), c.expected);
    }
}

// A save neither takes in another window's values nor forgets its own: what
// the window reads stays what it read, with its changes.
TEST(IniSettingsWindows, ASaveKeepsTheValuesTheWindowHolds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/Ini"));
    const QString file = dir.path() + "/Ini/EvrinViewer.ini";
    ASSERT_TRUE(writeFile(file, kStart));
    IniSettings a(QString(), dir.path());
    IniSettings b(QString(), dir.path());
    b.setValue("k2", "B2");
    b.setValue("Added", "1");
    ASSERT_TRUE(b.save());
    a.setValue("k1", "A1");
    ASSERT_TRUE(a.save());

    EXPECT_EQ(a.value("k1"), "A1");
    EXPECT_EQ(a.value("k2"), "b");
    EXPECT_EQ(a.value("Added"), "");
    EXPECT_TRUE(a.fileRead());
    EXPECT_FALSE(a.isEmpty());
    const QVector<QPair<QString, QString>> seen = {{"Language", "ENG"}, {"ExplorerPath", "C:\\"}, {"k1", "A1"},
                                                   {"k2", "b"},         {"Num", ""},              {"Flag", "5"}};
    EXPECT_EQ(a.entries(), seen);

    // Set back to what it read after a save, a value is A's change again.
    a.setValue("k1", "a");
    EXPECT_EQ(a.value("k1"), "a");
    ASSERT_TRUE(a.save());
    EXPECT_EQ(readFile(file), QByteArray("Language=ENG\r\nExplorerPath=C:\\\r\nk1=a\r\nk2=B2\r\nNum=\r\nFlag=5\r\n"
                                         "Added=1\r\n"));

    // A file removed meanwhile comes back as this store last wrote it, with
    // its new change: the key B added survives, B's later change could not.
    b.setValue("k2", "B3");
    ASSERT_TRUE(b.save());
    ASSERT_TRUE(QFile::remove(file));
    a.setValue("Num", "8");
    ASSERT_TRUE(a.save());
    EXPECT_EQ(readFile(file), QByteArray("Language=ENG\r\nExplorerPath=C:\\\r\nk1=a\r\nk2=B2\r\nNum=8\r\nFlag=5\r\n"
                                         "Added=1\r\n"));
}

// A save that fails keeps the changes and the texts to put in the program's
// form for the next try, which writes them into the file as it is then.
TEST(IniSettingsWindows, AFailedSaveKeepsWhatIsLeftToWrite)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/Ini"));
    const QString file = dir.path() + "/Ini/EvrinViewer.ini";
    ASSERT_TRUE(writeFile(file, kStart));
    IniSettings a(QString(), dir.path());
    a.setValue("k1", "A1");
    a.setNumberValue("Num", 0);   // "" in the program's form
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QDir().mkpath(file));   // a folder in the file's place
    EXPECT_FALSE(a.save());
    ASSERT_TRUE(QDir(file).removeRecursively());
    ASSERT_TRUE(writeFile(file, edited(kStart, "k2", "other")));
    ASSERT_TRUE(a.save()) << a.errorString().toStdString();
    EXPECT_EQ(readFile(file), QByteArray("Language=ENG\r\nExplorerPath=C:\\\r\nk1=A1\r\nk2=other\r\nNum=0\r\nFlag=5\r\n"));
}

// Two windows closed at the same moment (a logout): B's save starts while A
// is about to rename the file. Without a lock B reads the file A is
// replacing, and A's rename then drops B's change.
TEST(IniSettingsWindows, ASaveInsideAnotherWaitsForItAndKeepsBothChanges)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/Ini"));
    const QString file = dir.path() + "/Ini/EvrinViewer.ini";
    ASSERT_TRUE(writeFile(file, kStart));
    IniSettings a(QString(), dir.path());
    IniSettings b(QString(), dir.path());
    a.setValue("k1", "A1");
    b.setValue("k2", "B2");
    b.setValue("Added", "B");
    bool innerOk = false;
    bool waited = false;
    {
        testutil::SaveDuringRename during([&] { return b.save(); });
        ASSERT_TRUE(a.save()) << a.errorString().toStdString();
        innerOk = during.innerResult();
        waited = during.innerWaited();
    }
    EXPECT_TRUE(waited) << "the second save did not wait for the first";
    EXPECT_TRUE(innerOk) << b.errorString().toStdString();
    EXPECT_EQ(readFile(file),
              QByteArray("Language=ENG\r\nExplorerPath=C:\\\r\nk1=A1\r\nk2=B2\r\nNum=\r\nFlag=5\r\nAdded=B\r\n"));
}
