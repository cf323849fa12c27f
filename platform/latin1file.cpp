/*
 * Maps file names kept as Latin-1 bytes to the system's path encoding: each byte becomes one
 * character through QString::fromLatin1, which QFile::encodeName turns into the local 8-bit form,
 * so the same bytes always give the same path.
 */
#include "platform/latin1file.h"

#include <QFile>

namespace platform {

QString fromLatin1Name(const std::string &latin1)
{
    return QString::fromLatin1(latin1.data(), int(latin1.size()));
}

std::string toLatin1Name(const QString &name)
{
    const QByteArray b = name.toLatin1();
    return std::string(b.constData(), size_t(b.size()));
}

std::string encodeLatin1Path(const std::string &latin1Path)
{
    const QByteArray b = QFile::encodeName(fromLatin1Name(latin1Path));
    return std::string(b.constData(), size_t(b.size()));
}

std::FILE *fopenLatin1(const std::string &latin1Path, const char *mode)
{
    return std::fopen(encodeLatin1Path(latin1Path).c_str(), mode);
}

} // namespace platform
