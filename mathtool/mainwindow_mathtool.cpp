// Opening the math tool and the channels it is offered.
#include "app/mainwindow.h"
#include "mathtool/mathtool.h"
#include "plot/framework/plotcurve.h"

void MainWindow::on_actionEvrinMathTool_triggered()
{
    if (openHelpFile(QStringLiteral("#_Toc")))
        return;
    // The input blocks offer the channels loaded now.
    updateMathToolInfo();
    m_mathTool->show();
    m_mathTool->raise();
    m_mathTool->activateWindow();
}

void MainWindow::updateMathToolInfo()
{
    if (!m_mathTool)
        return;
    m_mathTool->clearChannelList();
    // Without a dictionary no channel's files can be listed. Said when a
    // command needs them, not as a box per curve on every open.
    if (findAnalysisFileBySuffix(QStringLiteral("lib")).isEmpty())
        return;
    for (int i = 0; i < m_plotView->curveList().size(); ++i) {
        const evplot::QwtPlotCurve *curve = m_plotView->curveList().at(i);
        // Curves held only in memory have no files to read.
        if (!curve || (i < m_plotView->curveIsTemporary().size() && m_plotView->curveIsTemporary().at(i)))
            continue;
        const QStringList files = listChannelDataFiles(i);
        if (files.isEmpty())
            continue;
        const size_t n = curve->dataSize();
        const double start = n ? curve->sample(0).x() : 0.0;
        const double end = n ? curve->sample(int(n - 1)).x() : 0.0;
        m_mathTool->addChannelInfo(curve, start, end, files, i < m_plotView->channelUnits().size() ? m_plotView->channelUnits().at(i) : QString(),
                                   m_plotView->xAxisInSeconds());
    }
}
