// The workers that write channels into a recording are refused, with nothing
// written, while another job holds it or while a file of it is a link; each
// refusal carries what the message needs, and the message is the one the
// imports give.
#include "analysisfixture.h"

#include "analysis/averagehandler.h"
#include "analysis/derivedrefusal.h"
#include "analysis/functionsrawdata.h"
#include "core/translation.h"
#include "recording/output/recordinghold.h"

#include <QFile>
#include <QMap>

#include <functional>

using analysistest::ImportedRecording;

namespace {

QMap<QString, QByteArray> filesOf(const QString &folder)
{
    QMap<QString, QByteArray> files;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::System)) {
        QFile f(QDir(folder).filePath(name));
        files.insert(name, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>"));
    }
    return files;
}

struct Outcome
{
    int code = -99;
    recording::DerivedChannelsResult written;
};

// Starts the worker and waits for it; the code its finish signal carried.
template <class Worker>
Outcome runToTheEnd(Worker &worker, const QSignalSpy &finished)
{
    worker.start();
    EXPECT_TRUE(worker.wait(60000));
    Outcome out;
    out.code = finished.count() == 1 ? finished.at(0).at(0).toInt() : -99;
    out.written = worker.written();
    return out;
}

Outcome runFunctions(const ImportedRecording &rec)
{
    FunctionsRawData worker(0, 1.0, 1.0, true, false, false);
    worker.setFiles(rec.files(1, "A", 0, 1e6, true), {}, 0, 1e6, 0, 0);
    recording::DerivedTarget target;
    target.folder = rec.folder.path();
    target.channels = {{0, QStringLiteral("Q+")}, {2, QStringLiteral("Q")}};
    worker.setDestination(target);
    QSignalSpy finished(&worker, &FunctionsRawData::finishedCalcFunc);
    return runToTheEnd(worker, finished);
}

Outcome runAverage(const ImportedRecording &rec)
{
    AverageHandler worker(3, nullptr, 0, true, false);
    worker.setFiles(rec.files(0, "V", 0, 1e6, true), 0, 1e6);
    worker.setPauses(0, 0);
    worker.setDestination(rec.folder.path(), false, QStringLiteral("V"), QStringLiteral("Avg"));
    QSignalSpy finished(&worker, &AverageHandler::finishedAverage);
    return runToTheEnd(worker, finished);
}

} // namespace

TEST(DerivedRefusals, AHeldOrLinkedRecordingRefusesTheWorkersWithTheImportsWords)
{
    QByteArray table = "Time;Voltage;Current\n";
    for (int i = 0; i < 200; ++i)
        table += QByteArray::number(i) + ";" + QByteArray::number(1 + i % 5) + ";" + QByteArray::number(i % 3 - 1)
            + "\n";
    ImportedRecording rec(table);
    const QString folder = rec.folder.path();
    QTemporaryDir outside;

    enum class Cause { Held, DictLinked, IndexLinked };
    struct Case
    {
        const char *what;
        Cause cause;
        bool functions; // else the block average
        int code;
        const char *unplain;
    };
    const Case cases[] = {
        {"functions, held", Cause::Held, true, FunctionsRawData::RecordingBusy, ""},
        {"average, held", Cause::Held, false, analysis::AveragingWriteFailed, ""},
        {"functions, Dict.lib a link", Cause::DictLinked, true, FunctionsRawData::RecordingNotPlain, "Dict.lib"},
        {"average, Dict.lib a link", Cause::DictLinked, false, analysis::AveragingWriteFailed, "Dict.lib"},
        {"functions, Record.dat a link", Cause::IndexLinked, true, FunctionsRawData::RecordingNotPlain,
         "Record.dat"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString linked = QString::fromLatin1(c.unplain);
        recording::RecordingHold hold;
        if (c.cause == Cause::Held) {
            ASSERT_EQ(hold.take(folder), recording::RecordingHold::Held);
        } else {
            // The file's text moves out of the folder; a link to it takes its place.
            const QString inside = QDir(folder).filePath(linked), away = outside.filePath(linked);
            ASSERT_TRUE(QFile::rename(inside, away));
            ASSERT_TRUE(QFile::link(away, inside));
        }
        const auto before = filesOf(folder);
        const Outcome out = c.functions ? runFunctions(rec) : runAverage(rec);
        EXPECT_EQ(out.code, c.code);
        EXPECT_FALSE(out.written.ok);
        EXPECT_EQ(out.written.busy, c.cause == Cause::Held);
        EXPECT_EQ(out.written.unplainFiles, linked.isEmpty() ? QStringList() : QStringList{linked});
        EXPECT_TRUE(filesOf(folder) == before) << "the recording changed";

        const analysis::DerivedRefusal refusal = analysis::derivedRefusal(out.written);
        EXPECT_TRUE(refusal.refused);
        EXPECT_EQ(refusal.error, c.cause != Cause::Held);
        EXPECT_EQ(refusal.text, c.cause == Cause::Held ? tk("Tk:Evrin-Viewer:RECORDING_BUSY")
                                                       : tk("Tk:Evrin-Viewer:RECORDING_NOT_PLAIN") + "\n" + linked);

        if (c.cause == Cause::Held) {
            hold.release();
        } else {
            const QString inside = QDir(folder).filePath(linked);
            ASSERT_TRUE(QFile::remove(inside));
            ASSERT_TRUE(QFile::rename(outside.filePath(linked), inside));
        }
    }

    // Let go, the same workers write; a failure of another kind is no refusal.
    const Outcome written = runFunctions(rec);
    EXPECT_EQ(written.code, 0);
    EXPECT_FALSE(analysis::derivedRefusal(written.written).refused);
    recording::DerivedChannelsResult failed;
    failed.error = QStringLiteral("CHANNEL_9.0_0 cannot be written");
    EXPECT_FALSE(analysis::derivedRefusal(failed).refused);
}
