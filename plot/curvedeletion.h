#pragma once

#include "core/progressscope.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>
#include <optional>

class CurveTable;
class OpenRecording;
class QAction;
class RecordingFolder;
struct AppContext;
struct CurveRemovalPlan;
namespace evplot {
class QwtPlot;
}

// What removing curves needs of the view that shows them: its plot, its
// curves read-only, the removal itself and opening the recording anew.
class CurveDeletionHost
{
public:
    virtual ~CurveDeletionHost() = default;
    virtual evplot::QwtPlot *plot() const = 0; // null until the view is built
    virtual const CurveTable &curves() const = 0;
    virtual bool active() const = 0; // false once the view shut down
    virtual const QList<int> &checkedCurves() const = 0;
    virtual const QStringList &fileChannelNames() const = 0;
    // The plan's curves leave the plot, its model slots and the zoom history;
    // the others move down, with the y ranges at their old positions.
    virtual void removeCurves(const CurveRemovalPlan &plan, QList<double> yMin, QList<double> yMax) = 0;
    // After the removal was announced: axis tools, dots and axes for the curves left.
    virtual void settleRemainingCurves() = 0;
    virtual void announceCurvesChanged() = 0;
    virtual void openRecording(const QString &indexFile) = 0;
};

// Removing the checked curves from the plot and, when the user wants it,
// their channels' files and index entries from the shown recording: the
// question, the request to the recording's owner, the progress dialog and the
// report at its end, after which the recording is shown anew.
class CurveDeletion : public QObject
{
    Q_OBJECT

public:
    // command: the frame's action for removing the checked curves.
    CurveDeletion(AppContext &context, OpenRecording &recording, std::unique_ptr<CurveDeletionHost> host,
                  QAction *command);
    ~CurveDeletion() override;

    void deleteCheckedCurves();
    // Deletes the given channels' files and index entries; false when nothing started (told why).
    bool startDeleteFiles(const QStringList &titles, const QStringList &units, const QStringList &names,
                          const QVector<int> &numbers);
    // Part-file stem and channel number of a curve's channel in the index lines.
    QStringList findChannelSection(const QString &title, const QString &unit, const QString &name,
                                   int channel) const;
    void updateProgress(int value, int maximum, int phase);

signals:
    void curvesRemoved();     // by the user; the rest moved down
    void curveDeletionDone(); // files asked for, table settled (a deletion of files: at its end)

private:
    // True, after telling the user, when no deletion may start now: another
    // job runs here, no recording is shown, or the recording cannot be
    // changed (held by another job, its folder not writable).
    bool refuse();
    void showProgress();
    void finish(int error, const QStringList &leftovers, bool indexChanged, const RecordingFolder &recording);
    // The deletion was stopped with the window: its cursor and dialog go.
    void abort();
    void restoreCursor();

    AppContext &m_context;
    OpenRecording &m_open;
    std::unique_ptr<CurveDeletionHost> m_host;
    bool m_cursorSet = false;
    QVector<int> m_channels; // of the running deletion started from the curves
    bool m_toolsWait = false; // the tools hear of the curves removed at its end
    std::optional<ProgressScope> m_progressRun;
};
