#pragma once

#include <QString>

namespace platform {

// The folder for documents shared by all users of this machine (no trailing "/").
QString commonDocumentsFolder();

} // namespace platform
