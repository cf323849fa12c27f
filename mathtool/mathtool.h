#pragma once

#include "mathtool/diagramitem.h"
#include "recording/import/derivedchannels.h"

#include <QColor>
#include <QIcon>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class DiagramScene;
class PerformCalculation;
class QCheckBox;
class QDialog;
class QDoubleSpinBox;
class QProgressBar;
class QSpinBox;
struct CalculationChannel;
struct DiagramCheck;
struct DiagramSnapshot;
namespace evplot {
class QwtPlotCurve;
}
class IniSettings;
class MathWorkspaceParser;
class QAbstractButton;
class QAction;
class QButtonGroup;
class QComboBox;
class QFontComboBox;
class QGraphicsView;
class QGridLayout;
class QLabel;
class QMenu;
class QToolBar;
class QToolBox;
class QToolButton;

// One channel of the plot offered to the input blocks. Title and colour are
// copied from the curve when the list is built, so the list never points at a
// curve the plot has deleted since.
struct MathToolChannelInfo
{
    QString title;
    QColor colour;
    double start = 0.0; // x of the curve's first and last sample (0 without data)
    double end = 0.0;
    QStringList partFiles;
    QString unit;
    bool timeInFirstColumn = true; // the plot's x axis showed seconds
};

// The name a workspace is saved under: the chosen one ending in ".mathViewer"
// as Open lists it (a suffix in another case is put right, another added).
QString workspaceFileName(const QString &chosen);

// The block-diagram calculator: a top-level window of its own, made hidden at
// start-up and shown by the math tool action. Closing it only hides it.
class MathTool : public QMainWindow
{
    Q_OBJECT
    friend struct MathToolProbe;

public:
    MathTool(IniSettings *settings, const QString &applicationFolder, QWidget *parent = nullptr);
    ~MathTool() override;

    // Stores the two folders and, once the window has been shown, its
    // geometry, for the settings' next save.
    void storeWindowSettings();
    // storeWindowSettings, then saves the settings.
    void saveWindowSettings();

    QString savePath() const { return m_savePath; }
    QString openPath() const { return m_openPath; }
    DiagramScene *scene() const { return m_scene; }
    QGraphicsView *view() const { return m_view; }

    // Replaces the diagram by the workspace in the file. A file that cannot be
    // read or is no workspace is reported and leaves the diagram as it was.
    bool loadWorkspace(const QString &path);
    // Writes the diagram to the file atomically; false (old file whole) on
    // failure, with "<file>: <reason>" in `error`.
    bool writeWorkspace(const QString &path, QString *error = nullptr) const;
    // The example workspace of the given file name in the language's folder.
    QString examplePath(const QString &fileName) const;
    // Gives every block of kinds 1 to 10 its running number, bottom-most first.
    void renumberBlockCaptions();

    // Results of the diagram's last calculation, for the launcher.
    // kind: a calc::ResultKind, as calcResultDone carries it.
    // For charge, power and energy every part the user has not chosen is
    // emptied, the total never (the launcher writes each non-empty part).
    void storeResults(int kind, const QString &unit, const QVector<double> &positiveTimes,
                      const QVector<double> &positiveValues, const QVector<double> &negativeTimes,
                      const QVector<double> &negativeValues, const QVector<double> &totalTimes,
                      const QVector<double> &totalValues);
    bool isResultChosen(int k) const { return k >= 0 && k < m_resultChoice.size() && m_resultChoice.at(k); }
    void setResultChosen(int k, bool chosen);
    QVector<double> positiveResultTimes() const { return m_results[0].times; }
    QVector<double> positiveResultValues() const { return m_results[0].values; }
    QVector<double> negativeResultTimes() const { return m_results[1].times; }
    QVector<double> negativeResultValues() const { return m_results[1].values; }
    QVector<double> totalResultTimes() const { return m_results[2].times; }
    QVector<double> totalResultValues() const { return m_results[2].values; }
    double positiveResultMin() const { return m_results[0].minimum; }
    double positiveResultMax() const { return m_results[0].maximum; }
    double negativeResultMin() const { return m_results[1].minimum; }
    double negativeResultMax() const { return m_results[1].maximum; }
    double totalResultMin() const { return m_results[2].minimum; }
    double totalResultMax() const { return m_results[2].maximum; }
    QString resultUnit() const { return m_resultUnit; }
    // Minimum and maximum of each part; values that are not finite are left
    // out, and a part without a finite value gets 0 and 0.
    void computeResultRange();

