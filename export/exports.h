#pragma once

#include "core/appcontext.h"
#include "core/progressscope.h"

#include <QObject>
#include <QPointer>
#include <QRegion>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

class ExportUi;
class AnalysisTools;
class OpenRecording;
class PlotView;
class QAction;
class QDialog;
class QLineEdit;
class QPageLayout;
class QPagedPaintDevice;
class QPainter;
class QRadioButton;
class QRect;

namespace channelexport {
struct Job;
}

// The exports of the offline plot: printing, the PDF or image file, the PNG
// capture of a screen area, the channels as text/CSV or DIAdem files (written
// by a worker under the progress dialog), and the report of marked points.
class Exports : public QObject
{
    Q_OBJECT

public:
    // The form's export commands; each needs a shown recording.
    struct Commands
    {
        QAction *print = nullptr;
        QAction *exportPNG = nullptr;
        QAction *exportPDF = nullptr;
        QAction *exportExcel = nullptr;
        QAction *exportDIADem = nullptr;
    };

    // versionSuffix: the program version as the title shows it (" v3.64"),
    // for the report's heading.
    Exports(const AppContext &context, PlotView *plotView, OpenRecording *recording, AnalysisTools *analysisTools,
            const Commands &commands, const QString &versionSuffix, QObject *parent = nullptr);
    ~Exports() override;

    // The destination folders and files, from and back into the settings.
    void readSettings();
    void writeSettings() const;

    // nullptr goes back to the system dialogs; the caller keeps ownership.
    void setExportUi(ExportUi *exportUi) { m_exportUi = exportUi; }
    bool channelExportRunning() const { return m_channelExport != nullptr; }

public slots:
    void on_actionPrint_triggered();
    void on_actionExportPNG_triggered();
    void on_actionExportPDF_triggered();
    void on_actionExportExcel_triggered();
    void on_actionExportDIADem_triggered();
    // The report of the points marked in the all-curves tracking dialog.
    void exportReportClicked();

private:
    friend struct ExportProbe; // tests
    ExportUi &exportUi();
    // From the export command to the picture of the screen, in ms.
    static constexpr int kCaptureDelayMs = 100;
    void radioButtonDefaultLinesClicked();
    void radioButtonDelimiter5Clicked();
    void inputBrowseExcelExportClicked();
    void startExcelExportClicked();
    void exportChannelsToText();
    // QMessageBox::Yes (all points), No (the curves' points) or Cancel.
    int askExportPoints();
    // The recording, the curves (all samples, or first and last) and the axis.
    // False (nothing filled) when the recording changed since it was shown.
    bool fillChannelExportJob(channelexport::Job *job, bool allSamples);
    void startChannelExport(const channelexport::Job &job, bool diadem);
    void finishChannelExport();
    // The window goes before a channel export's end was delivered: its
    // thread is stopped, waited for and deleted with it.
    void dropChannelExport();
    // The capture window on a picture of the screen taken now; where a menu
    // had just covered the window, the window's own picture.
    void captureScreenArea();
    // Draws the plot as shown, scaled to fit the painter's page.
    void renderPlotOnto(QPainter *painter, const QRect &page);
    // The plot laid out for the page of `layout` inside its margins, drawn
    // onto a printer or PDF writer on `copies` pages, in gray if asked;
    // false when the device cannot be painted on.
    bool printPlotTo(QPagedPaintDevice *device, const QPageLayout &layout, int resolution, int copies,
                     bool grayscale);

    const AppContext &m_context;
    // The plot view, the recording it shows, and the analysis tools that hold the report points.
    PlotView *m_plotView;
    OpenRecording *m_recording;
    AnalysisTools *m_analysisTools;
    QString m_versionSuffix;

    // Settings.
    QString m_exportPDFDestPath;
    QString m_exportPNGDestPath;
    QString m_exportReportDestPath;
    QString m_exportCSVDestPath;
    QString m_exportDIADemDestPath;

    ExportUi *m_exportUi = nullptr;
    bool m_capturePending = false;
    // On the screen: the menu that has just closed, and what the next
    // capture takes from the window instead of the screen.
    QRegion m_closedMenuArea;
    QRegion m_captureCovered;
    QPointer<QDialog> m_csvExportDialog;
    QLineEdit *m_csvExportLinesEdit = nullptr;
    QRadioButton *m_csvExportDefaultLinesButton = nullptr;
    QRadioButton *m_csvExportAllPointsButton = nullptr;
    QRadioButton *m_csvExportShownPointsButton = nullptr;
    QRadioButton *m_csvExportTabButton = nullptr;
    QRadioButton *m_csvExportSemicolonButton = nullptr;
    QRadioButton *m_csvExportCommaButton = nullptr;
    QRadioButton *m_csvExportBlankButton = nullptr;
    QRadioButton *m_csvExportOwnDelimiterButton = nullptr;
    QLineEdit *m_csvExportDelimiterEdit = nullptr;
    QRadioButton *m_csvExportDecimalPointButton = nullptr;
    QRadioButton *m_csvExportDecimalCommaButton = nullptr;
    QLineEdit *m_csvExportFolderEdit = nullptr;
    struct ChannelExportRun;
    std::shared_ptr<ChannelExportRun> m_channelExport;
    std::optional<ProgressScope> m_progressRun;
};
