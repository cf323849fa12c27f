#pragma once

#include <QMetaType>
#include <QString>

// Where a recording lives, in the one form it travels in from the import and
// the explorer to the view and the loaders: the path of its index file
// ("Record.dat") with forward slashes, as the system and the user named it.
// The folder and its name are derived here and nowhere else; the path is
// turned into the system's bytes only at the call that opens a file.
class RecordingFolder
{
public:
    RecordingFolder() = default;
    // From the index file's path; backslashes become slashes.
    static RecordingFolder ofIndexFile(const QString &indexFile);
    // The "Record.dat" of a folder.
    static RecordingFolder ofFolder(const QString &folder);

    bool isEmpty() const { return m_indexFile.isEmpty(); }
    const QString &indexFile() const { return m_indexFile; }
    // The folder: the index file's path before its last "/"; empty without one.
    QString path() const;
    // The folder's own name, the last part of its path.
    QString name() const;
    // The index file's suffix, the text after its last "." ("dat").
    QString indexSuffix() const;

    // The folder with its closing "/", to which part-file names are appended;
    // empty without a folder.
    QString prefix() const;

private:
    QString m_indexFile;
};

Q_DECLARE_METATYPE(RecordingFolder)