    // The channels input blocks can name; entry k has the key "CH" + (k + 1) + ":" + title.
    void addChannelInfo(const evplot::QwtPlotCurve *curve, double start, double end, const QStringList &partFiles,
                        const QString &unit, bool timeInFirstColumn);
    void addChannelInfo(const MathToolChannelInfo &info);
    void clearChannelList();
    const QVector<MathToolChannelInfo> &channelList() const { return m_channelList; }

    // True from the start of a calculation until its finish has been handled.
    bool isCalculating() const { return m_calculation != nullptr; }

    // Results written straight into the recording, computed and written
    // chunk by chunk (nothing is held whatever the length). Set by the main
    // window for the recording it shows (its folder, and whether its part
    // files carry their units in their names); an empty folder goes back to
    // holding the result and handing it over with calcResultDone.
    void setRecordingTarget(const QString &folder, bool namedFiles);
    QString recordingFolder() const { return m_recordingFolder; }
    // Asked before such a calculation starts, with the result's kind (2
    // charge .. 10 quotient) and unit: the names of the new channels, one per
    // part (positive, negative, total for kinds 2 to 4, one otherwise),
    // filled in with defaultResultNames. False: nothing is calculated.
    using NameRequest = std::function<bool(int kind, const QString &unit, QStringList *names)>;
    void setNameRequest(NameRequest request) { m_nameRequest = std::move(request); }
    // The names proposed for a result of that kind: without the unit, which
    // the recording adds to each channel's title ("<name> [<unit>]").
    static QStringList defaultResultNames(int kind);
    // After derivedChannelsWritten: the channels written (numbers, line
    // counts, value ranges) for the plot's configuration.
    const recording::DerivedChannelsResult &writtenChannels() const { return m_written; }
    // Of the last calculation: input lines that were no sample, and computed
    // values that were no number; both left out.
    long long skippedInputLines() const { return m_skippedInputLines; }
    long long droppedValues() const { return m_droppedValues; }

public slots:
    // Checks the diagram and starts its calculation; a failed check is reported.
    void runCalculation();
    // Shows the settings of the block on the second page of the tool box.
    void itemDoubleClicked(DiagramItem *block);

signals:
    void requestCurvesInfo();
    void calcResultDone(int);
    // A calculation with a recording target has written its channels (kind
    // as in calcResultDone): the recording is to be opened again.
    void derivedChannelsWritten(int kind);

private slots:
    void openWorkspace();
    void saveWorkspace();
    void exampleMenuClicked();
    void bringToFront();
    void sendToBack();
    void help();
    void deleteItem();
    void buttonGroupClicked(int id);
    void pointerGroupClicked(int id);
    void itemInserted(DiagramItem *item);
    void textInserted(QGraphicsTextItem *item);
    void outputExists();
    void itemSelected(QGraphicsItem *item);
    void currentFontChanged(const QFont &font);
    void fontSizeChanged(const QString &size);
    void sceneScaleChanged(const QString &scale);
    void handleBoldChange();
    void handleItalicChange();
    void handleUnderlineChange();
    void textColorChanged();
    void itemColorChanged();
    void lineColorChanged();
    void textButtonTriggered();
    void fillButtonTriggered();
    void lineButtonTriggered();
    void setBackground(bool grid);

    void sceneSelectionChanged();
    void comboBoxChannelChanged(int index);
    void offsetChanged(double value);
    void constValueChanged(double value);
    void bufferSizeChanged(int value);
    void checkBoxStateHasChanged(int state);
    void startBlockCalculationProgressBar();
    void updateProgressBarBlockLabel(int step);
    void updateProgressBarBlockCalculation(int maximum, int current);
    void closeProgressBarBlockCalculation(int error);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildActions();
    void buildBlockToolBox();
    void buildMenus();
    void buildToolBars();
    void applyStoredGeometry();
    // A size that shows every tool bar whole.
    QSize initialSize() const;
    // Starts a new row of tool bars where one row is narrower than width.
    void wrapToolBars(int width);
    QWidget *createCellWidget(const QString &text, const QString &image, int id);
    QMenu *buildColorMenu(void (MathTool::*slot)(), const QColor &defaultColor);
    static QIcon createColorIcon(const QColor &color);
    static QIcon createColorToolButtonIcon(const QString &imageFile, const QColor &color);
    void showError(const char *key);
    template <typename Change> void changeSelectedTextFonts(Change change);

    // Settings panel
    void clearSettingsPanel();
    // Empties the panel when its block goes away, so no edit reaches a deleted block.
    void resetSettingsPanel();
    void showNoSettingsText(const char *key);
    DiagramItem *currentBlock() const;
    void addResultPartBoxes(int kind, int row);
    QDoubleSpinBox *newValueSpin(double value);

