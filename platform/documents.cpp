/*
 * Gives the machine-wide documents folder as Qt's writable generic data location.
 */
#include "platform/documents.h"

#include <QStandardPaths>

namespace platform {

QString commonDocumentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

} // namespace platform
