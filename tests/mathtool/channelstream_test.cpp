// The math tool's reading of a channel's part files, here and parsed ahead.
#include "mathtool/performcalculation.h"

#include "common/testutil.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <utility>
#include <vector>

namespace {

QByteArray lines(int from, int to)
{
    return testutil::channelLines(from, to);
}

struct Loaded
{
    QVector<double> times, values, stamps;
    ChannelLoad load;
    QStringList opened;
    std::vector<std::pair<int, int>> progress;
};

// chunk > 0: taken through ChannelStream::read, so many samples at a time.
// stopOnProgress: the first progress report past 0 raises `stop`.
Loaded loadWith(const QStringList &files, double start, double end, bool first, int threads,
                std::atomic<bool> *stop = nullptr, std::size_t chunk = 0, bool stopOnProgress = false)
{
    Loaded out;
    ChannelLoadHooks hooks;
    hooks.progress = [&out, stop, stopOnProgress](int m, int c) {
        out.progress.emplace_back(m, c);
        if (stopOnProgress && c > 0)
            stop->store(true);
    };
    hooks.opened = [&out](const QString &path) { out.opened << path; };
    hooks.stop = stop;
    hooks.parseThreads = threads;
    if (chunk == 0) {
        out.load = loadChannel(files, start, end, first, out.times, out.values, hooks, &out.stamps);
        return out;
    }
    ChannelStream stream(files, start, end, first, hooks);
    std::vector<StreamSample> taken(chunk);
    std::size_t n = 0;
    do {
        n = stream.read(taken.data(), chunk);
        for (std::size_t k = 0; k < n; ++k) {
            out.times << taken[k].t;
            out.values << taken[k].v;
            out.stamps << taken[k].stamp;
        }
    } while (n == chunk);
    EXPECT_EQ(stream.read(taken.data(), chunk), 0u) << "a read after the end";
    out.load = stream.result();
    return out;
}

} // namespace

// Parts parsed ahead on other threads load as parts read in place, one
// sample at a time or many: the same samples, skipped lines, damage (with its
// line), progress, opened parts and failures.
TEST(ChannelStream, PartsParsedAheadLoadAsPartsReadInPlace)
{
    QTemporaryDir dir;
    QStringList files;
    auto add = [&](const QByteArray &text) {
        const QString path = dir.filePath(QStringLiteral("CHANNEL_0.0_%1").arg(files.size()));
        EXPECT_TRUE(testutil::writeFile(path, text));
        files << path;
        return path;
    };
    add(lines(0, 3000));
    add("3000\t4000\t1\t0\r\r\n" // a CR too many: still a sample
        "\r\r\n"                 // a lone CR: an empty line
        "\n"
        "3001\t4001\tnan\t0\n"
        "3003\t4003\t3\t0"); // no line end
    add(lines(3004, 70000));
    add(lines(2000, 2100)); // time going back
    // Blanks around a value are read, however many; a line longer than any
    // channel line is damage.
    const QString longLine = add(lines(70000, 70010) + "70010\t71010\t1" + QByteArray(1100, ' ') + "\t0\n"
                                 + "70011\t71011\t1" + QByteArray(70000, ' ') + "\t0\n");
    const QString missing = dir.filePath(QStringLiteral("CHANNEL_0.0_99"));
    struct Case
    {
        const char *what;
        QStringList files;
        double start, end;
        bool first;
    };
    const Case cases[] = {
        {"everything up to the damaged part", files.mid(0, 4), -1e300, 1e300, true},
        {"a window", files.mid(0, 4), 2999.5, 40000, true},
        {"ends in the first part: no other part is opened", files, 10, 20, true},
        {"field 2 as time", files.mid(0, 4), 5000, 60000, false},
        {"a line too long", files, 0, 1e300, true},
        {"a part missing in the middle", QStringList{files[0], missing, files[1]}, 0, 1e300, true},
        {"the missing part after the end", QStringList{files[0], missing}, 0, 100, true},
    };
    for (const Case &c : cases) {
        const Loaded here = loadWith(c.files, c.start, c.end, c.first, 0);
        const std::pair<int, std::size_t> ways[] = {{1, 0}, {3, 0}, {0, 7}, {1, 1}, {1, 7}, {3, 256}, {2, 100000}};
        for (const auto &[threads, chunk] : ways) {
            const Loaded ahead = loadWith(c.files, c.start, c.end, c.first, threads, nullptr, chunk);
            EXPECT_EQ(ahead.times, here.times) << c.what << ", " << threads << " threads, chunk " << chunk;
            EXPECT_EQ(ahead.values, here.values) << c.what;
            EXPECT_EQ(ahead.stamps, here.stamps) << c.what;
            EXPECT_EQ(ahead.load.status, here.load.status) << c.what;
            EXPECT_EQ(ahead.load.path, here.load.path) << c.what;
            EXPECT_EQ(ahead.load.line, here.load.line) << c.what;
            EXPECT_EQ(ahead.load.reason, here.load.reason) << c.what;
            EXPECT_EQ(ahead.load.skippedLines, here.load.skippedLines) << c.what;
            EXPECT_EQ(ahead.opened, here.opened) << c.what;
            EXPECT_EQ(ahead.progress, here.progress) << c.what;
        }
    }
    const Loaded damaged = loadWith(files, 0, 1e300, true, 2);
    EXPECT_EQ(damaged.load.status, ChannelLoad::Damaged);
    EXPECT_EQ(damaged.load.path, longLine);
    EXPECT_EQ(damaged.load.line, 12);
    const Loaded all = loadWith(files.mid(0, 4), -1e300, 1e300, true, 2);
    EXPECT_EQ(all.load.status, ChannelLoad::Loaded);
    EXPECT_EQ(all.load.skippedLines, 1); // "nan"; a lone CR is an empty line, as to every reader
    EXPECT_EQ(all.times.size(), 3000 + 2 + 66996 + 100);

    std::atomic<bool> stop{true};
    const Loaded stopped = loadWith(files, 0, 1e300, true, 2, &stop);
    EXPECT_EQ(stopped.load.status, ChannelLoad::Stopped);
    EXPECT_TRUE(stopped.times.isEmpty());

    // A stop in the middle of a part parsed ahead ends the reading at the same
    // line, however many samples are taken at a time: the first quarter's
    // report, then the check before the next line.
    stop = false;
    const Loaded one = loadWith({files[2]}, 0, 1e300, true, 2, &stop, 0, true);
    EXPECT_EQ(one.load.status, ChannelLoad::Stopped);
    EXPECT_EQ(one.times.size(), 65536 / 4);
    for (const std::size_t chunk : {std::size_t(1), std::size_t(256), std::size_t(100000)}) {
        stop = false;
        const Loaded many = loadWith({files[2]}, 0, 1e300, true, 2, &stop, chunk, true);
        EXPECT_EQ(many.load.status, ChannelLoad::Stopped) << chunk;
        EXPECT_EQ(many.times, one.times) << chunk;
    }
}
