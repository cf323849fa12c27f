#pragma once

// A save that replaces one file whole, run with each kind of disk call
// failing in turn (the first, the second, ... of that kind): every failure
// is told, naming the file, and the file holds its earlier bytes, or the new
// ones whole once the save went past its rename. Nothing new stays beside it.

#include "common/diskfaults.h"
#include "common/testutil.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QString>

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace testutil {

struct WholeSave
{
    const char *name;
    QString path;
    QByteArray earlier;  // what the file holds before each save
    QByteArray saved;    // what a save writes
    // Puts the earlier file in place and readies a save (not under a fault).
    std::function<void()> prepare;
    // The save; false with `error` on failure.
    std::function<bool(QString *error)> save;
    // Calls the save may do without and still save whole (a lock that could
    // not be had: the save goes ahead unlocked).
    std::vector<DiskCall> mayGoWithout;
    // Whether the failed save says its file went in place (optional).
    std::function<bool()> toldInPlace;
};

inline QSet<QString> namesIn(const QString &folder)
{
    const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    return QSet<QString>(names.begin(), names.end());
}

inline void expectEveryFailureToldTruly(const WholeSave &s)
{
    const QString folder = QFileInfo(s.path).absolutePath();
    const QString fileName = QFileInfo(s.path).fileName();
    s.prepare();
    QString error;
    ASSERT_TRUE(s.save(&error)) << s.name << ": " << error.toStdString();
    ASSERT_EQ(readFile(s.path), s.saved) << s.name;
    const QSet<QString> soundNames = namesIn(folder);

    int failures = 0, pastRename = 0;
    for (DiskCall kind : diskCalls()) {
        for (int k = 0; k < 20; ++k) {
            s.prepare();
            bool ok = false, hit = false;
            error.clear();
            {
                FailingCall failing(kind, k);
                ok = s.save(&error);
                hit = failing.hit();
            }
            const std::string what = std::string(s.name) + " with " + callName(kind) + " #" + std::to_string(k)
                                     + " failing: " + error.toStdString();
            const QByteArray now = readFile(s.path);
            EXPECT_TRUE(soundNames.contains(namesIn(folder))) << what;
            if (!hit) {
                EXPECT_TRUE(ok) << what;
                EXPECT_EQ(now, s.saved) << what;
                break;
            }
            ++failures;
            if (ok) {
                EXPECT_NE(std::find(s.mayGoWithout.begin(), s.mayGoWithout.end(), kind), s.mayGoWithout.end()) << what;
                EXPECT_EQ(now, s.saved) << what;
                continue;
            }
            EXPECT_TRUE(error.contains(fileName)) << what;
            if (s.toldInPlace)
                EXPECT_EQ(s.toldInPlace(), now == s.saved) << what;
            if (now == s.saved) {
                // Past its rename only the folder's sync is left to fail.
                ++pastRename;
                EXPECT_EQ(kind, DiskCall::FolderSync) << what;
            } else {
                EXPECT_EQ(now, s.earlier) << what;
            }
        }
    }
    EXPECT_GT(failures, 4) << s.name;
    EXPECT_GT(pastRename, 0) << s.name;
}

} // namespace testutil
