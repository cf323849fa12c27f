#pragma once

#include "mathtool/calculation.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <functional>

// Builds plain diagrams the way the scene would hand them over.
struct DiagramBuilder
{
    DiagramSnapshot d;

    int block(int kind, const QString &description = QString())
    {
        DiagramSnapshot::Block b;
        b.kind = kind;
        b.description = description;
        d.blocks << b;
        return d.blocks.size() - 1;
    }
    int constant(float value)
    {
        const int b = block(calc::Constant, QStringLiteral("       O(x)=k      "));
        d.blocks[b].offset = value;
        return b;
    }
    void link(int start, int end)
    {
        d.arrows << DiagramSnapshot::Link{start, end};
        const int a = d.arrows.size() - 1;
        d.blocks[start].arrows << a;
        if (end != start)
            d.blocks[end].arrows << a;
    }
    // A chain of blocks, each feeding the next.
    void chain(std::initializer_list<int> blocks)
    {
        int previous = -1;
        for (int b : blocks) {
            if (previous >= 0)
                link(previous, b);
            previous = b;
        }
    }
};

// Input(a), Input(b) -> kind -> Output.
inline DiagramSnapshot twoInputs(int kind, const QString &a, const QString &b)
{
    DiagramBuilder g;
    const int ia = g.block(calc::Input, a), ib = g.block(calc::Input, b), op = g.block(kind);
    const int out = g.block(calc::Output);
    g.link(ia, op);
    g.link(ib, op);
    g.link(op, out);
    return g.d;
}

// Input(s) -> block -> Output. Power and energy take the voltage (CH2:U) as
// well, on the first arrow when asked; sum, product and quotient take the
// constant, on the first arrow when asked.
inline DiagramSnapshot oneBlockDiagram(int kind, int bufferSize, bool voltageFirst, float constant, bool constantFirst)
{
    DiagramBuilder g;
    const int i = g.block(calc::Input, QStringLiteral("CH1:I"));
    const int b = g.block(kind);
    g.d.blocks[b].bufferSize = bufferSize;
    g.d.blocks[b].offset = 0.0f;
    if (kind == calc::Power || kind == calc::Energy) {
        const int u = g.block(calc::Input, QStringLiteral("CH2:U"));
        if (voltageFirst)
            g.link(u, b);
        g.link(i, b);
        if (!voltageFirst)
            g.link(u, b);
    } else if (kind == calc::Sum || kind == calc::Product || kind == calc::Quotient) {
        const int k = g.constant(constant);
        if (constantFirst)
            g.link(k, b);
        g.link(i, b);
        if (!constantFirst)
            g.link(k, b);
    } else {
        g.link(i, b);
    }
    g.link(b, g.block(calc::Output));
    return g.d;
}

inline CalculationChannel channel(const QString &title, const QString &unit)
{
    CalculationChannel c;
    c.title = title;
    c.unit = unit;
    return c;
}

// Writes a channel as part files of `perPart` lines in the recording's line
// format (CR LF), sample k at time t0 + k * step with value value(k). Returns
// the paths in order.
inline QStringList writeChannel(const QString &folder, const QString &stem, int samples, int perPart,
                                const std::function<double(int)> &value, double t0 = 100.0, double step = 1.0)
{
    QStringList paths;
    QByteArray text;
    char line[128];
    for (int k = 0; k < samples; ++k) {
        const double t = t0 + k * step;
        std::snprintf(line, sizeof line, "%.11f\t%.12f\t%f\t%d\r\n", t, 1700000000.0 + t, value(k), 0);
        text += line;
        if ((k + 1) % perPart == 0 || k + 1 == samples) {
            const QString path = QDir(folder).filePath(stem + QStringLiteral(".0_") + QString::number(paths.size()));
            QFile f(path);
            if (f.open(QIODevice::WriteOnly))
                f.write(text);
            paths << path;
            text.clear();
        }
    }
    return paths;
}
