// The math tool's calculation on the level-of-detail benchmark recording
// (8 channels x 10,000,000 samples from our import): loading a channel from
// its part files (goal at least 200 MB/s), a power diagram over a current and
// a voltage channel from the files, and the rolling mean with N = 1,000 and
// N = 1,000,000 (goal: the second within 1.2 times the first). Prints the
// peak memory after each step.
// Usage: bench_mathcalc [cache folder]
#include "benchrecording.h"

#include "mathtool/blockoperations.h"
#include "mathtool/calculation.h"
#include "mathtool/performcalculation.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <sys/resource.h>

#include <clocale>
#include <cstdio>

namespace {

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

const char *verdict(bool met)
{
    return met ? "met" : "NOT met";
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const QString cache = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath() + "/bench-cache";
    QString folder = bench::lodBenchmarkRecording(cache);
    if (folder.isEmpty())
        return 1;
    if (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    const QStringList current = bench::channelPartFiles(folder, 0, "A", false);
    const QStringList voltage = bench::channelPartFiles(folder, 1, "V", false);
    if (current.isEmpty() || voltage.isEmpty()) {
        std::fprintf(stderr, "no part files of channels 0 and 1 in %s\n", qPrintable(folder));
        return 1;
    }
    bool allMet = true;

    // Loading one channel.
    qint64 bytes = 0;
    for (const QString &f : current)
        bytes += QFileInfo(f).size();
    QVector<double> times, values;
    QElapsedTimer timer;
    timer.start();
    const ChannelLoad load = loadChannel(current, -1e300, 1e300, true, times, values);
    const double loadS = timer.nsecsElapsed() / 1e9;
    if (load.status != ChannelLoad::Loaded) {
        std::fprintf(stderr, "loading failed: %s line %d %s\n", qPrintable(load.path), load.line,
                     qPrintable(load.reason));
        return 1;
    }
    const double rate = bytes / 1e6 / loadS;
    const bool loadMet = rate >= 200.0;
    allMet = allMet && loadMet;
    std::printf("loading channel 0: %d part files, %.1f MB, %d samples in %.3f s: %.0f MB/s (goal >= 200 MB/s: %s);"
                " peak memory %.0f MB\n",
                current.size(), bytes / 1e6, values.size(), loadS, rate, verdict(loadMet), peakMegabytes());

    // Rolling means on the loaded channel.
    double rollS[2] = {0, 0};
    const int depths[2] = {1000, 1000000};
    for (int k = 0; k < 2; ++k) {
        CalculationNode node;
        timer.restart();
        blockops::calculateRollingMean({times, values}, depths[k], 2, node, blockops::Reporter());
        rollS[k] = timer.nsecsElapsed() / 1e9;
        std::printf("rolling mean N = %d over %d samples: %.3f s; peak memory %.0f MB\n", depths[k],
                    node.totalValues.size(), rollS[k], peakMegabytes());
    }
    const bool rollMet = rollS[1] <= 1.2 * rollS[0];
    allMet = allMet && rollMet;
    std::printf("rolling mean N = 1000000 / N = 1000: %.2f (goal <= 1.2: %s)\n", rollS[1] / rollS[0], verdict(rollMet));
    times = QVector<double>();
    values = QVector<double>();

    // Power over the two channels, from the files, as the thread runs it.
    DiagramSnapshot d;
    auto addBlock = [&d](int kind, const QString &description) {
        DiagramSnapshot::Block b;
        b.kind = kind;
        b.description = description;
        d.blocks << b;
        return d.blocks.size() - 1;
    };
    auto link = [&d](int a, int b) {
        d.arrows << DiagramSnapshot::Link{a, b};
        d.blocks[a].arrows << d.arrows.size() - 1;
        d.blocks[b].arrows << d.arrows.size() - 1;
    };
    const int ia = addBlock(calc::Input, "CH1:I"), iv = addBlock(calc::Input, "CH2:U");
    const int p = addBlock(calc::Power, QString()), out = addBlock(calc::Output, QString());
    link(ia, p);
    link(iv, p);
    link(p, out);
    CalculationChannel ci, cv;
    ci.title = "I";
    ci.unit = "A";
    cv.title = "U";
    cv.unit = "V";
    const DiagramCheck check = checkDiagram(d, {ci, cv});
    if (!check.ok()) {
        std::fprintf(stderr, "power diagram refused: %s\n", qPrintable(check.messageKeys.join(' ')));
        return 1;
    }
    timer.restart();
    PerformCalculation calc(true);
    calc.addInputChannel(current, -1e300, 1e300, "A", "CH1:I");
    calc.addInputChannel(voltage, -1e300, 1e300, "V", "CH2:U");
    calc.setDiagram(d);
    calc.setNodeList(check.order);
    calc.start();
    calc.wait();
    const PerformCalculation::Results power = calc.takeResults();
    std::printf("power of channels 0 and 1 from the files (finish %d): %d samples in %.3f s; peak memory %.0f MB\n",
                calc.error(), power.totalValues.size(), timer.nsecsElapsed() / 1e9, peakMegabytes());
    return allMet && calc.error() == 0 ? 0 : 2;
}
