#include "mathtool/performcalculation.h"

PerformCalculation::PerformCalculation(bool timeInFirstColumn, QObject *parent)
    : QThread(parent), m_timeInFirstColumn(timeInFirstColumn)
{
}

PerformCalculation::~PerformCalculation()
{
    requestStop();
    wait();
}

void PerformCalculation::addInputChannel(const QStringList &partFiles, double start, double end,
                                         const QString &unit, const QString &key)
{
    Input in;
    in.partFiles = partFiles;
    in.start = start;
    in.end = end;
    in.unit = unit;
    in.key = key;
    m_inputs.append(in);
}

void PerformCalculation::setDiagram(const DiagramSnapshot &diagram) { m_diagram = diagram; }
void PerformCalculation::setNodeList(const QVector<CalculationNode> &nodes) { m_nodes = nodes; }
void PerformCalculation::requestStop() { m_stopRequested = true; }

QVector<double> PerformCalculation::resultTimes() const { return {}; }
QVector<double> PerformCalculation::resultValues() const { return {}; }
QVector<double> PerformCalculation::positiveTimes() const { return {}; }
QVector<double> PerformCalculation::positiveValues() const { return {}; }
QVector<double> PerformCalculation::negativeTimes() const { return {}; }
QVector<double> PerformCalculation::negativeValues() const { return {}; }
QString PerformCalculation::resultUnit() const { return {}; }
PerformCalculation::Results PerformCalculation::takeResults() { return {}; }

void PerformCalculation::run()
{
    emit startBlockCalculation();
    emit blockCalculationFinished(1);
}
