/*
 * Gives the derived-channel tests direct reach into a main window's analysis tools: their
 * averaging, functions and name dialogs with their widgets, the averaging pauses, the checked
 * parts and the temporary flag of each curve. The window's math tool and the running job of its
 * import flow are reached the same way. Each accessor reads the member when it is called, so it
 * returns whatever the window holds at that moment.
 */
#pragma once

// Reaches the state of the averaging, functions and name dialogs and of the
// math tool's hand-over, for the tests of derived channels.
#include "modal_driver.h"
#include "plotview_fixture.h"

#include "mathtool/mathtool.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>

struct DerivedProbe
{
    static AnalysisTools &tools(MainWindow &w) { return *w.analysisTools(); }
    // Sets the averaging's pauses before and after and the import flow's finish pause to the same
    // value; the tests pass 0 so jobs end without waiting.
    static void setPauses(MainWindow &w, int ms)
    {
        tools(w).m_averagePauseBefore = ms;
        tools(w).m_averagePauseAfter = ms;
        w.importFlow()->setFinishPause(ms);
    }
    static QDialog *averageDialog(MainWindow &w) { return tools(w).m_rollingAverageDialog; }
    static QSpinBox *depth(MainWindow &w) { return tools(w).m_averageDepthSpinBox; }
    static QComboBox *averageCombo(MainWindow &w) { return tools(w).m_averageChannelCombo; }
    static QRadioButton *fromCurve(MainWindow &w) { return tools(w).m_averageFromCurveButton; }
    static QDialog *functionsDialog(MainWindow &w) { return tools(w).m_functionsDialog; }
    static QRadioButton *charge(MainWindow &w) { return tools(w).m_funcChargeRadio; }
    static QRadioButton *power(MainWindow &w) { return tools(w).m_funcPowerRadio; }
    static QRadioButton *energy(MainWindow &w) { return tools(w).m_funcEnergyRadio; }
    static QListWidget *results(MainWindow &w) { return tools(w).m_funcResultList; }
    static QComboBox *combo1(MainWindow &w) { return tools(w).m_funcChannelCombo1; }
    static QComboBox *combo2(MainWindow &w) { return tools(w).m_funcChannelCombo2; }
    static QLineEdit *scale1(MainWindow &w) { return tools(w).m_funcScaleEdit1; }
    static QLineEdit *scale2(MainWindow &w) { return tools(w).m_funcScaleEdit2; }
    static QRadioButton *filesRadio(MainWindow &w) { return tools(w).m_funcFromFilesRadio; }
    static QRadioButton *curveRadio(MainWindow &w) { return tools(w).m_funcFromCurveRadio; }
    static QLineEdit *nameEdit(MainWindow &w) { return tools(w).m_newChannelNameEdit; }
    static QDialog *nameDialog(MainWindow &w) { return tools(w).m_newChannelNameDialog; }
    static QDialog *namesDialog(MainWindow &w) { return tools(w).m_functionNamesDialog; }
    static QVector<QLineEdit *> nameEdits(MainWindow &w) { return tools(w).m_functionNameEdits; }
    // One entry per curve of the plot table, 1 where the curve is temporary and 0 otherwise; two
    // calculated curves after six recorded ones give {0, 0, 0, 0, 0, 0, 1, 1}.
    static QList<int> temporary(MainWindow &w)
    {
        QList<int> flags;
        for (int k = 0; k < PlotViewProbe::table(w).count(); ++k)
            flags.append(PlotViewProbe::table(w).isTemporary(k) ? 1 : 0);
        return flags;
    }
    static MathTool *mathTool(MainWindow &w) { return w.mathToolLauncher()->mathTool(); }
    // The import flow's log object while a write job runs; tests wait for it to read null.
    static CLogObj *job(MainWindow &w) { return w.importFlow()->logObj(); }
    // Calls the action slots directly, as the menu would, and the tests drive the dialogs that
    // follow through a ModalDriver.
    static void openCalculate(MainWindow &w) { tools(w).on_actionOpenCalculate_triggered(); }
    static void openAveraging(MainWindow &w) { tools(w).on_actionRollingAverage_triggered(); }
    // Returned by reference, so a test can set which parts are checked before it asks for their
    // names.
    static QVector<bool> &checkedParts(MainWindow &w) { return tools(w).m_funcCheckedParts; }
};
