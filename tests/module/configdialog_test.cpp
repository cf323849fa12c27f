#include "app/regstrings.h"
#include "module/configdialog.h"

#include <gtest/gtest.h>

namespace {

TEST(ConfigDialog, BaseFolderArgumentPutsTheModuleFoldersBesideIt)
{
    struct Case { QString argument; QString description; QString diadem; QString log; };
    const Case cases[] = {
        {QStringLiteral("/tmp/inst/Setup"), QStringLiteral("/tmp/inst/Config/Description/"),
         QStringLiteral("/tmp/inst/Config/WorkDir/ExportDir/DIADem"), QStringLiteral("/tmp/inst/Config/LogFile")},
        {QStringLiteral("D:\\Data\\Setup"), QStringLiteral("D:\\Data\\Config\\Description\\"),
         QStringLiteral("D:\\Data\\Config\\WorkDir\\ExportDir\\DIADem"), QStringLiteral("D:\\Data\\Config\\LogFile")},
    };
    for (const Case &c : cases) {
        ConfigDialog dialog(c.argument);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(regDescriptionPath.getValue(), c.description);
        EXPECT_EQ(regDIAExportDir.getValue(), c.diadem);
        EXPECT_EQ(regLogDir.getValue(), c.log);
        EXPECT_EQ(regCNFDir.getValue(), c.log);
    }

    // No argument: the folders stay as they are.
    const QString before = regImportDir.getValue();
    ConfigDialog none{QString()};
    EXPECT_EQ(regImportDir.getValue(), before);
}

} // namespace
