// The math tool's calculation reads a channel's part files itself. Input: one
// byte of settings (time column, number of parts, start and end, a missing
// last part), then the bytes of the part files, cut into equal slices. The
// loader and three fixed diagrams run over them; whatever the bytes, each run
// ends with 0, 1 or -1 (with a message), keeps to the window, opens the parts
// in order and hands over only finite values, in time order where the channel's
// times do not go back. Parts parsed ahead on other threads read as parts
// read in place, in the math tool's loader and in the window reader.
#include "analysis/windowreader.h"
#include "fuzz/fuzzsupport.h"
#include "mathtool/calculation.h"
#include "mathtool/performcalculation.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace {

int block(DiagramSnapshot &d, int kind, const QString &description = QString())
{
    DiagramSnapshot::Block b;
    b.kind = kind;
    b.description = description;
    d.blocks << b;
    return d.blocks.size() - 1;
}

// Arrows from the first block of each pair to the second, in order.
void link(DiagramSnapshot &d, std::initializer_list<std::pair<int, int>> arrows)
{
    for (const auto &[a, b] : arrows) {
        d.arrows << DiagramSnapshot::Link{a, b};
        d.blocks[a].arrows << d.arrows.size() - 1;
        d.blocks[b].arrows << d.arrows.size() - 1;
    }
}

// Power of I and U, then mean, rolling mean and effective value.
DiagramSnapshot powerChain()
{
    DiagramSnapshot d;
    const int i = block(d, calc::Input, "CH1:I"), u = block(d, calc::Input, "CH2:U");
    const int p = block(d, calc::Power), m = block(d, calc::Mean), r = block(d, calc::RollingAverage);
    const int e = block(d, calc::EffectiveResult), out = block(d, calc::Output);
    d.blocks[r].bufferSize = 3;
    d.blocks[e].offset = 0.0f;
    link(d, {{i, p}, {u, p}, {p, m}, {m, r}, {r, e}, {e, out}});
    return d;
}

// Charge of I divided by a constant 0.
DiagramSnapshot chargeByZero()
{
    DiagramSnapshot d;
    const int i = block(d, calc::Input, "CH1:I"), ah = block(d, calc::AmpHour), q = block(d, calc::Quotient);
    const int c = block(d, calc::Constant), out = block(d, calc::Output);
    d.blocks[c].offset = 0.0f;
    link(d, {{i, ah}, {ah, q}, {c, q}, {q, out}});
    return d;
}

// Energy of I and U.
DiagramSnapshot energy()
{
    DiagramSnapshot d;
    const int i = block(d, calc::Input, "CH1:I"), u = block(d, calc::Input, "CH2:U");
    const int e = block(d, calc::Energy), out = block(d, calc::Output);
    link(d, {{u, e}, {i, e}, {e, out}});
    return d;
}

