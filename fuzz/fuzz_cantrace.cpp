// CAN traces in ASC text form from other tools, decoded with a fixed list of
// signals. The input is split into two traces read in order; the whole job,
// with its raw-log copy, runs into a fresh folder, which is then read back.
// fuzz_cantrace imports on one thread; fuzz_cantrace_pool also on a small
// pool and must write what the one-thread import writes.
#include <atomic>
#include <cstring>
#include <memory>


#include "fuzz/fuzzsupport.h"
#include "recording/import/asctraceimport.h"
#include "tests/common/dbcsignals.h"

namespace {

DbcSignalList fixedSignals()
{
    const auto make = testsignals::plainSignal;
    return {make("1A0", "0", "16", "0.1", "V", "Voltage", false),
            make("1A0", "16", "8", "1E-005", "A", "Current", false),
            make("2B", "0", "32", "1", "\xB0" "C", "Temperature", true),
            make("7FF", "4", "4", "2", "", "Nibble", false),
            make("1A0", "56", "24", "1", "V", "Beyond the frame", false)};
}

} // namespace

// On the pool the import reads blocks of a few bytes, so that lines are cut
// anywhere: it must write the folder of the one-thread import.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const DbcSignalList signalList = fixedSignals();
    const QString work = fuzzsupport::freshWorkFolder();
    // Second trace from the first line start after the middle.
    const uint8_t *middle = static_cast<const uint8_t *>(std::memchr(data + size / 2, '\n', size - size / 2));
    const size_t split = middle ? size_t(middle - data) + 1 : size;
    if (!fuzzsupport::writeInput(work + "/run1.asc", data, split)
        || !fuzzsupport::writeInput(work + "/run2.asc", data + split, size - split))
        return 0;
    const QStringList traces{work + "/run1.asc", work + "/run2.asc"};
    const auto import = [&](recording::RecordingOutput &out, std::size_t blockBytes) {
        recording::AscTraceImport job(out);
        std::atomic<bool> abort{false};
        std::atomic<std::uint64_t> fileMB{0};
        job.setAbortFlag(&abort);
        job.setFileMBCounter(&fileMB);
        job.setBlockBytes(blockBytes);
        job.run(signalList, traces, true, "ENG");
    };
    if (!EVRIN_FUZZ_POOL) {
        fuzzsupport::runRecordingJob(work, {"run1.asc", "run2.asc"}, [&](recording::RecordingOutput &out) {
            out.setThreadCount(1);
            import(out, 64 * 1024);
        });
        return 0;
    }
    const QString one = work + "/one";
    if (!fuzzsupport::runOnOneThread(one, [&](recording::RecordingOutput &out) { import(out, 64 * 1024); }))
        return 0;
    const std::size_t blockBytes = size > 0 ? 1 + data[0] % 61 : 1;
    fuzzsupport::runPoolJob(work, {"run1.asc", "run2.asc", "one"},
                            [&](recording::RecordingOutput &out) { import(out, blockBytes); });
    fuzzsupport::compareFolders(one, work + "/rec", "the threads wrote another folder than one thread");
    return 0;
}
