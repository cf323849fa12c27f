#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

#include "core/inisettings.h"
#include "common/testutil.h"
#include "common/wholesavefaults.h"

namespace {

// The settings save under every failing disk call: the window is told, the
// settings file keeps its lines whole, and the change waits for a later save.
TEST(SettingsSaveFaults, EveryCallFailingInTurnIsToldTruly)
{
    QTemporaryDir dir;
    const QString app = dir.filePath(QStringLiteral("app"));
    ASSERT_TRUE(QDir().mkpath(app + QStringLiteral("/Ini")));
    std::unique_ptr<IniSettings> ini;
    testutil::WholeSave save;
    save.name = "settings";
    save.path = app + QStringLiteral("/Ini/EvrinViewer.ini");
    save.earlier = "Language=ENG\r\nExplorerPath=/data\r\n";
    save.saved = "Language=ENG\r\nExplorerPath=/data/new\r\n";
    save.prepare = [&] {
        ASSERT_TRUE(testutil::writeFile(save.path, save.earlier));
        ini = std::make_unique<IniSettings>(QString(), app);
        ini->setValue(QStringLiteral("ExplorerPath"), QStringLiteral("/data/new"));
    };
    save.save = [&](QString *error) {
        const bool ok = ini->save();
        *error = ini->errorString();
        // What failed is still to be written.
        EXPECT_EQ(ini->hasUnsavedChanges(), !ok);
        return ok;
    };
    // Without its lock file or the lock itself a save goes ahead unlocked.
    save.mayGoWithout = {testutil::DiskCall::Open, testutil::DiskCall::Lock};
    save.toldInPlace = [&] { return ini->lastSaveInPlace(); };
    testutil::expectEveryFailureToldTruly(save);
}

} // namespace
