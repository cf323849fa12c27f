#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>

namespace recording {
class RecordingOutput;
}

// Every target gets LLVMFuzzerInitialize from fuzzsupport.cpp: it calls
// initApplication().

namespace fuzzsupport {

// Creates the core application object once, with the numeric locale of the
// program, and makes the output's chunks small, so that the pool targets cut
// small inputs into many chunks.
void initApplication();

// Threads of the pool in the targets that compare it with one thread: enough
// for writers to overtake each other, few enough to start quickly.
constexpr int kPoolThreads = 2;

// A folder of this process that each input may fill; emptied on every call.
// It sits three folders deep in a private temporary folder, so that a reader
// that writes to "..", "../.." or "../../.." is caught by checkNothingOutside().
QString freshWorkFolder();

// Stops the process (a crash for the fuzzer) when anything was created beside
// the work folder or in the folders above it, up to the private root.
void checkNothingOutside();

// Stops the process when `folder` holds an entry not in `allowed`.
void checkFolderHolds(const QString &folder, const QStringList &allowed);

// Reads a recording folder that a job wrote, as the plot and the export do:
// the index, the dictionary and the part files of every channel.
void readBackRecording(const QString &folder);

// Runs a job that writes a recording into the folder "rec" of the work folder,
// reads the recording back and checks that the work folder holds nothing but
// the inputs and "rec", and nothing was written outside it.
void runRecordingJob(const QString &work, const QStringList &inputs,
                     const std::function<void(recording::RecordingOutput &out)> &job);

// Runs a job as runRecordingJob does, but on a pool of kPoolThreads and
// without reading the recording back: a pool target compares the folder with
// the one-thread folder, which its plain target reads back.
void runPoolJob(const QString &work, const QStringList &inputs,
                const std::function<void(recording::RecordingOutput &out)> &job);

// Runs a job on one thread into the folder (created first): the reference a
// pool target compares with. False when the folder cannot be made.
bool runOnOneThread(const QString &folder, const std::function<void(recording::RecordingOutput &out)> &job);

// Name and bytes of every file in the folder.
std::map<QString, QByteArray> folderContents(const QString &folder);

// Stops the process when the two folders differ in a file's name or bytes.
void compareFolders(const QString &expected, const QString &actual, const char *what);

// Writes the input into path (creating folders); false when that fails.
bool writeInput(const QString &path, const uint8_t *data, size_t size);

// The bytes of the file; empty when it cannot be read.
QByteArray readFile(const QString &path);

// Gives the file a modification time no earlier input had, so that readers
// that cache by size and time read it again.
void touchUniquely(const QString &path);

// The words CLogObj::setColumnNames gets from the program (English).
QStringList columnWords();

// Stops the process with a message: a broken promise of a reader.
[[noreturn]] void fail(const char *what);

} // namespace fuzzsupport
