#pragma once

#include "core/translation.h"
#include "module/configfile.h"

#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

namespace platform {
class CardFormatter;
}

// Putting the logger's files onto a freshly formatted SD card: its
// configuration file and zero-filled log files that fill about 95 % of it.
namespace sdcard {

constexpr qint64 MiB = 1048576;
inline QString cardLabel() { return QStringLiteral("EVREC"); }
inline QString singleLogName() { return QStringLiteral("EvRec.log"); }
// "EVRBLK00.log", "EVRBLK01.log", ...
QString blockLogName(int block);

// What a card of a capacity gets.
struct Layout
{
    int blocks = 1;       // log files on the card
    qint64 fileMiB = 0;   // capacity share of one log file
    qint64 steps = 0;     // a log file is steps + 1 units long
    QString configName;   // "EvRec.cnf" or "EVRBLK.cnf"
    QStringList logNames; // on the card
    QString imageName;    // of the local log image
};
Layout layoutFor(qint64 capacityMiB);

// The local folder where log images are kept for the next card.
QString defaultImageFolder();

struct Request
{
    qint64 capacityMiB = 0;
    int moduleType = -1;
    std::unique_ptr<configfile::Image> config; // wins over the module type
    QString cardRoot;
    QString imageFolder;
    qint64 stepBytes = MiB; // one progress step; tests make it small
};

struct Result
{
    enum Status { Done, Aborted, Failed };
    Status status = Failed;
    bool imageReused = false;
    QString error;
};

using Progress = std::function<void(int maximum, int current)>;

// Writes the configuration file, makes (or reuses) the local log image and
// copies it to every log file of the card. An abort or a failure leaves no
// log file on the card; a log image is kept only when complete.
Result prepareCard(const Request &request, const std::atomic<bool> &abort, const Progress &progress);

// A log image of bytes: 0x1B, then zeros. Made sparse under a temporary
// name of ours, synced, and renamed over the former one when whole.
bool makeLogImage(const QString &path, qint64 bytes, QString *error);

// Copies source to target in steps of stepBytes; progress(stepsDone) after
// each step, abort looked at before each. Nothing is left at target unless
// the whole copy was written and synced.
Result::Status copyInSteps(const QString &source, const QString &target, qint64 stepBytes,
                           const std::atomic<bool> &abort, const std::function<void()> &stepDone, QString *error);

// The format results: 1 formatted as required, 7 wrong or unreadable volume
// afterwards or a failed silent format, -1 a failed format after the
// confirmation, -2 not confirmed.
enum FormatResult { Formatted = 1, WrongVolume = 7, FormatError = -1, FormatCancelled = -2 };

// What became of a card whose format did not end in Formatted: each has its
// own message, for a formatted card has lost what it held.
enum class FormatFailure {
    NotFormatted,    // refused, cancelled or failed
    NotMountedAgain, // formatted, then not mounted again
    Unverified,      // formatted and mounted, but the check found another volume or none
};

// Formats the card at root and checks label and file system; the volume is
// read again a few times if it cannot be read at once. *newRoot is where the
// card is mounted afterwards; *failure what became of it when not Formatted.
// mayTouch: see CardFormatter::format.
int formatAndCheck(platform::CardFormatter &formatter, const QString &root, bool interactive, QString *newRoot,
                   QString *error, int volumeRetries = 5, int retryPauseMs = 200, FormatFailure *failure = nullptr,
                   const std::function<bool()> &mayTouch = {});

// The message of a failed format: what became of the card and the reason,
// or, where the system's policy refused the authorization, what that means
// for the user. dict: the language's texts.
QString formatFailureText(FormatFailure failure, const QString &reason,
                          const TranslationTable &dict = TranslationDictionary);

// How a preparation ended, as its window says it.
enum class Ending { Ready, Aborted, Failed };

// What is on the card at root, for the user: its files with their sizes, that
// it is empty, or that it is not mounted.
QString cardContentsText(const QString &root, const TranslationTable &dict = TranslationDictionary);

// The closing text of a preparation: whether the card is ready for the logger,
// the reason of a failure or what an abort left of the card, and what is on
// the card now.
QString endingText(Ending ending, const QString &reason, const QString &root,
                   const TranslationTable &dict = TranslationDictionary);

} // namespace sdcard

// The worker thread of one format: formatAndCheck off the window's thread,
// for a format through the system takes seconds and may wait for a password.
class CardFormatJob : public QThread
{
    Q_OBJECT

public:
    CardFormatJob(const QString &root, bool interactive, int volumeRetryPauseMs, QObject *parent = nullptr);

    // From the GUI thread. Before the card is touched the format stops there;
    // once it is, a format cannot be stopped halfway, and nothing follows it.
    void abort();
    bool abortRequested() const { return m_abort; }
    // Whether the abort came before anything was done to the card.
    bool stoppedUntouched() const { return m_stage == Stage::Stopped; }

    // Valid once finished() was sent.
    int result() const { return m_result; }
    QString newRoot() const { return m_newRoot; }
    QString error() const { return m_error; }
    sdcard::FormatFailure failure() const { return m_failure; }
    QString root() const { return m_root; }

signals:
    // From the worker: the card is being unmounted and formatted now, which
    // cannot be stopped.
    void touchingCard();

protected:
    void run() override;

private:
    const QString m_root;
    const bool m_interactive;
    const int m_retryPauseMs;
    enum class Stage { Untouched, Touching, Stopped };
    std::atomic<bool> m_abort{false};
    std::atomic<Stage> m_stage{Stage::Untouched};
    int m_result = sdcard::FormatError;
    QString m_newRoot, m_error;
    sdcard::FormatFailure m_failure = sdcard::FormatFailure::NotFormatted;
};

// The worker thread of one card preparation.
class PrepareSDCard : public QThread
{
    Q_OBJECT

public:
    PrepareSDCard(qint64 sizeMB, int moduleType, std::unique_ptr<configfile::Image> configImage,
                  const QString &cardPath, QObject *parent = nullptr);

    void setImageFolder(const QString &folder) { m_request.imageFolder = folder; }
    void setStepBytes(qint64 bytes) { m_request.stepBytes = bytes; }
    // From the GUI thread: stop after the current step.
    void abort() { m_abort = true; }
    bool abortRequested() const { return m_abort; }
    // Valid once finishedSDpreparation was sent.
    const sdcard::Result &result() const { return m_result; }

signals:
    void startSDpreparation();
    void updateSDpreparation(int maximum, int current);
    void finishedSDpreparation();
    void updateExplorerSignal();

protected:
    void run() override;

private:
    sdcard::Request m_request;
    sdcard::Result m_result;
    std::atomic<bool> m_abort{false};
};
