#pragma once

#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

// The store of "EvrinViewer.ini": flat "key=value" lines, no sections. Keys are
// matched exactly. Text is Latin-1 both ways, except a value Latin-1 cannot
// hold (a folder with a Polish name): that line is UTF-8, and a value whose
// bytes are UTF-8 beyond ASCII is read as UTF-8. A path holding bytes that are
// no UTF-8 is written as those bytes in "@ByteArray(...)", as QSettings writes
// bytes, and read back as that path. A value holding a line break (or a CR
// or NUL) is written escaped in "@Escaped(...)", so that every value reads
// back as itself and never sets another key.
//
// A user's own copy of the settings may lack keys (an older version made it,
// or the user edited it): those are read from the shipped file. A changed
// setting is always written, added at the end when the copy lacks its key.
//
// Two windows (processes) on one file keep each other's changes: a setting
// counts as changed only when it differs from what this store read (or last
// wrote), never from what the file holds now, and saving re-reads the file
// and writes back only those keys. A save never reloads the values this
// store hands out: they stay those it read, with its own changes.
class IniSettings
{
public:
    // How the settings file stood at the start.
    enum class UserCopy {
        Read,        // read as it is (or made from the shipped file just now)
        Filled,      // the user's copy held no settings: filled with the shipped ones now
        NotFilled,   // the user's copy held no settings and could not be filled
        NotMade,     // there was no copy and none could be made: the shipped file is read
        Unreadable,  // it exists but cannot be read: never rewritten
    };

    // baseFolderArgument: the base folder from the command line, or empty;
    // applicationFolder: the folder of the program file. Without an argument
    // the settings file and the base folder are those of resolveRuntimePaths.
    IniSettings(const QString &baseFolderArgument, const QString &applicationFolder);

    QString value(const QString &key) const;
    // Like value, but "C:\" when the key is absent or empty.
    QString pathValue(const QString &key) const;
    // A folder or file setting as a path of this machine: pathValue read
    // through platform::nativePath, so a stored "C:\" is the home folder.
    // The one way every path setting is read.
    QString nativePathValue(const QString &key) const;
    // Stores a path read with nativePathValue (or a text read with
    // pathValue): one that still reads as the path read is no change, and
    // the stored text stays as it was (an absent key absent).
    void setPathValue(const QString &key, const QString &path);
    // Replaces the value of the first entry with this key, or adds the key.
    // A value equal to the one read (or last saved) counts as no change, and
    // takes back a change made before.
    void setValue(const QString &key, const QString &value);
    // A value the user chose (the language): written by the next save even
    // when it is the value read, so that the file holds it whatever another
    // window saved meanwhile or the shipped file says for a key it lacks.
    void recordValue(const QString &key, const QString &value);
    // A number read as the decimal value of its text (0 for anything else).
    // The number read is no change; only where the file still holds the text
    // read is that text rewritten in the program's form ("" as "0").
    void setNumberValue(const QString &key, int value);
    // A switch read as on when its text is a number other than 0; written "1"
    // or "0", an unchanged one as setNumberValue writes an unchanged number.
    void setSwitchValue(const QString &key, bool on);
    // Writes the keys changed since the last save into the file as it is on
    // disk now (or, should it have gone, as this store last saw it); the
    // file is replaced atomically (not at all when it already holds every
    // entry as saved). Read, merge and replacement run under the file's
    // lock (store::FileLock), so another window's save waits for this
    // one. False on any failure, and the changes are kept for a later try:
    // the old file is left whole, or, where only the folder's sync after
    // the rename failed, the new one stands whole.
    bool save();
    // Something set since the last save is still to be written.
    bool hasUnsavedChanges() const { return !m_changed.isEmpty() || !m_tidied.isEmpty(); }
    // Why the last load or save failed, "<file>: <reason>"; empty after success.
    QString errorString() const { return m_errorString; }
    // The last save failed after its file went in place: the file holds the
    // new settings, but the disk reported an error syncing its folder.
    bool lastSaveInPlace() const { return m_lastSaveInPlace; }

    UserCopy userCopy() const { return m_userCopy; }
    // The system's reason behind NotFilled, NotMade and Unreadable ("Permission
    // denied"); a folder's own problem names the folder.
    QString copyProblem() const { return m_copyProblem; }

    // True when the settings file itself holds no entry (the shipped
    // settings may still answer, see hasShippedDefaults).
    bool isEmpty() const { return m_entries.isEmpty(); }
    // False when the settings file could not be read at all.
    bool fileRead() const { return m_fileRead; }
    // True when keys the user's copy lacks are read from the shipped file.
    bool hasShippedDefaults() const { return !m_defaults.isEmpty(); }
    // The shipped settings file behind the user's copy (or read in its
    // place); empty without one.
    QString shippedPath() const { return m_shippedPath; }

    QString iniPath() const { return m_iniPath; }
    // The folder of the read-only files (languages, examples): the argument, or
    // the program's data folder.
    QString baseFolder() const { return m_baseFolder; }
    QString commonDocumentsFolder() const { return m_commonDocumentsFolder; }
    // Common documents folder + "\Tarvik\Config\" (native separators, trailing "/").
    QString configFolder() const;
    QString configVersion() const;
    QString descVersion() const { return m_descVersion; }

    // The entries of the settings file (the user's copy), in file order.
    const QVector<QPair<QString, QString>> &entries() const { return m_entries; }

private:
    using Entries = QVector<QPair<QString, QString>>;
    // False when the file exists but cannot be read.
    bool readSettingsFile(const QString &path);
    void fillEmptyCopy();
    void readVersionFile(const QString &path);
    // The value this store read, or wrote with its last save.
    QString readValue(const QString &key) const;
    // Back to the value read: nothing to write for this key.
    void dropChange(const QString &key);
    // The value read, in another text: written only over that same text.
    void tidyValue(const QString &key, const QString &text);

    // What value() answers: the file as read, with this store's changes.
    Entries m_entries;
    // The file as read, with the changes this store saved since.
    Entries m_saved;
    // The file as last read or written, for a save after it was removed.
    Entries m_lastFile;
    // The shipped file's entries, for keys the user's copy lacks.
    Entries m_defaults;
    // The keys set to a new value since the last save, in the order first set.
    QStringList m_changed;
    // The keys whose text is rewritten in the program's form, value unchanged.
    QStringList m_tidied;
    QString m_shippedPath;
    QString m_iniPath;
    QString m_baseFolder;
    QString m_commonDocumentsFolder;
    QString m_configVersion;
    QString m_descVersion;
    QString m_errorString;
    bool m_lastSaveInPlace = false;
    QString m_readProblem;
    QString m_copyProblem;
    UserCopy m_userCopy = UserCopy::Read;
    bool m_fileRead = false;
};

// The open(2) through which settings files are read; nullptr restores the
// system's. Tests put a double in its place: root may read any file.
// How the files only this program reads hold a text value: Latin-1 where it
// can, else UTF-8, so that a name Latin-1 cannot hold ("\u0141\u00f3d\u017a")
// comes back whole and older files read as they always did.
QString decodeSettingsText(const QByteArray &bytes);
QByteArray encodeSettingsText(const QString &text);

using SettingsOpenCall = int (*)(const char *path, int flags);
void setSettingsOpenCall(SettingsOpenCall call);

// The one store of the program; created by the main window, never deleted.
extern IniSettings *g_iniSettings;
