// Looking at a recording folder without changing it: what the loaders ask
// about the index, the dictionary and the part files before they read them.
#include "store/filestore.h"

#include "platform/folderentries.h"

#include <QFile>

#include <dirent.h>
#include <sys/stat.h>

#include <string>
#include <unordered_set>

namespace store {

FileIdentity identityOf(const QString &path)
{
    return platform::fileIdentity(path);
}

bool isFolder(const QString &path)
{
    struct stat st;
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool plainFileStatus(const QString &path, struct stat *status)
{
    return ::lstat(QFile::encodeName(path).constData(), status) == 0 && S_ISREG(status->st_mode);
}

std::vector<bool> filesPresent(const QString &folder, const QStringList &names)
{
    std::vector<bool> present(size_t(names.size()), false);
    if (names.isEmpty())
        return present;
    // One listing answers for thousands of part files; only a link, or an
    // entry of a file system that does not say what it is, is looked at.
    const std::string diskFolder = QFile::encodeName(folder).toStdString() + '/';
    if (DIR *dir = ::opendir(diskFolder.c_str())) {
        std::unordered_set<std::string> files;
        while (const dirent *e = ::readdir(dir)) {
            bool file = e->d_type == DT_REG;
            if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
                struct stat st;
                file = ::stat((diskFolder + e->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
            }
            if (file)
                files.insert(e->d_name);
        }
        ::closedir(dir);
        for (int i = 0; i < names.size(); ++i)
            present[size_t(i)] = files.count(QFile::encodeName(names[i]).toStdString()) > 0;
        return present;
    }
    const bool joined = folder.isEmpty() || folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'));
    const QString prefix = joined ? folder : folder + QLatin1Char('/');
    for (int i = 0; i < names.size(); ++i)
        present[size_t(i)] = platform::isFileOrLinkToFile(prefix + names[i]);
    return present;
}

} // namespace store
