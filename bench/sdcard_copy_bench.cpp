// SD-card preparation speed: making the local log image of a 2 GiB card, and
// copying a log image in checked 1 MiB steps (synced at the end) beside a
// plain QFile::copy followed by fsync. Arguments: a work folder and the size
// of the copied image in MiB.
#include "module/preparesdcard.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <clocale>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

namespace {

bool syncFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

double mbPerSecond(qint64 bytes, qint64 ns)
{
    return double(bytes) / 1e6 / (double(ns) / 1e9);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    setlocale(LC_NUMERIC, "C");
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath() + QStringLiteral("/sdcard-bench");
    const qint64 copyMiB = argc > 2 ? QByteArray(argv[2]).toLongLong() : 1024;
    QDir().mkpath(folder);
    QDir().mkpath(folder + QStringLiteral("/card"));

    // The image of a 2 GiB card: 1946 MiB.
    const sdcard::Layout layout = sdcard::layoutFor(2048);
    const qint64 imageBytes = (layout.steps + 1) * sdcard::MiB;
    const QString image = folder + QStringLiteral("/EvRec.log");
    QFile::remove(image);
    QElapsedTimer t;
    t.start();
    QString error;
    if (!sdcard::makeLogImage(image, imageBytes, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("local image of a 2 GiB card (%lld MiB): made in %.1f ms\n", imageBytes / sdcard::MiB,
                double(t.nsecsElapsed()) / 1e6);

    // The copies read a real (not sparse) source of copyMiB, written once.
    const QString source = folder + QStringLiteral("/source.log");
    {
        QFile f(source);
        QByteArray chunk(int(sdcard::MiB), '\0');
        chunk[0] = 0x1B;
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 1;
        for (qint64 i = 0; i < copyMiB; ++i) {
            if (f.write(chunk) != chunk.size())
                return 1;
            chunk[0] = 0;
        }
    }
    syncFile(source);
    const qint64 bytes = copyMiB * sdcard::MiB;
    const QString target = folder + QStringLiteral("/card/EvRec.log");

    // Alternating which goes first: the one that follows meets the write-back
    // of the other's file.
    for (int round = 0; round < 4; ++round) {
        qint64 ours = 0, plain = 0, steps = 0;
        for (int k = 0; k < 2; ++k) {
            QFile::remove(target);
            ::sync();
            t.restart();
            if ((k == 0) == (round % 2 == 0)) {
                std::atomic<bool> abort{false};
                steps = 0;
                const auto status = sdcard::copyInSteps(source, target, sdcard::MiB, abort, [&] { ++steps; }, &error);
                ours = t.nsecsElapsed();
                if (status != sdcard::Result::Done || steps != copyMiB) {
                    std::fprintf(stderr, "copy failed: %s\n", qPrintable(error));
                    return 1;
                }
            } else {
                if (!QFile::copy(source, target) || !syncFile(target))
                    return 1;
                plain = t.nsecsElapsed();
            }
        }
        std::printf("copy of %lld MiB, round %d (%s first): stepped %.0f MB/s (%lld progress steps), plain copy %.0f MB/s\n",
                    copyMiB, round + 1, round % 2 == 0 ? "stepped" : "plain", mbPerSecond(bytes, ours), steps,
                    mbPerSecond(bytes, plain));
    }
    QFile::remove(target);
    QFile::remove(source);
    QFile::remove(image);
    return 0;
}
