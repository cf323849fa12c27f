// The settings file is edited by hand on users' machines.
#include <QDir>

#include "core/inisettings.h"
#include "fuzz/fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString base = fuzzsupport::freshWorkFolder();
    if (!fuzzsupport::writeInput(base + "/Ini/EvrinViewer.ini", data, size))
        return 0;
    IniSettings ini(QString(), base);
    const auto entries = ini.entries();
    for (const auto &e : entries)
        (void)ini.pathValue(e.first);
    if (!entries.isEmpty())
        ini.setValue(entries.first().first, QStringLiteral("C:\\x=y"));
    // What was read must survive a save and a second load unchanged.
    if (ini.save()) {
        IniSettings again(QString(), base);
        if (again.entries() != ini.entries())
            __builtin_trap();
    }
    fuzzsupport::checkNothingOutside();
    return 0;
}
