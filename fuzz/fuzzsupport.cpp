#include "fuzz/fuzzsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/locale.h"

namespace fuzzsupport {

void initApplication()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = nullptr;
    if (!app) {
        app = new QCoreApplication(argc, argv);
        platform::setupNumericLocale();
    }
}

QString freshWorkFolder()
{
    static QTemporaryDir root;
    const QString folder = root.path() + QStringLiteral("/work");
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    return folder;
}

bool writeInput(const QString &path, const uint8_t *data, size_t size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size);
}

} // namespace fuzzsupport
