#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// An import stopped because the program ended (a logout, a closed window)
// leaves the recording as far as it was read. Its index says so in a section
// of its own, kept by every later change of the index and gone with it when
// another import replaces the recording:
//   [Import]
//   StoppedAtExit=1
//   ReadBytes=<bytes of the input read>
//   InputBytes=<bytes of the input>
//   Samples=<samples written>
// Readers of the index skip sections they do not know.
namespace recording {

struct ImportStop
{
    bool stopped = false;
    qint64 readBytes = 0;
    qint64 inputBytes = 0;
    qint64 samples = 0;
};

// The section's lines for stop.
QByteArray importStopSection(const ImportStop &stop);
// The mark in an index, as read (by lines: "Record.dat" as RecordData lists it).
ImportStop importStopOf(const QStringList &recordLines);
// Adds the mark to the index of folder, which the caller holds; false with
// `error` when it could not be written (the index is then as it was).
bool markImportStopped(const QString &folder, const ImportStop &stop, QString *error = nullptr);

} // namespace recording
