// Folders named in bytes that end in a cut UTF-8 start (Latin-1 names from
// an archive), as every listing of the program shows them: Qt's own, the
// explorer's tree and the file dialog.
#include "app/mainwindow_explorerorder.h"
#include "common/pathnamecases.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace pathcases;

namespace {

using Names = QSet<QByteArray>;

class CutEndingListing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        const QByteArray root = QFile::encodeName(m_root.path());
        for (const QByteArray &name : cutEndingNames()) {
            ASSERT_EQ(::mkdir((root + '/' + name).constData(), 0755), 0) << name.toHex().constData();
            m_names.insert(name);
        }
        // A plain one beside them, listed whatever else is dropped.
        ASSERT_EQ(::mkdir((root + "/plain").constData(), 0755), 0);
        m_names.insert("plain");
    }

    QString root() const { return m_root.path(); }

    // What a listing showed: each name back in bytes, after checking the
    // path it gives is the folder itself.
    Names bytesOf(const QStringList &shown) const
    {
        Names out;
        for (const QString &name : shown) {
            EXPECT_TRUE(QFileInfo(root() + QLatin1Char('/') + name).isDir()) << QFile::encodeName(name).toHex().constData();
            out.insert(QFile::encodeName(name));
        }
        return out;
    }

    static QStringList rowsUnder(const QAbstractItemModel &model, const QModelIndex &parent, int role)
    {
        QStringList names;
        for (int row = 0; row < model.rowCount(parent); ++row)
            names << model.index(row, 0, parent).data(role).toString();
        return names;
    }

    // The rows of a file-system model under the root, once it read the folder.
    Names fileSystemRows(QFileSystemModel &model, QSignalSpy &loaded)
    {
        const QString dir = QDir::cleanPath(root());
        const auto loadedRoot = [&] {
            for (const QList<QVariant> &signal : loaded) {
                if (QDir::cleanPath(signal.at(0).toString()) == dir)
                    return true;
            }
            return false;
        };
        for (int i = 0; i < 600 && !loadedRoot(); ++i)
            loaded.wait(100);
        EXPECT_TRUE(loadedRoot()) << "the folder was never read";
        QCoreApplication::processEvents();
        return bytesOf(rowsUnder(model, model.index(dir), QFileSystemModel::FileNameRole));
    }

    Names m_names;

private:
    QTemporaryDir m_root;
};

TEST_F(CutEndingListing, QtsDirectoryListingShowsEveryName)
{
    EXPECT_EQ(bytesOf(QDir(root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot)), m_names);
    QStringList iterated;
    QDirIterator it(root(), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        iterated << it.fileName();
    }
    EXPECT_EQ(bytesOf(iterated), m_names);
}

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
TEST_F(CutEndingListing, TheExplorerTreeShowsEveryName)
{
    // The order is made a child of its model: it goes first, then the model.
    auto model = std::make_unique<ExplorerDirModel>();
    model->setReadOnly(true);
    model->setSorting(QDir::DirsFirst | QDir::IgnoreCase | QDir::Name);
    ExplorerOrder order(model.get());
    const QModelIndex folder = order.shownIndexOf(root());
    ASSERT_TRUE(folder.isValid());
    QStringList shown;
    for (int row = 0; row < order.rowCount(folder); ++row)
        shown << order.filePath(order.index(row, 0, folder)).section(QLatin1Char('/'), -1);
    EXPECT_EQ(bytesOf(shown), m_names);
    // Each row opens the folder it names.
    for (const QByteArray &name : m_names) {
        const QString path = root() + QLatin1Char('/') + QFile::decodeName(name);
        const QModelIndex row = order.shownIndexOf(path);
        ASSERT_TRUE(row.isValid()) << name.toHex().constData();
        EXPECT_EQ(QFile::encodeName(order.filePath(row)), QFile::encodeName(root()) + '/' + name);
    }
}
QT_WARNING_POP

TEST_F(CutEndingListing, TheFileSystemModelShowsEveryName)
{
    QFileSystemModel model;
    QSignalSpy loaded(&model, &QFileSystemModel::directoryLoaded);
    model.setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    model.setRootPath(root());
    EXPECT_EQ(fileSystemRows(model, loaded), m_names);
}

// The dialogs the program opens are Qt's own (not the desktop's): its model
// lists the folder.
TEST_F(CutEndingListing, TheFileDialogShowsEveryName)
{
    QFileDialog dialog(nullptr, QStringLiteral("Folder"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    auto *model = dialog.findChild<QFileSystemModel *>();
    ASSERT_NE(model, nullptr);
    QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
    dialog.setDirectory(root());
    dialog.show();
    EXPECT_EQ(fileSystemRows(*model, loaded), m_names);
    // Entered, it is the folder itself.
    const QByteArray odd = "Lauf\xE9";
    dialog.setDirectory(root() + QLatin1Char('/') + QFile::decodeName(odd));
    EXPECT_EQ(QFile::encodeName(dialog.directory().absolutePath()), QFile::encodeName(root()) + '/' + odd);
    dialog.hide();
}

} // namespace