    // Calculation
    DiagramSnapshot takeSnapshot() const;
    void showDiagramMessage(const QStringList &keys, const QString &inputDescription);
    void deleteCalculation();
    void closeProgressDialog();
    // Asks for the names and points the calculation at the recording; false
    // when cancelled.
    bool aimAtRecording();
    // A rolling average deeper than the samples its operand has is asked
    // about, as the averaging dialog asks; false when the answer is No.
    bool confirmRollingDepths(const DiagramSnapshot &diagram, const DiagramCheck &check,
                              const QVector<CalculationChannel> &channels);

    MathWorkspaceParser *m_workspaceParser = nullptr;
    DiagramScene *m_scene = nullptr;
    QGraphicsView *m_view = nullptr;
    // The block the settings panel shows; cleared whenever that block goes away.
    DiagramItem *m_currentBlock = nullptr;
    QVector<MathToolChannelInfo> m_channelList;
    QComboBox *m_channelCombo = nullptr;
    QDoubleSpinBox *m_offsetSpin = nullptr;
    QDoubleSpinBox *m_valueSpin = nullptr;
    QSpinBox *m_bufferSizeSpin = nullptr;
    QCheckBox *m_positivePartCheck = nullptr;
    QCheckBox *m_negativePartCheck = nullptr;
    QCheckBox *m_totalPartCheck = nullptr;

    // The calculation of the last run until its finish has been handled.
    PerformCalculation *m_calculation = nullptr;
    QPointer<QDialog> m_progressDialog;
    QPointer<QProgressBar> m_progressBar;
    QPointer<QLabel> m_progressLabel;

    QAction *m_runAction = nullptr;
    QAction *m_toFrontAction = nullptr;
    QAction *m_sendBackAction = nullptr;
    QAction *m_deleteAction = nullptr;
    QAction *m_openAction = nullptr;
    QAction *m_saveAction = nullptr;
    QAction *m_exitAction = nullptr;
    QAction *m_boldAction = nullptr;
    QAction *m_italicAction = nullptr;
    QAction *m_underlineAction = nullptr;
    QAction *m_exampleAmpHourAction = nullptr;
    QAction *m_examplePowerAction = nullptr;
    QAction *m_exampleEnergyAction = nullptr;
    QAction *m_exampleMeanAction = nullptr;
    QAction *m_exampleRollingMeanAction = nullptr;
    QAction *m_exampleEffectiveAction = nullptr;
    QAction *m_exampleAmplifyAction = nullptr;
    QAction *m_exampleShiftAction = nullptr;
    QAction *m_exampleReduceAction = nullptr;
    QAction *m_exampleInvertAction = nullptr;
    QAction *m_helpAction = nullptr;

    QMenu *m_fileMenu = nullptr;
    QMenu *m_itemMenu = nullptr;
    QMenu *m_examplesMenu = nullptr;
    QMenu *m_helpMenu = nullptr;

    QToolBar *m_textToolBar = nullptr;
    QToolBar *m_editToolBar = nullptr;
    QToolBar *m_colorToolBar = nullptr;
    QToolBar *m_pointerToolbar = nullptr;

    QComboBox *m_sceneScaleCombo = nullptr;
    QComboBox *m_fontSizeCombo = nullptr;
    QFontComboBox *m_fontCombo = nullptr;

    QString m_savePath;
    QString m_openPath;

    QGridLayout *m_configLayout = nullptr;
    QVector<bool> m_resultChoice;
    QLabel *m_noConfigLabel = nullptr;
    QToolBox *m_toolBox = nullptr;
    QWidget *m_configPage = nullptr;
    QButtonGroup *m_buttonGroup = nullptr;
    QButtonGroup *m_pointerTypeGroup = nullptr;
    QToolButton *m_fontColorToolButton = nullptr;
    QToolButton *m_fillColorToolButton = nullptr;
    QToolButton *m_lineColorToolButton = nullptr;
    QAction *m_textAction = nullptr;
    QAction *m_fillAction = nullptr;
    QAction *m_lineAction = nullptr;

    IniSettings *m_settings;
    QString m_applicationPath;

    struct ResultSeries
    {
        QVector<double> times, values;
        double minimum = 0.0, maximum = 0.0;
    };
    ResultSeries m_results[3]; // positive, negative, total
    QString m_resultUnit;

    QString m_recordingFolder;
    bool m_recordingNamed = false;
    NameRequest m_nameRequest;
    recording::DerivedChannelsResult m_written;
    long long m_skippedInputLines = 0;
    long long m_droppedValues = 0;
    // A window never opened has no geometry of the user's to keep.
    bool m_wasShown = false;
};
