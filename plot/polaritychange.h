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
struct AppContext;
namespace evplot {
class QwtPlot;
}

// What inverting curves needs of the view that shows them: its plot, its
// curves read-only, the one change made to them and opening the recording anew.
class PolarityChangeHost
{
public:
    virtual ~PolarityChangeHost() = default;
    virtual evplot::QwtPlot *plot() const = 0; // null until the view is built
    virtual const CurveTable &curves() const = 0;
    virtual bool active() const = 0;  // false once the view shut down
    virtual bool showing() const = 0; // the offline dock is open and visible
    virtual bool isFileCurve(int curve) const = 0;
    // The curve is drawn with its values negated (or not) from now on.
    virtual void setCurveInverted(int curve, bool inverted) = 0;
    virtual void openRecording(const QString &indexFile) = 0;
};

// Inverting the polarity of curves: in memory, or in the channels' files by
// the recording's owner, with the progress dialog and the report at its end.
class PolarityChange : public QObject
{
    Q_OBJECT

public:
    PolarityChange(AppContext &context, OpenRecording &recording, std::unique_ptr<PolarityChangeHost> host);
    ~PolarityChange() override;

    // boxes[i] is the state wanted for curve i; one question decides between
    // the files and memory for every curve that changes.
    void applyBoxes(const QVector<bool> &boxes);
    // Answer QMessageBox::Yes inverts the collected channels in their files;
    // any other answer negates the curve's samples in memory.
    void changePolarity(int curve, int answer);

private:
    void showProgress();
    void finish(int error, const QString &settled, const QString &failure, const QStringList &stems,
                qint64 refusedLines);

    AppContext &m_context;
    OpenRecording &m_open;
    std::unique_ptr<PolarityChangeHost> m_host;
    QVector<int> m_channels; // whose files are to be inverted
    std::optional<ProgressScope> m_progressRun;
};
