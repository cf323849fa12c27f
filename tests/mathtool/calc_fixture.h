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
