#pragma once

#include <QSortFilterProxyModel>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
#include <QDirModel>

// The explorer's directory model: synchronous, so that a refresh is done
// when it returns.
class ExplorerDirModel : public QDirModel
{
    Q_OBJECT
public:
    using QDirModel::QDirModel;
    // The index of path. QDirModel::index() adds an entry made since its
    // folder was listed, moving its neighbours in memory, and only says so
    // afterwards; here whoever shows the model is told before as well.
    QModelIndex indexOf(const QString &path);
    // Sizes and times in the marks of the program's language, as the plot
    // beside the tree writes its numbers (the model itself writes them as
    // the system's locale does).
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
};

// Compares names as a reader orders them: a run of digits by its value
// ("_2" before "_10", leading zeros aside), letters without regard to case.
// Names equal that way still get a fixed order. <0, 0 or >0.
int naturalNameCompare(const QString &a, const QString &b);

// The explorer's order over the directory model, which can only sort names
// as text: folders first, then names in natural order, so that the part
// files of a recording follow one another as they were written.
class ExplorerOrder : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    // The order belongs to the model: it goes when the model goes.
    explicit ExplorerOrder(ExplorerDirModel *model);
    ExplorerDirModel *dirModel() const;
    // The shown row of path (invalid when it is not there) and back.
    QModelIndex shownIndexOf(const QString &path);
    QString filePath(const QModelIndex &shownIndex) const;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;
};

QT_WARNING_POP
