#include "app/mainwindow.h"
#include "mathtool/mathtool.h"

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
