#pragma once

// The plot view's state; only the view's own sources and its test probes
// include this.
#include "core/appcontext.h"
#include "core/progressscope.h"
#include "plot/curvetable.h"
#include "plot/plotview.h"
#include "recording/loading/partfileindex.h"

#include <QCheckBox>
#include <QList>
#include <QMessageBox>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>
#include <optional>
#include <string>

class AddChannelDialog;
class AutomaticXAxisUpdate;
class ChangePolarityInFilesHandler;
class ChannelPredefinitions;
class DeleteFilesHandler;
class GraphicConfig;
class GraphicSettingsDialog;
class QAction;
class QDialog;
class QDockWidget;
class QMenu;
class QPushButton;
class QToolButton;
class QwtLegend;
class RecordData;
class UpdateScreenZoomWheel;
class XAxisConfigDialog;
namespace evplot {
class QwtPlot;
class QwtPlotGrid;
class QwtPlotMagnifier;
class QwtPlotPanner;
class QwtPlotZoomer;
}

struct PlotViewPrivate
{
    PlotViewPrivate(AppContext &context, const PlotView::Form &form, ImportFlow *importFlow);
    ~PlotViewPrivate();

    AppContext &m_context;
    PlotView::Form m_form;
    ImportFlow *m_importFlow; // whether the recording reopens after derived channels were added

    // Shared with the other subsystems (the view's accessors).
    RecordData *m_recordData = nullptr;
    GraphicConfig *m_graphicConfig = nullptr;
    // Starts and ends of the earlier x views (the zoom history), one stack.
    QPair<QVector<double>, QVector<double>> *m_zoomHistory = nullptr;
    std::unique_ptr<ChannelPredefinitions> m_predefinitions;
    QToolButton *m_predefinitionButton = nullptr;
    QMenu *m_predefinitionMenu = nullptr;

    QAction *m_actionPlotShowDots = nullptr;
    QAction *m_actionPlotMouseTracking = nullptr;
    QAction *m_actionPlotMouseTrackingAll = nullptr;
    QAction *m_actionPlotDeleteCurve = nullptr;
    QAction *m_actionPlotOpenCalc = nullptr;
    QAction *m_actionPlotAddChannel = nullptr;
    QAction *m_actionPlotReloadAllChannels = nullptr;
    QAction *m_actionPlotCentralizeY = nullptr;
    QAction *m_actionPlotMinMax = nullptr;
    QAction *m_actionPlotXAxisConfig = nullptr;

    // Settings read at start-up.
    QString m_channelColors[10];
    int m_jumpLevelDecision = 0;
    int m_screenBufferDivisor = 0;

    // View state.
    QString m_graphicName;
    bool m_allYAxesEnabled = true;
    // Reset so that the first recording opened finds its own range.
    double m_xRangeStart = 9999999999.0;
    double m_xRangeEnd = -1e9;
    bool m_offlinePlotOpen = false;
    bool m_plotHasCurves = false;
    bool m_showDots = false;

    evplot::QwtPlot *m_plot = nullptr;
    QDockWidget *m_plotDock = nullptr;
    evplot::QwtPlotGrid *m_grid = nullptr;
    QPushButton *m_scaleToggleButton = nullptr;
    bool m_scalesHidden = false;
    QwtLegend *m_legend = nullptr;
    bool m_mouseTrackingOn = false;
    bool m_mouseTrackingAllOn = false;

    // The curves shown; index = curve = its y axis, every curve on x axis 20.
    CurveTable m_curves;
    QList<evplot::QwtPlotMagnifier *> m_axisMagnifiers;
    QList<evplot::QwtPlotPanner *> m_axisPanners;
    QList<int> m_checkedYAxes;
    QStringList m_fileChannelNames;
    QStringList m_emptyChannelNames;
    bool m_xAxisInSeconds = false;

    evplot::QwtPlotMagnifier *m_magnifier = nullptr;
    evplot::QwtPlotPanner *m_panner = nullptr;
    evplot::QwtPlotZoomer *m_zoomer = nullptr;

    // The open recording: path of its "Record.dat" (Latin-1) and its lines.
    std::string m_recordFilePath;
    QStringList m_recordDescriptionLines;
    QString m_recordName;
    QString m_openedFileSuffix;
    QString m_openedFileSuffixLower;
    int m_recordChannelCount = 0;
    PartFileIndex m_partFileIndex;

    QDialog *m_chooseChannelsDialog = nullptr;
    QList<QCheckBox *> m_chooseChannelBoxes;
    int m_chooseChannelsResult = 0;
    QPointer<QMessageBox> m_notFoundBox;
    QPointer<QMessageBox> m_missingPartsBox;
    QPointer<QMessageBox> m_openPlotInfoBox;

    UpdateScreenZoomWheel *m_screenZoomTimer = nullptr;
    AutomaticXAxisUpdate *m_xAxisTimer = nullptr;
    // Direction of the last wheel step on the time axis: the range got narrower.
    bool m_wheelZoomIn = false;
    // Division time of the x axis in seconds from the x-axis dialog; 0 = automatic.
    double m_xDivision = 0.0;
    bool m_skipNextZoomed = false;
    bool m_deletingCurves = false;

    DeleteFilesHandler *m_deleteFilesHandler = nullptr;
    QString m_deletionFolder; // folder the running deletion works on
    bool m_deletionCursorSet = false;
    ChangePolarityInFilesHandler *m_changePolarityHandler = nullptr;
    // The shared progress of the running deletion or polarity inversion.
    std::optional<ProgressScope> m_progressRun;

    QPointer<GraphicSettingsDialog> m_graphicConfigDialog;
    QPointer<AddChannelDialog> m_addChannelDialog;
    QPointer<XAxisConfigDialog> m_xAxisDialog;
    QList<QCheckBox *> m_polarityBoxes;
    QStringList m_polarityFileStems;
};
