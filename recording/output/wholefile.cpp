/*
 * Whole-file reads and replacements for the recording code, each passed unchanged to the matching
 * call of the store layer.
 */
#include "recording/output/wholefile.h"

#include "store/filestore.h"

namespace recording {

bool readWholeFile(const QString &path, QByteArray *bytes, QString *error)
{
    return store::readWhole(path, bytes, store::Reach::OwnFile, error);
}

// Calls the store's two-argument form rather than the three-argument overload with a null error.
bool replaceWholeFile(const QString &path, const QByteArray &bytes)
{
    return store::replaceWhole(path, bytes);
}

bool replaceWholeFile(const QString &path, const QByteArray &bytes, QString *error)
{
    return store::replaceWhole(path, bytes, error);
}

} // namespace recording
