#pragma once

#include "core/progressscope.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>
#include <optional>

class OpenRecording;
class PlotViewPort;
struct AppContext;

// Inverting the polarity of curves: in memory, or in the channels' files by
// the recording's owner, with the progress dialog and the report at its end.
class PolarityChange : public QObject
{
    Q_OBJECT

public:
    PolarityChange(AppContext &context, OpenRecording &recording, std::unique_ptr<PlotViewPort> view);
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
    std::unique_ptr<PlotViewPort> m_view;
    QVector<int> m_channels; // whose files are to be inverted
    std::optional<ProgressScope> m_progressRun;
};
