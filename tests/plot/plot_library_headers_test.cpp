// Our plot classes share their names with the Qwt library's; they stay apart
// only while no source of ours includes the library's plot headers and no
// header of ours carries one of their file names.
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

TEST(PlotLibraryHeaders, NoSourceIncludesTheLibrarysPlotHeaders)
{
    const QString root = EVRIN_SOURCE_DIR;
    const QRegularExpression include(R"(^\s*#\s*include\s*[<"]([^>"]*/)?qwt_(plot|legend_item)[^>"]*[>"])",
                                     QRegularExpression::MultilineOption);
    QStringList offenders;
    int scanned = 0;
    QDirIterator it(root, {"*.h", "*.hpp", "*.cpp", "*.cc"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(root).relativeFilePath(path);
        if (rel.startsWith("build") || rel.startsWith("."))
            continue;
        ++scanned;
        if (QFileInfo(path).fileName().startsWith("qwt_plot"))
            offenders << rel + " (file name)";
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(path);
        if (include.match(QString::fromLatin1(file.readAll())).hasMatch())
            offenders << rel;
    }
    EXPECT_GT(scanned, 10);
    EXPECT_TRUE(offenders.isEmpty()) << qPrintable(offenders.join(", "));
}