// Times going back in a recording are taken as they stand, so a result's
// times go back only where its input's did.
void checkSeries(const QVector<double> &t, const QVector<double> &v, bool inputAscends)
{
    if (t.size() != v.size())
        fuzzsupport::fail("times and values differ in length");
    for (int k = 0; k < v.size(); ++k) {
        if (!std::isfinite(v[k]) || !std::isfinite(t[k]))
            fuzzsupport::fail("a non-finite sample handed over");
        if (inputAscends && k > 0 && t[k] < t[k - 1])
            fuzzsupport::fail("result times go back over a channel whose times do not");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t settings = data[0];
    const bool firstColumn = settings & 1;
    const int partCount = 1 + (settings >> 1) % 3;
    const double starts[] = {-1e300, 0.0, 1.5, 100.0};
    const double ends[] = {1e300, 105.0, 2.0, 0.0};
    const double start = starts[(settings >> 3) & 3];
    const double end = ends[(settings >> 5) & 3];
    const bool lastMissing = settings & 0x80;

    const QString folder = fuzzsupport::freshWorkFolder();
    QStringList parts;
    const size_t body = size - 1;
    for (int p = 0; p < partCount; ++p) {
        const size_t from = body * p / partCount, to = body * (p + 1) / partCount;
        const QString path = folder + "/CHANNEL_0.0_" + QString::number(p);
        parts << path;
        if (lastMissing && p == partCount - 1)
            continue;
        if (!fuzzsupport::writeInput(path, data + 1 + from, to - from))
            return 0;
    }

    // The loader alone.
    QVector<double> times, values, stamps;
    const ChannelLoad load = loadChannel(parts, start, end, firstColumn, times, values, {}, &stamps);
    // Results carry the samples' seconds since 1970, whichever column the x axis shows.
    const bool ascends = std::is_sorted(times.begin(), times.end()) && std::is_sorted(stamps.begin(), stamps.end());
    if (load.status == ChannelLoad::Loaded) {
        checkSeries(times, values, false);
        if (!times.isEmpty() && !(times.first() >= start))
            fuzzsupport::fail("a sample before the start");
        for (int k = 0; k + 1 < times.size(); ++k) {
            if (times[k] >= end)
                fuzzsupport::fail("a sample after the first at or after the end");
        }
    } else if (load.path.isEmpty() && load.status != ChannelLoad::Stopped) {
        fuzzsupport::fail("a failed load names no file");
    }

    {
        ChannelLoadHooks ahead;
        ahead.parseThreads = 2;
        QVector<double> t, v, st;
        const ChannelLoad l = loadChannel(parts, start, end, firstColumn, t, v, ahead, &st);
        if (t != times || v != values || st != stamps || l.status != load.status || l.path != load.path
            || l.line != load.line || l.reason != load.reason || l.skippedLines != load.skippedLines)
            fuzzsupport::fail("the loader parsing ahead differs");
    }
    {
        auto read = [&](int threads, std::vector<double> &out) {
            analysis::WindowReader r(parts, start, end, firstColumn, false);
            r.setParseThreads(threads);
            analysis::WindowSample s;
            while (r.next(s))
                out.insert(out.end(), {s.x, s.seconds, s.absolute, s.value});
            out.insert(out.end(), {double(r.status()), double(r.skippedLines()), double(r.samplesRead())});
            return r.failedPath();
        };
        std::vector<double> here, ahead;
        if (read(0, here) != read(2, ahead) || here != ahead)
            fuzzsupport::fail("the window reader parsing ahead differs");
    }

    // Three fixed diagrams over the same bytes (I and U read the same files).
    CalculationChannel ci, cu;
    ci.title = "I";
    ci.unit = "mA";
    cu.title = "U";
    cu.unit = "V";
    for (const DiagramSnapshot &d : {powerChain(), chargeByZero(), energy()}) {
        const DiagramCheck check = checkDiagram(d, {ci, cu});
        if (!check.ok())
            fuzzsupport::fail("a fixed diagram was refused");
        PerformCalculation calc(firstColumn);
        calc.addInputChannel(parts, start, end, "mA", "CH1:I");
        calc.addInputChannel(parts, start, end, "V", "CH2:U");
        calc.setDiagram(d);
        calc.setNodeList(check.order);
        int finished = 0, code = 99;
        QObject::connect(&calc, &PerformCalculation::blockCalculationFinished, [&](int e) {
            ++finished;
            code = e;
        });
        calc.calculate();
        if (finished != 1 || (code != 0 && code != 1 && code != -1))
            fuzzsupport::fail("not exactly one finish signal with 0, 1 or -1");
        if (code != 0 && calc.errorKey().isEmpty())
            fuzzsupport::fail("a failed run without a message");
        // Each input opens the parts from the first, in order.
        int previous = -1;
        for (const QString &path : calc.openedFiles()) {
            if (path == parts[0])
                previous = 0;
            else if (previous + 1 < parts.size() && path == parts[previous + 1])
                ++previous;
            else
                fuzzsupport::fail("parts opened out of order");
        }
        if (code == 0) {
            const PerformCalculation::Results r = calc.takeResults();
            checkSeries(r.totalTimes, r.totalValues, ascends);
            checkSeries(r.positiveTimes, r.positiveValues, ascends);
            checkSeries(r.negativeTimes, r.negativeValues, ascends);
        }
    }
    fuzzsupport::checkNothingOutside();
    return 0;
}
