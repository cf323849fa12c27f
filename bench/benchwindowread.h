#pragma once

#include "analysis/windowreader.h"

#include <QStringList>

namespace bench {

// Reads the part files once through the analysis engines' reader, every line
// parsed, nothing kept: the sum of the values.
inline double readAllSamples(const QStringList &files, bool xAxisInSeconds)
{
    analysis::WindowReader reader(files, -1e300, 1e300, xAxisInSeconds, false);
    analysis::WindowSample s;
    double sum = 0;
    while (reader.next(s))
        sum += s.value;
    return sum;
}

} // namespace bench
