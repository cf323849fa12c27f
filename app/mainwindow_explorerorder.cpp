// The order in which the explorer lists a folder.
#include "app/mainwindow_explorerorder.h"

#include "core/displayformat.h"

#include <QDateTime>
#include <QFileInfo>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

int sign(int value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

} // namespace

int naturalNameCompare(const QString &a, const QString &b)
{
    int i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isAsciiDigit(a.at(i)) && isAsciiDigit(b.at(j))) {
            int endA = i, endB = j;
            while (endA < a.size() && isAsciiDigit(a.at(endA)))
                ++endA;
            while (endB < b.size() && isAsciiDigit(b.at(endB)))
                ++endB;
            // Digits of any length, compared as text once the leading zeros
            // are off: a number beyond 64 bits still orders by its value.
            int startA = i, startB = j;
            while (startA < endA - 1 && a.at(startA) == QLatin1Char('0'))
                ++startA;
            while (startB < endB - 1 && b.at(startB) == QLatin1Char('0'))
                ++startB;
            const int lengthA = endA - startA, lengthB = endB - startB;
            if (lengthA != lengthB)
                return lengthA < lengthB ? -1 : 1;
            const int digits = QStringRef(&a, startA, lengthA).compare(QStringRef(&b, startB, lengthB));
            if (digits != 0)
                return sign(digits);
            i = endA;
            j = endB;
            continue;
        }
        const QChar foldedA = a.at(i).toCaseFolded(), foldedB = b.at(j).toCaseFolded();
        if (foldedA != foldedB)
            return foldedA < foldedB ? -1 : 1;
        ++i;
        ++j;
    }
    const int restA = a.size() - i, restB = b.size() - j;
    if (restA != restB)
        return restA < restB ? -1 : 1;
    // Equal as a reader sees them ("_01" and "_1", "a" and "A"): a fixed order all the same.
    const int folded = a.compare(b, Qt::CaseInsensitive);
    return sign(folded != 0 ? folded : a.compare(b));
}

QModelIndex ExplorerDirModel::indexOf(const QString &path)
{
    // Announced here and closed here. The model closes it itself after each
    // entry it adds (one per level of hidden folders): it is announced again
    // at once, since a close without its announcement drops a proxy's map of
    // rows without mending the indexes it handed out.
    emit layoutAboutToBeChanged();
    const QMetaObject::Connection reopen =
        connect(this, &QAbstractItemModel::layoutChanged, this, [this] { emit layoutAboutToBeChanged(); });
    const QModelIndex found = index(path);
    disconnect(reopen);
    emit layoutChanged();
    return found;
}

QVariant ExplorerDirModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return QDirModel::data(index, role);
    switch (index.column()) {
    case 1: {
        const QFileInfo info = fileInfo(index);
        return info.isDir() ? QString() : display::dataSize(info.size());
    }
    case 3:
        return display::fileTime(fileInfo(index).lastModified());
    default:
        return QDirModel::data(index, role);
    }
}

ExplorerOrder::ExplorerOrder(ExplorerDirModel *model)
    : QSortFilterProxyModel(model)
{
    setSourceModel(model);
    sort(0, Qt::AscendingOrder);
}

ExplorerDirModel *ExplorerOrder::dirModel() const
{
    return static_cast<ExplorerDirModel *>(sourceModel());
}

QModelIndex ExplorerOrder::shownIndexOf(const QString &path)
{
    return mapFromSource(dirModel()->indexOf(path));
}

QString ExplorerOrder::filePath(const QModelIndex &shownIndex) const
{
    return dirModel()->filePath(mapToSource(shownIndex));
}

bool ExplorerOrder::hasChildren(const QModelIndex &parent) const
{
    // The directory model answers from the folder's own entry; the proxy
    // would list every folder in view just to draw its arrow (slow on a
    // network drive, and it wakes automounted ones).
    return sourceModel()->hasChildren(mapToSource(parent));
}

bool ExplorerOrder::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const QDirModel *model = dirModel();
    const bool leftFolder = model->isDir(left), rightFolder = model->isDir(right);
    if (leftFolder != rightFolder)
        return leftFolder;
    return naturalNameCompare(model->fileName(left), model->fileName(right)) < 0;
}

QT_WARNING_POP
