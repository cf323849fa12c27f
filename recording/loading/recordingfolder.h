#pragma once

#include <QMetaType>
#include <QString>

#include <string>

// Where a recording lives, in the one form it travels in from the import and
// the explorer to the view and the loaders: the path of its index file
// ("Record.dat") with forward slashes. The folder, its name and the Latin-1
// forms the file functions take are derived here and nowhere else.
class RecordingFolder
{
public:
    RecordingFolder() = default;
    // From the index file's path; backslashes become slashes.
    static RecordingFolder ofIndexFile(const QString &indexFile);
    // The "Record.dat" of a folder.
    static RecordingFolder ofFolder(const QString &folder);
    // From the index file's path as Latin-1 bytes (the readers' form).
    static RecordingFolder ofLatin1IndexFile(const std::string &indexFile);

    bool isEmpty() const { return m_indexFile.isEmpty(); }
    const QString &indexFile() const { return m_indexFile; }
    // The folder: the index file's path before its last "/"; empty without one.
    QString path() const;
    // The folder's own name, the last part of its path.
    QString name() const;
    // The index file's suffix, the text after its last "." ("dat").
    QString indexSuffix() const;

    const std::string &latin1IndexFile() const { return m_latin1IndexFile; }
    std::string latin1Path() const;
    // The folder with its closing "/", to which part-file names are appended;
    // empty without a folder.
    std::string latin1Prefix() const;

private:
    QString m_indexFile;
    std::string m_latin1IndexFile;
};

Q_DECLARE_METATYPE(RecordingFolder)
