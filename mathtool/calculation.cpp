#include "mathtool/calculation.h"

DiagramCheck checkDiagram(const DiagramSnapshot &, const QVector<CalculationChannel> &)
{
    return {};
}

DiagramCheck checkInputChannels(const DiagramSnapshot &, const QVector<CalculationChannel> &)
{
    return {};
}

QString channelKey(int index, const QString &title)
{
    return QStringLiteral("CH") + QString::number(index + 1) + QLatin1Char(':') + title;
}

int channelNumberOfKey(const QString &)
{
    return 0;
}

bool isCurrentUnit(const QString &)
{
    return false;
}

bool isVoltageUnit(const QString &)
{
    return false;
}

double unitScale(const QString &)
{
    return 1.0;
}
